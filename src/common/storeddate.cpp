/*
 * Parses stored date-time texts into StoredDate values by hand, with small cursor helpers that
 * advance a shared position and return -1 on failure. Each public reader first checks the fixed
 * "yyyy-MM-dd HH:mm" prefix by position and falls back to a field-by-field reader for anything
 * else. Every text and Qt value passes validFields before a date is built, and the conversions and
 * day or month cuts build new values only from valid ones, so an invalid StoredDate (year 0) stays
 * invalid through them.
 */
#include "common/storeddate.h"

#include <QTime>

namespace {

// Reads one or more decimal digits at `pos` (at most `maxDigits`); -1 when
// there is none.
int readNumber(QStringView text, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits) {
        const char16_t u = text[pos].unicode();
        if (u < u'0' || u > u'9') {
            break;
        }
        // With at most six digits the value stays below 1000000, so the int cannot overflow.
        value = value * 10 + (u - u'0');
        ++digits;
        ++pos;
    }
    return digits == 0 ? -1 : value;
}

// Exactly `count` digits at `pos`; -1 otherwise.
int readFixed(QStringView text, qsizetype &pos, int count)
{
    const qsizetype start = pos;
    const int value = readNumber(text, pos, count);
    // Example: "1-" with count 2 reads "1", stops at the dash and gives -1.
    if (value < 0 || pos - start != count) {
        return -1;
    }
    return value;
}

bool readChar(QStringView text, qsizetype &pos, char16_t c)
{
    // The position moves only on a match, so optional separators can be probed.
    if (pos < text.size() && text[pos].unicode() == c) {
        ++pos;
        return true;
    }
    return false;
}

bool isDigitAt(QStringView text, qsizetype pos)
{
    return pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9';
}

// Two decimal digits, or -1.
int twoDigits(const char16_t *s)
{
    // A character below '0' wraps round to a huge unsigned value, so the single "< 10" test
    // rejects everything but digits.
    const unsigned tens = unsigned(s[0]) - u'0';
    const unsigned units = unsigned(s[1]) - u'0';
    return tens < 10 && units < 10 ? int(tens * 10 + units) : -1;
}

bool isDigit(char16_t c)
{
    return unsigned(c) - u'0' < 10;
}

// The texts the program writes start "yyyy-MM-dd HH:mm" with every field at
// its place: read them by position. False when the text starts otherwise
// (the callers then read it field by field).
bool readFixedPrefix(const char16_t *s, qsizetype size, bool isoSeparator, int &year, int &month, int &day,
                     int &hour, int &minute)
{
    // Size 16 makes every position read below valid: dashes at 4 and 7, the separator at 10, the
    // colon at 13.
    if (size < 16 || s[4] != u'-' || s[7] != u'-' || s[13] != u':') {
        return false;
    }
    // A blank always passes; "T" or "t" only for the ISO reader.
    if (s[10] != u' ' && (!isoSeparator || (s[10] != u'T' && s[10] != u't'))) {
        return false;
    }
    const int century = twoDigits(s);
    const int years = twoDigits(s + 2);
    month = twoDigits(s + 5);
    day = twoDigits(s + 8);
    hour = twoDigits(s + 11);
    minute = twoDigits(s + 14);
    // -1 sets the sign bit, so the OR of all six is negative exactly when any field failed.
    if ((century | years | month | day | hour | minute) < 0) {
        return false;
    }
    year = century * 100 + years;
    return true;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Example: 2000 and 2024 are leap years, 1900 is not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
        return 29;
    }
    // Month must be 1 to 12; validFields checks it before calling here, and && stops at the first
    // failure.
    return days[month - 1];
}

} // namespace

StoredDate::StoredDate(int year, int month, int day, int hour, int minute)
    : m_year(year)
    , m_month(month)
    , m_day(day)
    , m_hour(hour)
    , m_minute(minute)
{
}

bool StoredDate::validFields(int year, int month, int day, int hour, int minute)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month)
        && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

StoredDate StoredDate::fromRecordText(QStringView text)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    // A digit after the minutes would belong to them: read that field by field.
    if (readFixedPrefix(text.utf16(), text.size(), false, year, month, day, hour, minute)
        && (text.size() == 16 || !isDigit(text[16].unicode()))) {
        // Example: "2024-01-31 14:05:09.123456" takes this path, since position 16 holds a colon,
        // not a digit.
        return validFields(year, month, day, hour, minute) ? StoredDate(year, month, day, hour, minute) : StoredDate();
    }
    // Example: "2024-1-31 9:05" fails the positional check and is read here with month 1 and hour
    // 9.
    return fromRecordTextByField(text);
}

StoredDate StoredDate::fromRecordTextByField(QStringView text)
{
    qsizetype pos = 0;
    // Generous digit limits: a longer field is not a date we wrote.
    const int year = readNumber(text, pos, 6);
    if (year < 0 || !readChar(text, pos, u'-')) {
        return {};
    }
    const int month = readNumber(text, pos, 4);
    if (month < 0 || !readChar(text, pos, u'-')) {
        return {};
    }
    const int day = readNumber(text, pos, 4);
    // Record texts need the blank: "T" is not accepted here.
    if (day < 0 || !readChar(text, pos, u' ')) {
        return {};
    }
    const int hour = readNumber(text, pos, 4);
    if (hour < 0 || !readChar(text, pos, u':')) {
        return {};
    }
    const int minute = readNumber(text, pos, 4);
    // Nothing after the minutes is looked at, so "14:05:09" stops at the second colon; "14:0599"
    // reads minute 599 and is refused.
    if (minute < 0 || !validFields(year, month, day, hour, minute)) {
        return {};
    }
    return StoredDate(year, month, day, hour, minute);
}

