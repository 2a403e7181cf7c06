#include "platform/net/answerlog.h"

#include "platform/net/jsontext.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

bool isSecretKey(const std::string &key)
{
    return key == "token" || key == "password" || key == "pass" || key == "tmpass" || key == "otp";
}

void removeSecrets(Json &value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            if (isSecretKey(it.key())) {
                it = value.erase(it);
            } else {
                removeSecrets(it.value());
                ++it;
            }
        }
    } else if (value.is_array()) {
        for (Json &item : value) {
            removeSecrets(item);
        }
    }
}

} // namespace

QString AnswerLog::redacted(const QByteArray &body, const QString &token)
{
    QString out;
    if (auto json = JsonText::read(body)) {
        removeSecrets(*json);
        out = JsonText::writeString(*json);
    } else {
        out = QString::fromUtf8(body);
    }
    if (!token.isEmpty()) {
        out.replace(token, u"***"_s);
    }
    return out;
}

void AnswerLog::print(const QString &operation, const HttpResponse &response, const QString &token)
{
    if (response.answered()) {
        qInfo().noquote() << operation << response.status << redacted(response.body, token);
    } else {
        QString text = response.errorText;
        if (!token.isEmpty()) {
            text.replace(token, u"***"_s);
        }
        qInfo().noquote() << operation << text;
    }
}
