/*
 * Paints a row of evenly spaced dashes across the widget, laid out by the static dashes() for the
 * current width and filled in the dash colour on each paint.
 */
#include "common/myseparator.h"

#include <QPainter>

#include <cmath>

MySeparator::MySeparator(qreal height, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
    , m_color(color)
{
    setObjectName(QStringLiteral("separatorWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qMax(1, int(std::ceil(height))));
}

QList<QRectF> MySeparator::dashes(qreal width, qreal height)
{
    constexpr qreal dashWidth = 5;
    const int count = int(std::floor(width / 10));
    QList<QRectF> result;
    result.reserve(count);
    // With one dash the step formula would divide by zero; under 10 wide there are no dashes and
    // nothing is painted.
    if (count == 1) {
        result.append(QRectF(0, 0, dashWidth, height));
        return result;
    }
    // Width 100: 10 dashes, step 95 / 9 ≈ 10.56, the last at x 95.
    const qreal step = count > 1 ? (width - dashWidth) / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        result.append(QRectF(i * step, 0, dashWidth, height));
    }
    return result;
}

QSize MySeparator::sizeHint() const
{
    return QSize(100, qMax(1, int(std::ceil(m_height))));
}

void MySeparator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QList<QRectF> rects = dashes(width(), m_height);
    for (const QRectF &dash : rects) {
        painter.fillRect(dash, m_color);
    }
}
