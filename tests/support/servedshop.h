#pragma once

#include "signedinshop.h"
#include "standinservice.h"

// Seeds the in-process `service` with the signed-in shop: its owner "Awa"
// signed in with the shop's token, and the shop under its own id with the
// business type `typebise`; then points the program at the service.
// Returns the shop's id there (SignedInShop::shopid()). For tests that
// link vuno_standin.
inline QString serveSignedInShop(StandinService &service, const QString &typebise = QStringLiteral("1"))
{
    const StandinAccount owner
        = service.seedAccount(QStringLiteral("Awa"), QStringLiteral("77 123 45 67"), SignedInShop::token());
    StandinShop shop;
    shop.id = SignedInShop::shopid();
    shop.nom = SignedInShop::boutique();
    shop.telephone = QStringLiteral("77 000 00 00");
    shop.adresse = QStringLiteral("Dakar");
    shop.typebise = typebise;
    shop.ville = QStringLiteral("1");
    shop.logo = QStringLiteral("default.png");
    shop.owner = owner.id;
    const QString id = service.seedShop(shop);
    qputenv("VUNO_SERVICE_URL", service.url().toEncoded());
    return id;
}
