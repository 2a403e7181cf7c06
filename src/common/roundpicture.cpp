/*
 * Shows a stored picture text as a round image in a coloured ring. setPicture() decodes the text
 * once through decode() and keeps the image, a null image standing for the fallback. paintEvent()
 * and list painting go through the same static paint(), so both draw alike.
 */
#include "common/roundpicture.h"

#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

RoundPicture::RoundPicture(int diameter, int ringWidth, const QColor &ring, const QString &fallbackAsset,
                           QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_ringWidth(ringWidth)
    , m_ring(ring)
    , m_asset(fallbackAsset)
{
    // Fixed at the diameter, with a translucent background so the corners outside the circle show
    // what lies beneath.
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundPicture::setPicture(const QString &pictureText)
{
    // Any decoding failure stores a null image, which shows the fallback.
    m_image = decode(pictureText).value_or(QImage());
    update();
}

void RoundPicture::setRingColour(const QColor &ring)
{
    m_ring = ring;
    update();
}

std::optional<QImage> RoundPicture::decode(const QString &pictureText)
{
    if (pictureText.isEmpty() || pictureText == u"default.png") {
        return std::nullopt;
    }
    const QByteArray text = pictureText.toLatin1();
    const QByteArray::FromBase64Result bytes
        = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Decoding stops at the first character outside base64 instead of skipping it, so arbitrary
    // text is refused here.
    if (!bytes || bytes.decoded.isEmpty()) {
        return std::nullopt;
    }
    QImage image;
    // No format is given, so it is guessed from the bytes.
    if (!image.loadFromData(bytes.decoded) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QSize RoundPicture::sizeHint() const
{
    return {m_diameter, m_diameter};
}

QSize RoundPicture::minimumSizeHint() const
{
    return sizeHint();
}

void RoundPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_diameter, m_diameter), m_ringWidth, m_ring, m_image, m_asset);
}

void RoundPicture::paint(QPainter &painter, const QRectF &outer, int ringWidth, const QColor &ring,
                         const QImage &image, const QString &fallbackAsset)
{
    // save() and restore() leave the caller's clip and render hints as they were, which matters
    // when one painter draws many items.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF inner = outer.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);

    QPainterPath ringPath;
    ringPath.addEllipse(outer);
    // The whole disc is filled in the ring colour and the white inner disc painted over it,
    // leaving a ring ringWidth thick.
    painter.fillPath(ringPath, ring);

    QPainterPath circle;
    circle.addEllipse(inner);
    painter.fillPath(circle, Qt::white);
    painter.setClipPath(circle);
    if (!image.isNull()) {
        // Cover the circle: scale to the larger ratio, crop the middle.
        const QSizeF size = QSizeF(image.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2,
                            size.width(), size.height());
        // Example: a 200×100 image in a 60-wide circle becomes 120×60, with 30 cropped on each
        // side.
        painter.drawImage(target, image);
    } else {
        const QString resource = u":/"_s + fallbackAsset;
        if (fallbackAsset.endsWith(u".svg")) {
            // SVGs are rendered to the circle's bounds; other files are stretched to them.
            QSvgRenderer(resource).render(&painter, inner);
        } else {
            painter.drawImage(inner, QImage(resource));
        }
    }
    painter.restore();
}
