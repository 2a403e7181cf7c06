#pragma once

#include <QJsonValue>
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

    // Every key must be present and hold a JSON string; otherwise nothing
    // is built and `error` names the first key that failed.
    static std::optional<Profile> fromJson(const QJsonValue &json, QString *error = nullptr);
};
