/*
 * Draws a ring-shaped activity indicator in one of two modes, chosen by m_progress. While progress
 * is unknown (negative), a 270° arc spins, driven by a 40 ms timer. Once setProgress gets a share
 * from 0 to 1, it draws a fixed arc over a faint full track. The timer should run only while the
 * widget is shown and progress is unknown, and showEvent, hideEvent and setProgress each start or
 * stop it to keep that rule.
 */
#include "vente/busyindicator.h"

#include <QPainter>
#include <QTimer>

BusyIndicator::BusyIndicator(int diameter, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(color)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter, diameter);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12° every 40 ms, so a full turn takes 30 ticks, or 1.2 s.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusyIndicator::setProgress(qreal share)
{
    // Any negative share folds to -1, and values above 1 clamp to 1, so 1.4 draws a full ring. An
    // unchanged value returns early, skipping the timer and repaint work.
    const qreal progress = share < 0 ? -1 : qMin<qreal>(share, 1);
    if (progress == m_progress) {
        return;
    }
    m_progress = progress;
    if (m_progress >= 0) {
        m_timer->stop();
    } else if (isVisible()) {
        // Starts only when visible; a hidden indicator gets its timer from showEvent instead.
        m_timer->start();
    }
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the diameter but at least 2 px (2.75 for 22). The box is inset by it
    // so the stroke stays inside the widget.
    const qreal pen = qMax(2.0, m_diameter / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // A share of 0.25 gives a span of -1440 sixteenths: a quarter ring from twelve o'clock to
    // three.
    if (m_progress >= 0) {
        QColor track = m_color;
        track.setAlphaF(0.2f);
        painter.setPen(QPen(track, pen));
        painter.drawEllipse(box);
        painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::FlatCap));
        // From twelve o'clock, clockwise (negative spans turn clockwise).
        painter.drawArc(box, 90 * 16, -qRound(m_progress * 360 * 16));
        return;
    }
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree; a 270° arc turning clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_progress < 0) {
        m_timer->start();
    }
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    // Stopping here means a hidden indicator never repaints on its own.
    m_timer->stop();
    QWidget::hideEvent(event);
}
