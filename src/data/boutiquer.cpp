#include "data/boutiquer.h"

Boutiquer Boutiquer::fromJson(const QJsonObject &json)
{
    Boutiquer shop;
    // QJsonObject::value() gives Undefined for an absent key, which is how
    // an absent field stays apart from a JSON null.
    shop.nom = json.value(QStringLiteral("nom"));
    shop.telephone = json.value(QStringLiteral("telephone"));
    shop.montant = json.value(QStringLiteral("montant"));
    return shop;
}
