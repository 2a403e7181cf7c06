#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The amount typed for a credit payment or an expense: digits only once the
// blanks are removed ("2 000"), at least 1. Every later sum reads these
// amounts as whole numbers, so a text such as "-500", "1.000" or "5/3" is
// refused rather than stored as typed.
namespace PaymentAmount {

// The message shown under a refused amount.
QString message();
// The amount's decimal text ("2 000" -> "2000", "0500" -> "500"), or nothing.
std::optional<QString> digits(QStringView typed);

} // namespace PaymentAmount
