#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <set>

// The work of the signed-in session that outlives its screen: a sale being
// recorded, a change on its way to the service (ChangeSender), a download
// replacing the boxes, an upload of the queue, a shop switch or creation
// under way. Each holds a Hold while it runs. What
// changes the session (logout, a shop switch, a new shop, the code check's
// owner step) waits here until nothing holds, the way a database lets a
// schema change wait for the transactions in flight, so that a sale's
// change reaches the shop it was made in and no download ends under
// another shop's preferences or over the login screen. A logout waits only
// so long (whenIdleWithin): then what waits on the service is asked to stop.
//
// The generation counts the session changes that took place. Work that was
// started in one generation and ends in another (a late answer) must not
// sign anyone in, open a screen or write preferences.
//
//     SessionWork::instance().whenIdle(this, [this] {
//         SessionWork::Hold hold = SessionWork::instance().hold(u"shop switch"_s);
//         ...
//     });
class SessionWork : public QObject
{
    Q_OBJECT

public:
    // Move-only; released when destroyed or by release().
    class Hold
    {
    public:
        Hold() = default;
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

        void release();
        bool isHeld() const { return m_id != 0; }

    private:
        friend class SessionWork;
        explicit Hold(quint64 id)
            : m_id(id)
        {
        }
        quint64 m_id = 0;
    };

    // The application's one (a child of the application object).
    static SessionWork &instance();

    [[nodiscard]] Hold hold(const QString &what);
    bool isBusy() const { return !m_holds.empty(); }
    QStringList running() const; // what holds, for the log

    // Runs `then` on the event loop once nothing holds, unless `context`
    // died first. Waiters run in the order they asked; one that starts work
    // makes the next wait again.
    void whenIdle(QObject *context, std::function<void()> then);
    // The same for a change that may not wait on the service (a logout):
    // once `graceMs` have passed with work still holding, that work is asked
    // to stop (stopRequested): a download or an upload abandons its request
    // and ends as it would without an answer. Until `then` has run or been
    // dropped, no new download or upload starts (isStopping).
    void whenIdleWithin(QObject *context, int graceMs, std::function<void()> then);
    bool isStopping() const { return !m_stopping.empty(); }

    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // A session change took place (a logout, a shop switch).
    void sessionChanged() { ++m_generation; }

signals:
    void busyChanged(bool busy);
    void stopRequested();

private:
    explicit SessionWork(QObject *parent);
    void drop(quint64 id);
    void runWaiters();

    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> then;
        quint64 id = 0;
    };
    void wait(Waiter waiter);
    bool isWaiting(quint64 id) const;

    std::map<quint64, QString> m_holds;
    std::deque<Waiter> m_waiters;
    std::set<quint64> m_stopping; // the waiters that asked the work to stop
    quint64 m_nextId = 1;
    quint64 m_generation = 1;
    bool m_drainQueued = false;
};
