#pragma once

#include "models/allcaisse.h"
#include "models/allproduct.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "store/box.h"

#include <QString>

#include <memory>

// A record of type T with every field a non-null empty text: a write with
// a field never set fails, so tests start from this and fill in what they
// need.
template <typename T> std::shared_ptr<T> blankRecord()
{
    auto r = std::make_shared<T>();
    for (int n = 0; n < r->fieldCount(); ++n) {
        r->setField(n, QStringLiteral(""));
    }
    return r;
}

// Adds `record` to `box` and gives it back with its box key; a set-up the
// store refuses ends the test run.
template <typename T> std::shared_ptr<T> storeRecord(Box *box, std::shared_ptr<T> record)
{
    QString error;
    if (box->add(BoxValue(BoxValue::Record(record)), &error) < 0) {
        qFatal("add to %s failed: %s", qPrintable(box->name()), qPrintable(error));
    }
    return record;
}

// A blank record of type T, filled in by `fill`, added to `box`.
template <typename T, typename Fill> std::shared_ptr<T> addBlank(Box *box, Fill fill)
{
    auto record = blankRecord<T>();
    fill(*record);
    return storeRecord(box, record);
}

// An active customer of the shop (role "1") in "ussers", as the credit
// form lists them.
inline std::shared_ptr<AllUser> storeClient(const QString &uid, const QString &nom)
{
    return addBlank<AllUser>(Boxes::getUsers(), [&](AllUser &u) {
        u.uid = uid;
        u.nom = nom;
        u.avatar = QStringLiteral("default.png");
        u.telephone = QStringLiteral("771234567");
        u.role = QStringLiteral("1");
        u.actif = QStringLiteral("1");
    });
}

// A product of the catalogue in "produits", as the sales screens list it.
inline std::shared_ptr<AllProduct> storeTillProduct(const QString &pid, const QString &nom, const QString &prix,
                                                    const QString &quant)
{
    return addBlank<AllProduct>(Boxes::getProducts(), [&](AllProduct &p) {
        p.pid = pid;
        p.nom = nom;
        p.prix = prix;
        p.quant = quant;
        p.tpd = QStringLiteral("Produit");
        p.image = QStringLiteral("default.png");
    });
}

// A register opened by `auteur` at `datec` and not yet closed (etat "0").
inline std::shared_ptr<AllCaisse> storeOpenRegister(const QString &cid, const QString &auteur, const QString &datec)
{
    return addBlank<AllCaisse>(Boxes::getCaisses(), [&](AllCaisse &c) {
        c.cid = cid;
        c.auteur = auteur;
        c.datec = datec;
        c.etat = QStringLiteral("0");
    });
}
