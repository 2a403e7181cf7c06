#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One {id, nom} entry of the service's list of cities or of business
// categories.
class CityOne
{
public:
    QString id;
    QString nom;

    // "id" and "nom" must both be JSON strings.
    static std::optional<CityOne> fromJSON(const QJsonValue &json, QString *error = nullptr);
    // A JSON list of such objects; one bad entry fails the whole list.
    static std::optional<QList<CityOne>> listFromJSON(const QJsonValue &json, QString *error = nullptr);
};
