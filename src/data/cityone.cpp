#include "data/cityone.h"

#include "platform/net/jsontext.h"

#include <QStringList>

std::optional<QList<CityOne>> CityOne::listFromJSON(const QByteArray &text, QString *error)
{
    const QStringList names{QStringLiteral("id"), QStringLiteral("nom")};
    QList<CityOne> out;
    QString why;
    // Read twice: once to find every entry good, then to keep them, so that
    // a list with a bad entry at its end keeps nothing of the others.
    bool keeping = false;
    const auto take = [&](const JsonText::KeyTexts &entry) {
        if (!entry) {
            why = QStringLiteral("an entry is not a JSON object");
            return false;
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            const JsonText::KeyText &value = entry->at(i);
            if (value.text.isNull()) {
                why = value.present ? QStringLiteral("\"%1\" is not a text").arg(names.at(i))
                                    : QStringLiteral("\"%1\" is missing").arg(names.at(i));
                return false;
            }
        }
        if (keeping) {
            out.append(CityOne{entry->at(0).text, entry->at(1).text});
        }
        return true;
    };
    if (!JsonText::readKeyTexts(text, names, true, take)) {
        why = QStringLiteral("the answer is not a JSON list");
    }
    if (why.isEmpty()) {
        keeping = true;
        JsonText::readKeyTexts(text, names, true, take);
    }
    if (!why.isEmpty()) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    }
    return out;
}
