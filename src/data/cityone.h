#pragma once

#include <QByteArray>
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

    // The answer's text must be one JSON list of objects whose "id" and
    // "nom" are both strings; one bad entry fails the whole list, and
    // `error` says why. Only those strings are kept, once the whole list is
    // found good.
    static std::optional<QList<CityOne>> listFromJSON(const QByteArray &text, QString *error = nullptr);
};
