#include "platform/net/answerlog.h"

#include "platform/net/jsontext.h"

#include <QDebug>

#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isSecretKey(const std::string &key)
{
    return key == "token" || key == "password" || key == "pass" || key == "tmpass" || key == "otp";
}

// Every object in `root`, at any depth, without its secret keys; a walk
// that keeps its own list of the values to visit, however deep they nest.
void removeSecrets(Json &root)
{
    std::vector<Json *> toVisit{&root};
    while (!toVisit.empty()) {
        Json &value = *toVisit.back();
        toVisit.pop_back();
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end();) {
                it = isSecretKey(it.key()) ? value.erase(it) : std::next(it);
            }
        }
        // The object holds no more erasures: its values stay where they are.
        for (Json &item : value) {
            if (item.is_structured()) {
                toVisit.push_back(&item);
            }
        }
    }
}

// Whether a text that is not JSON may carry a secret: it names a secret
// key ("pass" is in "password" and "tmpass"), in any case, or holds an
// escape, which could spell one ("\u0074oken"). Its secrets cannot be
// found and removed as a JSON answer's are.
bool mayHoldSecret(const QByteArray &text)
{
    if (text.contains('\\')) {
        return true;
    }
    const QByteArray lower = text.toLower();
    return lower.contains("token") || lower.contains("pass") || lower.contains("otp");
}

} // namespace

QString AnswerLog::redacted(const QByteArray &body, const QString &token)
{
    QString out;
    if (auto json = JsonText::read(body)) {
        removeSecrets(*json);
        out = JsonText::writeString(*json);
    } else if (mayHoldSecret(body)) {
        return u"(withheld: %1 bytes, not JSON)"_s.arg(body.size());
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
