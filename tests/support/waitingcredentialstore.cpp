/*
 * Every read, write and remove first waits in a nested event loop, so a value changed during the
 * wait is what the call sees or overwrites.
 */
#include "waitingcredentialstore.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <utility>

void WaitingCredentialStore::wait()
{
    ++m_waits;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [this, &loop] {
        // It is taken out before it runs, so only the first wait after it is set runs it.
        if (const std::function<void()> once = std::exchange(meanwhile, {})) {
            once();
        }
        // Posted after whatever `meanwhile` posted: delivered after it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // For write and remove this runs before the map changes.
    if (answered) {
        answered();
    }
}

QString WaitingCredentialStore::read(const QString &key)
{
    wait();
    return m_values.value(key);
}

bool WaitingCredentialStore::write(const QString &key, const QString &value)
{
    wait();
    m_values.insert(key, value);
    return true;
}

bool WaitingCredentialStore::remove(const QString &key)
{
    wait();
    m_values.remove(key);
    return true;
}
