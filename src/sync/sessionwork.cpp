/*
 * Counts work in flight as holds keyed by id and runs queued callbacks once none remain. hold()
 * records an entry and returns a move-only Hold whose release or destruction drops it. When the
 * last one drops, busyChanged(false) is emitted and runWaiters is scheduled on the event loop.
 * Waiters run in the order they asked, and the loop stops as soon as something holds again.
 * m_drainQueued keeps at most one runWaiters pending.
 */
#include "sync/sessionwork.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// A QPointer, so a Hold released after the instance is gone drops nothing instead of reaching a
// deleted object.
QPointer<SessionWork> &current()
{
    static QPointer<SessionWork> s_instance;
    return s_instance;
}

} // namespace

// The moved-from Hold keeps id 0, and its destructor drops nothing.
SessionWork::Hold::Hold(Hold &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

SessionWork::Hold &SessionWork::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

SessionWork::Hold::~Hold()
{
    release();
}

void SessionWork::Hold::release()
{
    const quint64 id = std::exchange(m_id, 0);
    if (id != 0 && current()) {
        current()->drop(id);
    }
}

SessionWork::SessionWork(QObject *parent)
    : QObject(parent)
{
}

SessionWork &SessionWork::instance()
{
    if (!current()) {
        current() = new SessionWork(QCoreApplication::instance());
    }
    return *current();
}

SessionWork::Hold SessionWork::hold(const QString &what)
{
    const bool wasBusy = isBusy();
    // Holds and waiters draw ids from one counter starting at 1, so 0 always means not held.
    const quint64 id = m_nextId++;
    m_holds.emplace(id, what);
    if (!wasBusy) {
        emit busyChanged(true);
    }
    return Hold(id);
}

QStringList SessionWork::running() const
{
    QStringList out;
    for (const auto &entry : m_holds) {
        out.append(entry.second);
    }
    return out;
}

void SessionWork::drop(quint64 id)
{
    // An unknown or already dropped id, or a drop that leaves other holds, emits nothing.
    if (m_holds.erase(id) == 0 || isBusy()) {
        return;
    }
    emit busyChanged(false);
    if (!m_waiters.empty() && !m_drainQueued) {
        // Later, so that whatever the ending work still does in this turn
        // (its screen's last step) comes before the session change.
        m_drainQueued = true;
        QTimer::singleShot(0, this, &SessionWork::runWaiters);
    }
}

void SessionWork::whenIdle(QObject *context, std::function<void()> then)
{
    wait(Waiter{context, context != nullptr, std::move(then), m_nextId++});
}

void SessionWork::whenIdleWithin(QObject *context, int graceMs, std::function<void()> then)
{
    const quint64 id = m_nextId++;
    wait(Waiter{context, context != nullptr, std::move(then), id});
    // A negative grace counts as 0. The stop is asked only if work still holds and this waiter
    // still waits with a live context; its id in m_stopping keeps isStopping() true until
    // runWaiters takes it off.
    QTimer::singleShot(std::max(graceMs, 0), this, [this, id] {
        if (!isBusy() || !isWaiting(id)) {
            return;
        }
        qInfo().noquote() << "session change stops:" << running().join(u", ");
        m_stopping.insert(id);
        emit stopRequested();
    });
}

bool SessionWork::isWaiting(quint64 id) const
{
    return std::any_of(m_waiters.begin(), m_waiters.end(),
                       [id](const Waiter &w) { return w.id == id && (!w.hasContext || w.context); });
}

void SessionWork::wait(Waiter waiter)
{
    m_waiters.push_back(std::move(waiter));
    if (isBusy()) {
        qInfo().noquote() << "session change waits for:" << running().join(u", ");
        return;
    }
    if (!m_drainQueued) {
        m_drainQueued = true;
        QTimer::singleShot(0, this, &SessionWork::runWaiters);
    }
}

void SessionWork::runWaiters()
{
    m_drainQueued = false;
    // isBusy is checked each round: a callback that takes a hold stops the loop, and the rest run
    // after that hold drops.
    while (!m_waiters.empty() && !isBusy()) {
        // Taken off first: `then` may ask to wait again.
        Waiter next = std::move(m_waiters.front());
        m_waiters.pop_front();
        m_stopping.erase(next.id);
        if (next.hasContext && !next.context) {
            continue;
        }
        next.then();
    }
}
