/*
 * Validates the sign-in form fields with regular expressions and length rules, each check
 * returning a message to show or a null QString when accepted, and strips white space from phone
 * numbers before they are compared.
 */
#include "registration/signinchecks.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

bool isPhoneLike(const QString &text)
{
    // Digits, white space, "-", "." and "/", one character at least, so an empty text fails.
    static const QRegularExpression pattern(u"^[-\\s\\./0-9]+$"_s);
    return pattern.match(text).hasMatch();
}

} // namespace

QString SignInChecks::nomError(const QString &nom)
{
    // ASCII letters and spaces only: an empty name fails, and so does one with an accented letter.
    static const QRegularExpression letters(u"^[a-zA-Z ]+$"_s);
    if (!letters.match(nom).hasMatch()) {
        return u"Veillez saisir Votre nom"_s;
    }
    return {};
}

QString SignInChecks::phoneError(const QString &telephone)
{
    if (!isPhoneLike(telephone)) {
        return u"Veillez saisir un numéro"_s;
    }
    // The length counts the mask's blanks: "77 123 45 67" is 12 characters and starts with 7, so
    // it passes.
    if (telephone.size() != 12 || !telephone.startsWith(u'7')) {
        return u"Le numéro doit commencer par 7"_s;
    }
    return {};
}

QString SignInChecks::codeError(const QString &code)
{
    if (!isPhoneLike(code)) {
        return u"Veillez saisir un numéro"_s;
    }
    // "12 34 56" is 8 characters; the 6 to 8 range also admits the digits typed without blanks.
    if (code.size() < 6 || code.size() > 8) {
        return u"Le numéro saisi est invalide"_s;
    }
    return {};
}

QString SignInChecks::withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}
