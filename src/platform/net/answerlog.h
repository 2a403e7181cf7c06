#pragma once

#include "platform/net/httpresponse.h"

#include <QByteArray>
#include <QString>

// Service answers printed to the console where a screen wants them, never
// with a secret in them: the session token, passwords and one-time codes
// are removed first.
class AnswerLog
{
public:
    AnswerLog() = delete;

    // A JSON answer loses its secret keys at any depth. Any other answer
    // that names one, or holds an escape, is withheld whole: only its size
    // is given. What is shown loses every occurrence of the token's text.
    static QString redacted(const QByteArray &body, const QString &token);
    static void print(const QString &operation, const HttpResponse &response, const QString &token);
};
