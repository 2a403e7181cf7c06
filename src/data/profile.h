#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The sign-up answer of the service. It holds the session token and the
// one-time code: never print or log one.
class Profile
{
public:
    QString id;
    QString nom;
    QString uid;
    QString telephone;
    QString avatar;
    QString lastpass;
    QString otp;
    QString token;
    QString role;

    // The answer's text must be one JSON object in which every key holds a
    // string; otherwise nothing is built and `error` names the first key
    // that failed. Only those strings are kept while the text is read.
    static std::optional<Profile> fromJson(const QByteArray &text, QString *error = nullptr);
};
