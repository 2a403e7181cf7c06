#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

// A dashed horizontal line across the widget's width.
class MySeparator : public QWidget
{
    Q_OBJECT

public:
    explicit MySeparator(qreal height = 2, const QColor &color = Qt::black, QWidget *parent = nullptr);

    // floor(width / 10) dashes, 5 wide, the first at the left edge and the
    // last at the right edge, spread evenly.
    static QList<QRectF> dashes(qreal width, qreal height);

    // The dash height and colour (QWidget already has a height()).
    qreal dashHeight() const { return m_height; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_height;
    QColor m_color;
};
