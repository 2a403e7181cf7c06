/*
 * Makes a scroll area's height hint follow its content. setContent() watches the content for
 * layout requests, and each one calls updateGeometry(), so the parent layout asks sizeHint()
 * again, which re-reads the content's height.
 */
#include "common/fittedscrollarea.h"

#include <QEvent>
#include <QScrollBar>

FittedScrollArea::FittedScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    // A Maximum vertical policy lets the layout shrink the area below its hint but never stretch
    // it past the rows' height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void FittedScrollArea::setContent(QWidget *content)
{
    setWidget(content);
    content->installEventFilter(this);
    updateGeometry();
}

QSize FittedScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (const QWidget *content = widget()) {
        const int frame = 2 * frameWidth();
        int height = content->sizeHint().height() + frame;
        if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
            height += horizontalScrollBar()->sizeHint().height();
        }
        // Example: rows hinting 120 pixels inside a 1-pixel frame give 122, then capped by
        // maximumHeight().
        hint.setHeight(qMin(height, maximumHeight()));
    }
    return hint;
}

QSize FittedScrollArea::minimumSizeHint() const
{
    QSize least = QScrollArea::minimumSizeHint();
    // Capping the base minimum by the hint keeps a short list from being forced taller than its
    // rows.
    least.setHeight(qMin(least.height(), sizeHint().height()));
    return least;
}

bool FittedScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // A row added or taken away: the rows' layout asks to be laid out again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}
