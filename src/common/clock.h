#pragma once

#include <QDateTime>
#include <QtGlobal>

// The one source of "now" for the whole program. Tests pin it with
// Clock::setFixed(); nothing else reads the system time directly.
class Clock
{
public:
    // Milliseconds since the epoch.
    static qint64 nowMs();
    static QDateTime now();

    // Pins the clock (tests). A pinned clock does not move until set again.
    static void setFixed(qint64 msSinceEpoch);
    static void advance(qint64 ms);
    static void reset();
};
