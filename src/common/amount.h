#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Amount and quantity texts are decimal integers in F CFA. Texts copied from
// an amount field keep the blanks that group digits by three ("12 500"), so
// every reading of such a text as a number removes the blanks first.

// The text without its blanks (spaces, and the no-break spaces that French
// number formatting groups digits with).
QString amountDigits(QStringView text);

// The value of an amount text once its blanks are removed: an optional sign
// then decimal digits. Nothing for any other text, the empty text included,
// and for a value beyond 18 digits.
std::optional<qint64> readAmount(QStringView text);
// The same reading into *amount (untouched when the text is not a number).
// For loops over every sale: a returned std::optional<qint64> is built on
// the stack and read back wider than it was written, a stall per call.
bool readAmount(QStringView text, qint64 *amount);

// readAmount(text), or 0 when the text is not a number. Inline: screens add
// up one per answer map.
inline qint64 amountValue(QStringView text)
{
    qint64 value = 0;
    return readAmount(text, &value) ? value : 0;
}
