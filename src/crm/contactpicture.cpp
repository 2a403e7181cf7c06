/*
 * Turns a contact's avatar text into an image, and draws images as ovals. image() returns one
 * shared rendering of the SVG avatar for the name "default.png", and otherwise decodes the text as
 * strict base64 and then as image data. fileImage reads raw file bytes as image data in the same
 * way. oval() paints into a transparent pixmap of the requested size: it clips the picture to an
 * ellipse inset by the ring width, stretches or covers the picture to fit, then strokes the ring
 * on top.
 */
#include "crm/contactpicture.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace ContactPicture {

namespace {
constexpr int avatarSide = 200; // the drawn avatar is rendered once at this size
} // namespace

QImage image(const QString &avatar)
{
    if (avatar == u"default.png") {
        // The function-local static renders the SVG once, on first use; every later call returns
        // that same image.
        static const QImage drawn = [] {
            QImage out(avatarSide, avatarSide, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter painter(&out);
            QSvgRenderer(u":/images/avatar.svg"_s).render(&painter, QRectF(0, 0, avatarSide, avatarSide));
            return out;
        }();
        return drawn;
    }
    const auto decoded
        = QByteArray::fromBase64Encoding(avatar.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Both a failed decoding and an empty result return a null image, so oval() then draws nothing
    // inside the ellipse.
    if (!decoded || decoded.decoded.isEmpty()) {
        return QImage();
    }
    return QImage::fromData(decoded.decoded);
}

QImage fileImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    return QImage::fromData(file.readAll());
}

QPixmap oval(const QImage &picture, QSize size, Fit fit, const QColor &ring, int ringWidth)
{
    QPixmap out(size);
    out.fill(Qt::transparent);
    // An empty size returns the transparent pixmap at once, so no painter is ever opened on it.
    if (size.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is inset only when a ring colour is given; for example, 60×30 with a ring of 3
    // gives an inner area of 54×24 at (3,3).
    const int inset = ring.isValid() ? ringWidth : 0;
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset, inset, -inset, -inset);
    if (!picture.isNull() && !inner.isEmpty()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        painter.setClipPath(clip);
        if (fit == Fit::Stretch) {
            painter.drawImage(inner, picture);
        } else {
            // Cover example: a 200×100 picture in a 54×24 area scales to 54×27 and is centred, so
            // 1.5 pixels are cut off at the top and at the bottom by the clip.
            const QSize cover = picture.size().scaled(inner.size().toSize(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(inner.center().x() - cover.width() / 2.0, inner.center().y() - cover.height() / 2.0,
                                cover.width(), cover.height());
            painter.drawImage(target, picture);
        }
        // Clipping is turned off here so the ring can be drawn over the whole pixmap, outside the
        // ellipse.
        painter.setClipping(false);
    }
    if (ring.isValid() && ringWidth > 0) {
        painter.setPen(QPen(ring, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so insetting by half the ring width keeps the stroke
        // inside the pixmap; a width of 3 gives an inset of 1.5.
        const qreal half = ringWidth / 2.0;
        painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(half, half, -half, -half));
    }
    return out;
}

} // namespace ContactPicture
