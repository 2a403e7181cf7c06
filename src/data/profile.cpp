/*
 * Reads the sign-up answer into a Profile. JsonText gives the texts of the nine keys of the root
 * object, and a member pointer copies each one into its field, in the table's order. The first
 * failure ends the read, with its reason in error and no profile.
 */
#include "data/profile.h"

#include "platform/net/jsontext.h"

#include <QStringList>

#include <array>
#include <utility>

std::optional<Profile> Profile::fromJson(const QByteArray &text, QString *error)
{
    // Sets the reason only when the caller gave a place for it.
    const auto fail = [error](const QString &why) -> std::optional<Profile> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    // In this order, so that the first bad key is the one reported.
    static const std::array<std::pair<const char16_t *, QString Profile::*>, 9> keys{{
        {u"id", &Profile::id},
        {u"nom", &Profile::nom},
        {u"uid", &Profile::uid},
        {u"telephone", &Profile::telephone},
        {u"avatar", &Profile::avatar},
        {u"lastpass", &Profile::lastpass},
        {u"otp", &Profile::otp},
        {u"token", &Profile::token},
        {u"role", &Profile::role},
    }};
    QStringList names;
    for (const auto &[key, member] : keys) {
        names.append(QString::fromUtf16(key));
    }
    JsonText::KeyTexts object;
    // The callback only copies the root's key texts; all checks come after reading ends.
    const bool read = JsonText::readKeyTexts(text, names, false, [&object](const JsonText::KeyTexts &root) {
        object = root;
        return false;
    });
    if (!read) {
        return fail(QStringLiteral("the answer is not JSON"));
    }
    if (!object) {
        return fail(QStringLiteral("the answer is not a JSON object"));
    }
    Profile profile;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const JsonText::KeyText &value = object->at(qsizetype(i));
        // A null text means the key is absent or its value is not a string, which value.present
        // tells apart. With uid missing and telephone a number, only "uid is missing" is reported.
        if (value.text.isNull()) {
            return fail(value.present ? QStringLiteral("\"%1\" is not a text").arg(names.at(qsizetype(i)))
                                      : QStringLiteral("\"%1\" is missing").arg(names.at(qsizetype(i))));
        }
        profile.*keys[i].second = value.text;
    }
    return profile;
}
