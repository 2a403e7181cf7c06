#pragma once

#include <QDateTime>
#include <QString>

// The text forms shared by many record fields.
namespace RecordText {
// A record id: the decimal milliseconds since the epoch (13 digits today).
QString idText(qint64 msSinceEpoch);
// The id for now, from Clock.
QString newId();
// The stored date-time form "yyyy-MM-dd HH:mm:ss.zzz", local time. Readers
// parse it with "yyyy-MM-dd HH:mm" and ignore the rest.
QString dateTimeText(const QDateTime &dateTime);
// The stored form of Clock::now().
QString nowText();
} // namespace RecordText
