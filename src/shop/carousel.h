#pragma once

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// Pages side by side, one filling the widget at a time, turned by a
// horizontal swipe or by animateToPage(). The pages wrap around (after the
// last comes the first); nothing turns them by itself.
class Carousel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTurnMs = 300;

    explicit Carousel(QWidget *parent = nullptr);

    // Takes ownership. The first page added is on view.
    void addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }
    int currentIndex() const { return m_current; }

    // Turns to `index` in kTurnMs, on a linear curve, the short way round.
    void animateToPage(int index);
    bool isTurning() const { return m_animation.state() == QAbstractAnimation::Running; }

signals:
    // The carousel came to rest on a page other than the one it left.
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int wrapped(int index) const;
    void placePages();
    void turnBy(qreal from, int steps);
    void settle();

    QList<QWidget *> m_pages;
    int m_current = 0;
    qreal m_position = 0; // pages from the current one, during a drag or a turn
    QVariantAnimation m_animation;
    int m_target = 0;
    bool m_dragging = false;
    qreal m_pressX = 0;
};
