#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>

#include <compare>

// A record's date-time as the records store it (local wall-clock time, the
// default date-time text "2024-01-31 14:05:09.123456"), known to the minute.
//
// Reading is done by hand: the queries read the date of every sale on every
// call, and Qt's parser is both slow and strict about trailing text.
class StoredDate
{
public:
    StoredDate() = default; // not a date

    // Lenient "yyyy-MM-dd HH:mm": each field is one or more digits, the
    // separators are exact, and whatever follows the minutes is ignored.
    // A field out of range (month 13, 30 February, hour 24) is not a date.
    static StoredDate fromRecordText(QStringView text);
    // The whole text as an ISO 8601 date-time: "yyyy-MM-dd" or "yyyyMMdd",
    // then optionally "T" or a blank, the hours, [":"]minutes, [":"]seconds,
    // a "." or "," fraction and a "Z" or "+hh[:mm]" offset; nothing may
    // follow. The fields are those written in the text (no zone conversion).
    static StoredDate fromIsoText(QStringView text);
    // The year, month and, when `day` is given, the day a text starts with,
    // read by position from "yyyy-MM-" (and "dd" followed by no digit); false
    // when it starts otherwise. Whenever the text reads as a date, by either
    // reader above, these are its fields: a query can pass over a record of
    // another month on these alone.
    static bool leadingFields(QStringView text, int *year, int *month, int *day = nullptr)
    {
        const qsizetype n = text.size();
        if (n < 8 || text[4].unicode() != u'-' || text[7].unicode() != u'-') {
            return false;
        }
        const auto digit = [text](qsizetype i) { return int(text[i].unicode()) - int(u'0'); };
        const auto isDigit = [&digit](qsizetype i) { return unsigned(digit(i)) < 10; };
        if (!isDigit(0) || !isDigit(1) || !isDigit(2) || !isDigit(3) || !isDigit(5) || !isDigit(6)) {
            return false;
        }
        if (day != nullptr) {
            if (n < 10 || !isDigit(8) || !isDigit(9) || (n > 10 && isDigit(10))) {
                return false;
            }
            *day = digit(8) * 10 + digit(9);
        }
        *year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
        *month = digit(5) * 10 + digit(6);
        return true;
    }

    // The local wall-clock fields of a date-time, to the minute.
    static StoredDate fromDateTime(const QDateTime &dateTime);
    // Midnight of a calendar day.
    static StoredDate fromDate(QDate date);

    bool isValid() const { return m_year > 0; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }

    QDate date() const;
    // The local date-time; invalid when this is not a date.
    QDateTime toDateTime() const;

    // Midnight of the same day; midnight of the first of the month.
    StoredDate dayCut() const;
    StoredDate monthCut() const;

    // Ordered keys (yyyyMMddHHmm, yyyyMMdd, yyyyMM): equal keys mean the same
    // minute, day or month. -1 when this is not a date.
    qint64 minuteKey() const { return isValid() ? dayKey() * 10000 + m_hour * 100 + m_minute : -1; }
    qint64 dayKey() const { return isValid() ? monthKey() * 100 + m_day : -1; }
    qint64 monthKey() const { return isValid() ? qint64(m_year) * 100 + m_month : -1; }

    friend bool operator==(const StoredDate &a, const StoredDate &b) { return a.minuteKey() == b.minuteKey(); }
    friend std::strong_ordering operator<=>(const StoredDate &a, const StoredDate &b)
    {
        return a.minuteKey() <=> b.minuteKey();
    }

private:
    StoredDate(int year, int month, int day, int hour, int minute);
    static StoredDate fromRecordTextByField(QStringView text);
    static StoredDate fromIsoTextByField(QStringView text);
    static bool validFields(int year, int month, int day, int hour, int minute);

    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
};
