#pragma once

#include <QString>

// The checks of the sign-in forms (sign-up, code, shop creation): each gives
// the message to show under its field, or a null QString when accepted.
namespace SignInChecks {

// Letters a to z, A to Z and blanks only.
QString nomError(const QString &nom);
// Digits, blanks and "-", "." or "/" only; then the mask "00 000 00 00"
// filled (12 characters) and a first digit 7.
QString phoneError(const QString &telephone);
// The one-time code as typed with the mask "00 00 00": 6 to 8 characters.
QString codeError(const QString &code);

// `text` without any white space ("77 123 45 67" -> "771234567").
QString withoutBlanks(const QString &text);

} // namespace SignInChecks
