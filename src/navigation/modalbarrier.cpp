/*
 * Dims the whole area behind an overlay and places the overlay's content inside itself. The
 * constructor reparents the content and watches its layout requests; resizing, those requests and
 * setPageRoom all set the content's geometry from contentRect, which chooses between a page
 * filling the inset room, a sheet spanning the bottom, or a dialog centred at its size hint.
 * Presses outside the content and Escape emit dismissRequested only on a dismissible barrier;
 * every press reaching the barrier is accepted so it goes no further.
 */
#include "navigation/modalbarrier.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Black at 54 %, the usual modal barrier.
const QColor barrierColour(0, 0, 0, 0x8A);
// Room kept around a dialog inside the window.
constexpr int dialogInsetX = 40;
constexpr int dialogInsetY = 24;
} // namespace

ModalBarrier::ModalBarrier(QWidget *content, Placement placement, bool dismissible, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_placement(placement)
    , m_dismissible(dismissible)
{
    setObjectName(placement == Placement::Centre ? QStringLiteral("dialogBarrier") : QStringLiteral("sheetBarrier"));
    setFocusPolicy(Qt::StrongFocus);
    // Reparenting makes the content's geometry relative to the barrier, which contentRect's
    // coordinates assume.
    content->setParent(this);
    // The content's size hint may change after it has been built (a form
    // showing its messages): follow it.
    content->installEventFilter(this);
    content->show();
}

QWidget *ModalBarrier::content() const
{
    return m_content;
}

bool ModalBarrier::dismissible() const
{
    return m_dismissible;
}

ModalBarrier::Placement ModalBarrier::placement() const
{
    return m_placement;
}

void ModalBarrier::setPageRoom(int extraLeft, int maxWidth)
{
    m_page = true;
    m_extraLeft = qMax(0, extraLeft);
    m_maxWidth = qMax(0, maxWidth);
    m_content->setGeometry(contentRect());
}

QRect ModalBarrier::contentRect() const
{
    // Example: a 1000×700 barrier with extraLeft 200 and maxWidth 400 gives room (240, 24,
    // 720×652); w is 400, so the page sits at (400, 24), 400×652.
    if (m_page) {
        const QRect room(dialogInsetX + m_extraLeft, dialogInsetY, qMax(1, width() - 2 * dialogInsetX - m_extraLeft),
                         qMax(1, height() - 2 * dialogInsetY));
        const int w = m_maxWidth > 0 ? qMin(m_maxWidth, room.width()) : room.width();
        return QRect(room.x() + (room.width() - w) / 2, room.y(), w, room.height());
    }
    // The hint is clamped into the content's minimum and maximum; an invalid hint falls back to
    // the minimum size, made at least 1×1.
    QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize());
    if (!hint.isValid()) {
        hint = m_content->minimumSize().expandedTo(QSize(1, 1));
    }
    if (m_placement == Placement::Bottom) {
        // A sheet taller than the barrier is cut to the barrier's height; it always spans the full
        // width, anchored at the bottom.
        const int h = qMin(hint.height(), height());
        return QRect(0, height() - h, width(), h);
    }
    const QSize room(qMax(1, width() - 2 * dialogInsetX), qMax(1, height() - 2 * dialogInsetY));
    // Example: a 600×900 hint in a 1000×700 barrier is bounded by room 920×652 to 600×652 and
    // placed at (200, 24).
    const QSize size = hint.boundedTo(room);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ModalBarrier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), barrierColour);
}

void ModalBarrier::mousePressEvent(QMouseEvent *event)
{
    // Presses the content does not take itself bubble up here; only those
    // outside it dismiss.
    if (!m_content->geometry().contains(event->position().toPoint()) && m_dismissible) {
        event->accept();
        emit dismissRequested();
        return;
    }
    // Presses inside the content, or anywhere on a barrier that is not dismissible, are accepted
    // here so nothing under the barrier receives them.
    event->accept();
}

void ModalBarrier::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dismissible) {
        emit dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalBarrier::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(contentRect());
}

bool ModalBarrier::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request is posted when the content's size hint may have changed; the event is still
    // passed on, not swallowed.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        m_content->setGeometry(contentRect());
    }
    return QWidget::eventFilter(watched, event);
}
