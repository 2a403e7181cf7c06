#include "models/recordtext.h"

#include "common/clock.h"

namespace RecordText {

QString idText(qint64 msSinceEpoch)
{
    return QString::number(msSinceEpoch);
}

QString newId()
{
    return idText(Clock::nowMs());
}

QString dateTimeText(const QDateTime &dateTime)
{
    // Qt keeps milliseconds only, so the fraction always has three digits.
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString nowText()
{
    return dateTimeText(Clock::now());
}

} // namespace RecordText
