/*
 * Keeps a process-wide pinned time that, once set, replaces the system time in nowMs() and now()
 * until reset() releases it.
 */
#include "common/clock.h"

namespace {
bool g_fixed = false;
qint64 g_ms = 0;
} // namespace

qint64 Clock::nowMs()
{
    return g_fixed ? g_ms : QDateTime::currentMSecsSinceEpoch();
}

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

void Clock::setFixed(qint64 msSinceEpoch)
{
    g_fixed = true;
    g_ms = msSinceEpoch;
}

void Clock::advance(qint64 ms)
{
    if (!g_fixed) {
        // Advancing an unpinned clock first pins it at the real current time.
        setFixed(QDateTime::currentMSecsSinceEpoch());
    }
    g_ms += ms;
}

void Clock::reset()
{
    g_fixed = false;
    g_ms = 0;
}
