#pragma once

#include "platform/net/httpresponse.h"

#include <QByteArray>
#include <QString>

// Service answers printed to the console where a screen wants them, never
// with a secret in them: the session token, passwords and one-time codes
// are removed first. A line stays one short line whatever came: control
// characters (new lines, terminal escapes) and the line and paragraph
// separators are escaped, bytes that are not UTF-8 replaced, and an answer
// that prints longer than `shownBytes` is given as its size and its
// beginning.
class AnswerLog
{
public:
    AnswerLog() = delete;

    // The most bytes of an answer's text that one line shows, as printed
    // (UTF-8, escapes included), cut between two characters or escapes.
    static constexpr qsizetype shownBytes = 2048;

    // A JSON answer loses its secret keys at any depth. Any other answer
    // that names one, or holds an escape, is withheld whole: only its size
    // is given. What is shown loses every occurrence of the token's text.
    // Neither the answer nor its JSON tree is copied whole to find out.
    static QString redacted(const QByteArray &body, const QString &token);
    static void print(const QString &operation, const HttpResponse &response, const QString &token);
};
