/*
 * Holds the screens' date patterns and a snapshot of Clock taken at construction, and formats or
 * parses dates with them.
 */
#include "common/dateur.h"

#include "common/clock.h"
#include "common/storeddate.h"

#include <QLocale>

Dateur::Dateur()
    : now(Clock::now())
    , isoDayFormat(QStringLiteral("yyyy-MM-dd"))
    , dayFormat(QStringLiteral("dd-MM-yyyy"))
    , recordFormat(QStringLiteral("yyyy-MM-dd HH:mm"))
    , displayDayFormat(QStringLiteral("dd-MM-yyyy "))
    , timeFormat(QStringLiteral("HH:mm"))
{
}

QString Dateur::format(const QDateTime &dateTime, const QString &pattern)
{
    // The C locale keeps the output independent of the user's locale settings.
    return QLocale::c().toString(dateTime, pattern);
}

QString Dateur::format(QDate date, const QString &pattern)
{
    return QLocale::c().toString(date, pattern);
}

QDateTime Dateur::parseRecord(QStringView text)
{
    // StoredDate decides what counts as a valid record date.
    return StoredDate::fromRecordText(text).toDateTime();
}