StoredDate StoredDate::fromIsoText(QStringView text)
{
    // "yyyy-MM-dd HH:mm", then nothing or ":ss", then nothing or a "." or ","
    // fraction to the end: the program's own texts. Anything else (a zone,
    // the basic format) is read field by field.
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    if (readFixedPrefix(s, size, true, year, month, day, hour, minute)) {
        bool whole = size == 16;
        // Seconds are only checked to be two digits; just the minute precision is kept.
        if (!whole && size >= 19 && s[16] == u':' && isDigit(s[17]) && isDigit(s[18])) {
            whole = size == 19;
            // A point or comma needs at least one digit after it; "...:09." is not whole and goes
            // to the field reader, which refuses it.
            if (!whole && size > 20 && (s[19] == u'.' || s[19] == u',')) {
                whole = true;
                for (qsizetype i = 20; i < size && whole; ++i) {
                    whole = isDigit(s[i]);
                }
            }
        }
        if (whole) {
            return validFields(year, month, day, hour, minute) ? StoredDate(year, month, day, hour, minute)
                                                               : StoredDate();
        }
    }
    // Example: "2024-01-31T14:05Z" has a zone letter after the minutes, so it is read here.
    return fromIsoTextByField(text);
}

StoredDate StoredDate::fromIsoTextByField(QStringView text)
{
    qsizetype pos = 0;
    // Exactly four year digits, then a dash chooses the extended form for the rest of the date.
    const int year = readFixed(text, pos, 4);
    if (year < 0) {
        return {};
    }
    const bool extended = readChar(text, pos, u'-');
    const int month = readFixed(text, pos, 2);
    // Once the first dash is seen the second is required, so "2024-0131" is refused.
    if (month < 0 || (extended && !readChar(text, pos, u'-'))) {
        return {};
    }
    const int day = readFixed(text, pos, 2);
    if (day < 0) {
        return {};
    }
    int hour = 0;
    int minute = 0;
    // A date with no time part means midnight.
    if (pos < text.size()) {
        const char16_t sep = text[pos].unicode();
        if (sep != u'T' && sep != u't' && sep != u' ') {
            return {};
        }
        ++pos;
        hour = readFixed(text, pos, 2);
        if (hour < 0) {
            return {};
        }
        const bool colon = readChar(text, pos, u':');
        // Minutes are optional ("T14" gives 14:00) and may follow the hour with or without a
        // colon, as in "20240131T1405".
        if (colon || isDigitAt(text, pos)) {
            minute = readFixed(text, pos, 2);
            if (minute < 0) {
                return {};
            }
            const bool colon2 = readChar(text, pos, u':');
            if (colon2 || isDigitAt(text, pos)) {
                // Seconds are read and dropped.
                if (readFixed(text, pos, 2) < 0) {
                    return {};
                }
                if (readChar(text, pos, u'.') || readChar(text, pos, u',')) {
                    if (!isDigitAt(text, pos)) {
                        return {};
                    }
                    while (isDigitAt(text, pos)) {
                        ++pos;
                    }
                }
            }
        }
        // The offset is range-checked only and never applied to the fields.
        if (pos < text.size()) {
            const char16_t zone = text[pos].unicode();
            if (zone == u'Z' || zone == u'z') {
                ++pos;
            } else if (zone == u'+' || zone == u'-') {
                ++pos;
                const int offsetHours = readFixed(text, pos, 2);
                if (offsetHours < 0 || offsetHours > 23) {
                    return {};
                }
                const bool offsetColon = readChar(text, pos, u':');
                if (offsetColon || isDigitAt(text, pos)) {
                    const int offsetMinutes = readFixed(text, pos, 2);
                    if (offsetMinutes < 0 || offsetMinutes > 59) {
                        return {};
                    }
                }
            }
        }
        // Anything left over means the text is not a date.
        if (pos != text.size()) {
            return {};
        }
    }
    if (!validFields(year, month, day, hour, minute)) {
        return {};
    }
    return StoredDate(year, month, day, hour, minute);
}

StoredDate StoredDate::fromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        return {};
    }
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // A date-time whose year falls outside 1 to 9999 is not a date here.
    if (!validFields(d.year(), d.month(), d.day(), t.hour(), t.minute())) {
        return {};
    }
    return StoredDate(d.year(), d.month(), d.day(), t.hour(), t.minute());
}

StoredDate StoredDate::fromDate(QDate date)
{
    if (!date.isValid() || !validFields(date.year(), date.month(), date.day(), 0, 0)) {
        return {};
    }
    return StoredDate(date.year(), date.month(), date.day(), 0, 0);
}

QDate StoredDate::date() const
{
    // Valid fields always make a valid QDate, since validFields checked the day against the month.
    return isValid() ? QDate(m_year, m_month, m_day) : QDate();
}

QDateTime StoredDate::toDateTime() const
{
    // The QDateTime takes the default local time spec, matching the wall-clock fields.
    return isValid() ? QDateTime(date(), QTime(m_hour, m_minute)) : QDateTime();
}

StoredDate StoredDate::dayCut() const
{
    return isValid() ? StoredDate(m_year, m_month, m_day, 0, 0) : StoredDate();
}

StoredDate StoredDate::monthCut() const
{
    // The day becomes 1, so every date of a month gives the same value, equal in monthKey() to the
    // original.
    return isValid() ? StoredDate(m_year, m_month, 1, 0, 0) : StoredDate();
}
