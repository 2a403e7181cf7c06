#include "data/profile.h"

#include <QJsonObject>

std::optional<Profile> Profile::fromJson(const QJsonValue &json, QString *error)
{
    if (!json.isObject()) {
        if (error) {
            *error = QStringLiteral("the answer is not a JSON object");
        }
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    Profile profile;
    // In this order, so that the first bad key is the one reported.
    const std::pair<const char16_t *, QString Profile::*> keys[] = {
        {u"id", &Profile::id},
        {u"nom", &Profile::nom},
        {u"uid", &Profile::uid},
        {u"telephone", &Profile::telephone},
        {u"avatar", &Profile::avatar},
        {u"lastpass", &Profile::lastpass},
        {u"otp", &Profile::otp},
        {u"token", &Profile::token},
        {u"role", &Profile::role},
    };
    for (const auto &[key, member] : keys) {
        const QString name = QString::fromUtf16(key);
        const QJsonValue value = object.value(name);
        if (!value.isString()) {
            if (error) {
                *error = value.isUndefined() ? QStringLiteral("\"%1\" is missing").arg(name)
                                             : QStringLiteral("\"%1\" is not a text").arg(name);
            }
            return std::nullopt;
        }
        profile.*member = value.toString();
    }
    return profile;
}
