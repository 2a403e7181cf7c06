#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// The date patterns the screens use, and the moment the object was made.
// A screen that keeps a Dateur shows the time of its own creation; code that
// speaks of "now" or "today" reads Clock when it runs instead.
class Dateur
{
public:
    Dateur();

    // Formats with one of the patterns below.
    static QString format(const QDateTime &dateTime, const QString &pattern);
    static QString format(QDate date, const QString &pattern);
    // A stored record date read leniently with recordFormat: whatever follows
    // the minutes is ignored. Invalid when the text is not such a date.
    static QDateTime parseRecord(QStringView text);

    QDateTime now;                    // the clock when the object was made
    QString isoDayFormat;             // "yyyy-MM-dd"
    QString dayFormat;                // "dd-MM-yyyy"
    QString recordFormat;             // "yyyy-MM-dd HH:mm"
    QString displayDayFormat;         // "dd-MM-yyyy " (trailing blank)
    QString timeFormat;               // "HH:mm"
};
