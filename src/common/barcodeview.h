#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

// The Code 128 barcode of a text, drawn in black with the text under the
// bars. Every module is a whole number of device pixels, drawn without
// smoothing and centred in the widget, so a printer or a camera reads what
// is on screen. When the widget is too narrow for one device pixel per
// module, the bars are scaled down to fit: that picture is for the eye only.
// A text Code 128 cannot encode (empty, not printable ASCII, too long) is
// shown alone, without bars.
//
//     auto *code = new BarcodeView(product->upcean, this);
//     code->setFixedSize(120, 30);
//
// For a picture that must scan (a saved PNG), give it a background and a
// quiet zone and take toImage():
//
//     code->setBackground(Qt::white);
//     code->setQuietZone(10);
//     code->toImage().save(path, "PNG");
class BarcodeView : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeView(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // Whether the text has bars (Code 128 could encode it).
    bool hasBars() const { return !m_modules.isEmpty(); }
    // The modules of the Code 128 symbol of `text`, left to right, true for
    // a bar; empty when Code 128 cannot encode the text.
    static QList<bool> code128(const QString &text);

    // Module width, in logical pixels, that sizeHint() asks for (2 by default).
    void setModuleWidth(int px);
    // Height of the bars that sizeHint() asks for (50 by default).
    void setBarHeight(int px);
    // Blank modules kept on each side of the bars (none by default).
    void setQuietZone(int modules);
    // Painted behind everything; an invalid colour (the default) paints nothing.
    void setBackground(const QColor &colour);

    // The widget as drawn at a pixel ratio of 1: one image pixel per logical
    // pixel, the image as large as the widget.
    QImage toImage();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kTextGap = 5;

    QString m_text;
    QList<bool> m_modules;
    int m_moduleWidth = 2;
    int m_barHeight = 50;
    int m_quietZone = 0;
    QColor m_background;
};
