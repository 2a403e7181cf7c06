/*
 * Computes where a sliding page starts from its direction and builds the position animation that
 * moves it in or back out. positionAt() interpolates linearly between the start offset and the
 * area's top-left corner, while transition() leaves the easing to QPropertyAnimation.
 */
#include "common/custompageroute.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QWidget>

CustomPageRoute::CustomPageRoute(Direction direction, QWidget *child)
    : direction(direction)
    , child(child)
{
}

QPointF CustomPageRoute::startOffset(Direction direction)
{
    switch (direction) {
    case Direction::Up:
        return {0.0, 1.0};
    case Direction::Right:
        return {-1.0, 0.0};
    case Direction::Down:
        return {0.0, -1.0};
    case Direction::Left:
        return {1.0, 0.0};
    }
    // Reached only for a value outside the enum; the child then starts in place.
    return {0.0, 0.0};
}

QPoint CustomPageRoute::positionAt(Direction direction, const QRect &area, qreal progress)
{
    const QPointF start = startOffset(direction);
    const qreal left = 1.0 - progress;
    // Example: Left over a 400-wide area at progress 0.25 gives x = area left + round(1 * 400 *
    // 0.75) = area left + 300.
    return area.topLeft()
        + QPoint(qRound(start.x() * area.width() * left), qRound(start.y() * area.height() * left));
}

QAbstractAnimation *CustomPageRoute::transition(const QRect &area, bool forward) const
{
    auto *animation = new QPropertyAnimation(child, "pos");
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    const QPoint outside = positionAt(direction, area, 0.0);
    const QPoint inside = area.topLeft();
    animation->setStartValue(forward ? outside : inside);
    animation->setEndValue(forward ? inside : outside);
    return animation;
}
