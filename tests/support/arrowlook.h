#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QTest>
#include <QToolButton>

// A title band's back arrow as the band draws it: of the pixels of the
// arrow's place, those that are white (the arrow), and those dark enough
// for a white arrow to show on them (the band, or a panel under it).
struct ArrowLook {
    int white = 0;
    int dark = 0;
    int total = 0;

    // The arrow as much there as `idle` shows it, on a ground where it shows.
    bool shows(const ArrowLook &idle) const
    {
        return white * 4 >= idle.white * 3 && white <= idle.white * 2 && dark * 4 >= total * 3;
    }
};

inline ArrowLook arrowLook(QToolButton *arrow)
{
    const QImage image = arrow->parentWidget()->grab(arrow->geometry()).toImage();
    ArrowLook look;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            look.white += c.red() > 240 && c.green() > 240 && c.blue() > 240 ? 1 : 0;
            look.dark += c.lightness() < 180 ? 1 : 0;
            ++look.total;
        }
    }
    return look;
}

// The arrow under the pointer, then held down: how it looks in each. The
// press ends away from it, so nothing is clicked. Fewer looks when the
// arrow did not take that state.
inline QList<ArrowLook> hoveredAndPressed(QToolButton *arrow)
{
    QList<ArrowLook> looks;
    QTest::mouseMove(arrow, arrow->rect().center());
    if (!QTest::qWaitFor([arrow] { return arrow->underMouse(); })) {
        return looks;
    }
    looks << arrowLook(arrow);
    QTest::mousePress(arrow, Qt::LeftButton, {}, arrow->rect().center());
    if (!arrow->isDown()) {
        return looks;
    }
    looks << arrowLook(arrow);
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(-20, -20));
    return looks;
}
