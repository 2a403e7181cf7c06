#pragma once

#include "models/cartrow.h"
#include "platform/net/changerequest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AllVente;

// The local half of recording a sale, shared by every screen that records
// one (shop and restaurant screens, credit form, table checkout): the sale
// record, the stock decrements and one line per cart row are all written in
// one step (store()), before anything is sent, so a program closed during a
// slow request never leaves a sale without its lines or its stock change.
// prepare() makes the sale as it will be stored, with the box key it will
// get, so that request() builds the "?e=createVente" change that
// ChangeSender notes before store() runs, then sends or queues.
class SaleWriter
{
public:
    // What the writer screen knows of the sale.
    struct Draft {
        QString upid;   // the writer's id: the sale's vid, every line's id, the change's upid
        QDateTime date; // when the payment was validated
        qint64 montant = 0;
        QList<CartRow> items;
        std::optional<QString> recu; // as typed; blanks are removed, none records "0"
        QString type = QStringLiteral("1");
        QString client = QStringLiteral("");
        QString mode = QStringLiteral("");
        QString cpar = QStringLiteral("");
        QString mtc = QStringLiteral("");
        QString tva = QStringLiteral("0");
    };

    struct Written {
        std::shared_ptr<AllVente> vente; // the sale; once stored, as the box keeps it
        qint64 key = -1;                 // its box key
        QList<CartRow> items;            // the cart rows, each with the sale's vid
    };

    SaleWriter() = delete;

    // The sale of `draft` (author `uid`) as store() writes it, and the key
    // "allsventttes" gives it next; nothing is written.
    static Written prepare(const Draft &draft, const QString &uid);
    // Adds the sale to "allsventttes", lowers each row's product by its
    // quantity (no lower bound; a row whose product left "prodcts" changes
    // no stock) and adds one AllItem per row. Nothing when the sale itself
    // could not be stored (false). A refused write is told to the cashier
    // by the store (BoxStore::writeFailed) unless `error` takes the sale's
    // message; the lines and stock writes go on regardless.
    static bool store(Written &sale, QString *error = nullptr);

    // The change's record map: vid, date, montant, type, client, recu,
    // motif, mode, tva, auteur, cpar, mtc, items.
    static RecordMap recordMap(const AllVente &vente, const QList<CartRow> &items);
    // The "?e=createVente" request with its form fields in the service's
    // order (token, shopid, device, vid, montant, typev, client, recu,
    // motif, mode, tva, cpar, mtc, vente), the change queued under the
    // sale's box key (`key`) when it cannot be delivered.
    static ChangeRequest request(const Written &sale, const Session &session);
    // The received-amount text a sale stores: digits only, "0" for none.
    static QString recuText(const std::optional<QString> &recu);
};
