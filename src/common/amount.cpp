/*
 * Reads amount texts as signed whole numbers, ignoring spaces and the no-break spaces that group
 * digits. The pointer form of readAmount walks the text once, and the optional form wraps it.
 */
#include "common/amount.h"

namespace {

// U+00A0 and U+202F are the no-break spaces that French number formatting puts between groups of
// digits.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\u00A0' || u == u'\u202F';
}

} // namespace

QString amountDigits(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isBlank(c)) {
            out.append(c);
        }
    }
    return out;
}

bool readAmount(QStringView text, qint64 *amount)
{
    qint64 value = 0;
    int digits = 0;
    bool negative = false;
    bool signSeen = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Digits first: the screens read every sale's amount.
        if (const unsigned digit = unsigned(u) - u'0'; digit < 10) {
            // 18 digits always fit in a qint64.
            if (++digits > 18) {
                return false;
            }
            value = value * 10 + digit;
            continue;
        }
        if (isBlank(c)) {
            continue;
        }
        // One sign is allowed, and only before the first digit: "-12" reads -12, and since blanks
        // are skipped, "- 12" does too. "1-2" and "--1" are refused.
        if ((u == u'-' || u == u'+') && !signSeen && digits == 0) {
            signSeen = true;
            negative = u == u'-';
            continue;
        }
        return false;
    }
    // "", "  " and a lone "-" have no digits and fail.
    if (digits == 0) {
        return false;
    }
    *amount = negative ? -value : value;
    return true;
}

std::optional<qint64> readAmount(QStringView text)
{
    qint64 value = 0;
    if (!readAmount(text, &value)) {
        return std::nullopt;
    }
    return value;
}
