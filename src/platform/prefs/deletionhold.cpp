#include "platform/prefs/deletionhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>

#include <utility>

namespace {

// Keeps back every deferred deletion the event loop delivers.
class Keeper : public QObject
{
public:
    QList<QPointer<QObject>> kept;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DeferredDelete) {
            kept.append(watched);
            return true;
        }
        return false;
    }
};

Keeper *s_keeper = nullptr;
int s_holds = 0;

} // namespace

DeletionHold::DeletionHold()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return;
    }
    m_taken = true;
    if (s_holds++ == 0) {
        s_keeper = new Keeper;
        app->installEventFilter(s_keeper);
    }
}

DeletionHold::~DeletionHold()
{
    if (!m_taken || --s_holds > 0) {
        return;
    }
    const QList<QPointer<QObject>> kept = std::exchange(s_keeper->kept, {});
    delete s_keeper; // also takes it out of the application's filters
    s_keeper = nullptr;
    // Posted afresh: Qt may take another deleteLater() for a repeat of the
    // first and drop it.
    for (const QPointer<QObject> &object : kept) {
        if (object) {
            QCoreApplication::postEvent(object, new QDeferredDeleteEvent);
        }
    }
}
