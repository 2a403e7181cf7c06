/*
 * Turns product pictures into round pixmaps. ofImage decodes Base64 text and ofFile reads a file;
 * each falls back to the asset image when no picture results. circle scales the source to cover
 * the square and clips it to a disc at twice the pixel density.
 */
#include "product/productpicture.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {
QPixmap circle(const QImage &source, int diameter)
{
    const qreal ratio = 2; // sharp on high-density screens too
    QPixmap out(QSize(diameter, diameter) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    // A null source or a diameter of zero or less gives a transparent pixmap of the full size,
    // never a null one.
    if (source.isNull() || diameter <= 0) {
        return out;
    }
    const QSize size(diameter, diameter);
    // Expanding covers the whole square. For a 400×200 source at diameter 40, this scales to
    // 160×80, and sourceRect below takes x 40, y 0, 80×80: the centred square.
    const QImage scaled = source.scaled(size * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, diameter, diameter));
    painter.setClipPath(clip);
    const QRectF sourceRect((scaled.width() - diameter * ratio) / 2, (scaled.height() - diameter * ratio) / 2,
                            diameter * ratio, diameter * ratio);
    // The target is in logical units (the ratio is 2), so the 80 source pixels fill 40 logical
    // ones.
    painter.drawImage(QRectF(0, 0, diameter, diameter), scaled, sourceRect);
    return out;
}

QImage assetImage(const QString &asset, int diameter)
{
    // An SVG asset is drawn at the size asked for, not at its own.
    const QIcon icon(asset);
    return icon.pixmap(QSize(diameter, diameter) * 2).toImage();
}
} // namespace

QPixmap ProductPicture::ofImage(const QString &image, int diameter, const QString &asset)
{
    // "default.png" skips decoding and goes straight to the asset. Text that does not decode to an
    // image falls back the same way.
    if (image != u"default.png") {
        const QImage picture = QImage::fromData(QByteArray::fromBase64(image.toLatin1()));
        if (!picture.isNull()) {
            return circle(picture, diameter);
        }
    }
    return circle(assetImage(asset, diameter), diameter);
}

QPixmap ProductPicture::ofFile(const QString &path, int diameter, const QString &asset)
{
    const QImage picture(path);
    return circle(picture.isNull() ? assetImage(asset, diameter) : picture, diameter);
}
