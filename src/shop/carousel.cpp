/*
 * Lays its pages side by side in a row that wraps around, and moves them together through one
 * value, m_position, measured in pages from the current one. A drag sets m_position directly from
 * the pointer, while animateToPage() or a release animates it towards a whole number of steps.
 * settle() then moves m_current by that number, sets m_position back to zero and emits pageChanged
 * only when the page differs. placePages() turns m_current and m_position into each page's
 * geometry.
 */
#include "shop/carousel.h"

#include <QEasingCurve>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
// A swipe over a fifth of the width turns the page; a shorter one springs back.
constexpr qreal kSwipeShare = 0.2;
} // namespace

Carousel::Carousel(QWidget *parent)
    : QWidget(parent)
{
    // Pages that do not cover the widget let what lies behind show through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    m_animation.setDuration(kTurnMs);
    // Each animation frame moves m_position, and the pages are placed again from it.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        placePages();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, &Carousel::settle);
}

void Carousel::addPage(QWidget *page)
{
    page->setParent(this);
    m_pages.append(page);
    placePages();
    page->show();
}

// Maps any index onto 0..n-1, negatives included: with 3 pages, -1 gives 2 and 4 gives 1.
int Carousel::wrapped(int index) const
{
    const int n = count();
    return n == 0 ? 0 : ((index % n) + n) % n;
}

void Carousel::placePages()
{
    const int n = count();
    const int w = width();
    for (int i = 0; i < n; ++i) {
        // Where page i stands from the view, in pages: the nearest way round.
        qreal d = qreal(i - m_current) - m_position;
        // Keeps d within (-n/2, n/2], so that with 3 pages page 2 stands at -1, just left of page
        // 0.
        while (d > qreal(n) / 2) {
            d -= n;
        }
        while (d <= -qreal(n) / 2) {
            d += n;
        }
        QWidget *p = m_pages.at(i);
        p->setGeometry(int(std::lround(d * w)), 0, w, height());
        // Only pages partly in view are shown: one at rest, two during a drag or a turn.
        p->setVisible(std::abs(d) < 1);
    }
}

void Carousel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePages();
}

void Carousel::animateToPage(int index)
{
    const int n = count();
    if (n == 0) {
        return;
    }
    int steps = wrapped(index) - m_current;
    // Chooses the short way round: with 3 pages, going from 0 to 2 is one step back.
    if (steps > n / 2) {
        steps -= n;
    } else if (steps < -n / 2) {
        steps += n;
    }
    turnBy(m_position, steps);
}

void Carousel::turnBy(qreal from, int steps)
{
    m_animation.stop();
    // The target is fixed here and is taken up by settle() at the end.
    m_target = wrapped(m_current + steps);
    m_animation.setStartValue(from);
    m_animation.setEndValue(qreal(steps));
    // A turn started halfway through a drag takes the time of what is left.
    const qreal distance = std::abs(qreal(steps) - from);
    // A release at 0.25 towards a step of 1 leaves 0.75 of a page, which takes 225 ms; the
    // duration is never below 1 ms.
    m_animation.setDuration(std::max(1, int(std::lround(kTurnMs * std::min<qreal>(1, distance)))));
    // A tap without a move, or a turn to the page on view, ends at once, without any animation.
    if (distance == 0) {
        settle();
        return;
    }
    m_animation.start();
}

void Carousel::settle()
{
    const int before = m_current;
    m_current = m_target;
    m_position = 0;
    placePages();
    if (m_current != before) {
        emit pageChanged(m_current);
    }
}

void Carousel::mousePressEvent(QMouseEvent *event)
{
    // A press is ignored while a turn runs, so a drag never fights the animation.
    if (event->button() != Qt::LeftButton || isTurning()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_pressX = event->position().x();
}

void Carousel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || width() == 0) {
        return;
    }
    // Dragging to the left gives a positive value, which leads towards the next page; the value is
    // clamped to one page either way.
    m_position = std::clamp((m_pressX - event->position().x()) / width(), -1.0, 1.0);
    placePages();
}

void Carousel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    if (width() > 0) {
        m_position = std::clamp((m_pressX - event->position().x()) / width(), -1.0, 1.0);
    }
    int steps = 0;
    // On a 500 px wide widget, a 120 px drag gives 0.24, which turns one page; 80 px gives 0.16,
    // and the pages spring back.
    if (m_position >= kSwipeShare) {
        steps = 1;
    } else if (m_position <= -kSwipeShare) {
        steps = -1;
    }
    turnBy(m_position, steps);
}
