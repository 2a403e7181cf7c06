#include "data/cityone.h"

#include <QJsonArray>
#include <QJsonObject>

std::optional<CityOne> CityOne::fromJSON(const QJsonValue &json, QString *error)
{
    if (!json.isObject()) {
        if (error) {
            *error = QStringLiteral("an entry is not a JSON object");
        }
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue nom = object.value(QStringLiteral("nom"));
    for (const auto &[name, value] : {std::pair{QStringLiteral("id"), id}, std::pair{QStringLiteral("nom"), nom}}) {
        if (!value.isString()) {
            if (error) {
                *error = value.isUndefined() ? QStringLiteral("\"%1\" is missing").arg(name)
                                             : QStringLiteral("\"%1\" is not a text").arg(name);
            }
            return std::nullopt;
        }
    }
    return CityOne{id.toString(), nom.toString()};
}

std::optional<QList<CityOne>> CityOne::listFromJSON(const QJsonValue &json, QString *error)
{
    if (!json.isArray()) {
        if (error) {
            *error = QStringLiteral("the answer is not a JSON list");
        }
        return std::nullopt;
    }
    QList<CityOne> out;
    const QJsonArray entries = json.toArray();
    for (const QJsonValue &entry : entries) {
        std::optional<CityOne> city = fromJSON(entry, error);
        if (!city) {
            return std::nullopt;
        }
        out.append(*city);
    }
    return out;
}
