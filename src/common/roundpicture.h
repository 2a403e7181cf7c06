#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// A picture in a circle with a coloured ring: an avatar or a shop logo as the
// records keep them, base64 text of the file's bytes, or "default.png" for
// none. "default.png", and any text that is not a picture once decoded, show
// the fallback asset (an SVG or raster file under :/images) instead.
class RoundPicture : public QWidget
{
    Q_OBJECT

public:
    RoundPicture(int diameter, int ringWidth, const QColor &ring, const QString &fallbackAsset,
                 QWidget *parent = nullptr);

    // The stored picture text; shows the fallback unless it decodes to a picture.
    void setPicture(const QString &pictureText);
    void setRingColour(const QColor &ring);

    // True while the fallback asset is shown.
    bool showsFallback() const { return m_image.isNull(); }
    QString fallbackAsset() const { return m_asset; }
    QColor ringColour() const { return m_ring; }

    // The picture a stored text holds: nothing for "default.png", for text
    // that is not base64 or for bytes that are no readable picture.
    static std::optional<QImage> decode(const QString &pictureText);
    // Draws what the widget shows into `outer` (a square): the ring, then
    // `image` covering the circle, or the fallback asset when it is null.
    // Lists that paint many pictures draw them with it, without a widget each.
    static void paint(QPainter &painter, const QRectF &outer, int ringWidth, const QColor &ring,
                      const QImage &image, const QString &fallbackAsset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    int m_ringWidth;
    QColor m_ring;
    QString m_asset;
    QImage m_image;
};
