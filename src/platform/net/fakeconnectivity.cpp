/*
 * A test check that answers its set value on the event loop and counts each question.
 */
#include "platform/net/fakeconnectivity.h"

#include <QCoreApplication>
#include <QMetaObject>

void FakeConnectivity::check(QObject *context, Handler handler)
{
    ++m_checks;
    // The answer is taken when the question is asked, so a later setReachable() does not change an
    // answer still pending.
    const bool answer = m_reachable;
    // Answer on the event loop, as the real check does.
    if (context) {
        QMetaObject::invokeMethod(context, [handler, answer] { handler(answer); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handler, answer] { handler(answer); },
                                  Qt::QueuedConnection);
    }
}
