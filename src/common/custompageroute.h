#pragma once

#include <QPointF>
#include <QRect>

class QAbstractAnimation;
class QWidget;

// A page that slides in from one side of the page area. The navigator pushes
// it like any page; it only differs by its transition.
class CustomPageRoute
{
public:
    enum class Direction { Up, Right, Down, Left };

    // The usual page transition time, the same in both directions.
    static constexpr int durationMs = 300;

    CustomPageRoute(Direction direction, QWidget *child);

    // Where the child starts, in fractions of the page's own size:
    // up (0, 1) comes in from below, right (-1, 0) from the left,
    // down (0, -1) from above, left (1, 0) from the right.
    static QPointF startOffset(Direction direction);

    // The child's position along the slide, progress 0 (start offset) to 1 (in place).
    static QPoint positionAt(Direction direction, const QRect &area, qreal progress);

    // Slides child over `area`: forward from the start offset to its place,
    // backwards from its place to the start offset. The caller owns and starts
    // the returned animation.
    QAbstractAnimation *transition(const QRect &area, bool forward) const;

    Direction direction;
    QWidget *child;
};
