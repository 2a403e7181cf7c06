/*
 * Turns a cart draft into a stored sale and the change request that reports it. prepare() builds
 * the AllVente, stamps each cart row with the sale's upid and predicts its key in "ventes".
 * store() then adds the sale, takes the key the box really gave, lowers each product's stock and
 * adds one AllItem per row. request() and recordMap() pack the stored sale and its rows. Calling
 * request() after store() makes it carry the real key.
 */
#include "models/salewriter.h"

#include "common/amount.h"
#include "models/allitem.h"
#include "models/allproduct.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A negative key and a thrown BoxError both give false; only the exception's message is copied
// into error here, when error is given.
bool add(Box *box, std::shared_ptr<Record> record, qint64 *key, QString *error)
{
    try {
        *key = box->add(BoxValue(BoxValue::Record(std::move(record))), error);
        return *key >= 0;
    } catch (const BoxError &e) {
        if (error) {
            *error = e.message();
        }
        return false;
    }
}

// Lowers the stock of the row's product; a product that left "prodcts"
// since the cart was filled has no stock to lower.
void lowerStock(const CartRow &row)
{
    // A key outside 0 to the 32-bit maximum cannot form a BoxKey, so such a row lowers nothing.
    if (row.key < 0 || row.key > qint64(std::numeric_limits<std::uint32_t>::max())) {
        return;
    }
    Box *products = Boxes::getProducts();
    const auto product = products->get(BoxKey(std::uint32_t(row.key))).as<AllProduct>();
    if (!product) {
        return;
    }
    // The stock text is read as an amount and the row's quantity taken off: "12" less 3 stores
    // "9".
    product->quant = QString::number(amountValue(product->quant) - row.quantity());
    products->save(product);
}

} // namespace

QString SaleWriter::recuText(const std::optional<QString> &recu)
{
    // A missing recu, or one that leaves no digits, is stored as "0".
    const QString digits = recu ? amountDigits(*recu) : QString();
    return digits.isEmpty() ? u"0"_s : digits;
}

SaleWriter::Written SaleWriter::prepare(const Draft &draft, const QString &uid)
{
    auto vente = std::make_shared<AllVente>();
    vente->vid = draft.upid;
    vente->date = RecordText::dateTimeText(draft.date);
    vente->montant = QString::number(draft.montant);
    // Null draft texts are stored as empty texts, and a null tva as "0".
    vente->client = draft.client.isNull() ? u""_s : draft.client;
    vente->type = draft.type;
    vente->recu = recuText(draft.recu);
    vente->auteur = uid.isNull() ? u""_s : uid;
    vente->mode = draft.mode.isNull() ? u""_s : draft.mode;
    vente->tva = draft.tva.isNull() ? u"0"_s : draft.tva;
    vente->cpar = draft.cpar.isNull() ? u""_s : draft.cpar;
    vente->mtc = draft.mtc.isNull() ? u""_s : draft.mtc;
    vente->motif = u""_s;

    Written written;
    written.vente = std::move(vente);
    // The key is only predicted here; store() compares it with the key the add really gives.
    written.key = Boxes::nextKey(&Boxes::getVentes);
    for (CartRow row : draft.items) {
        row.vid = draft.upid;
        written.items.append(std::move(row));
    }
    return written;
}

bool SaleWriter::store(Written &sale, QString *error)
{
    Box *ventes = Boxes::getVentes();
    qint64 key = -1;
    if (!add(ventes, sale.vente, &key, error)) {
        return false;
    }
    // A differing key is logged and adopted, so request() later sends the key the sale really has.
    if (key != sale.key) {
        qWarning().noquote() << "sale" << sale.vente->vid << "stored under key" << key << "not" << sale.key;
        sale.key = key;
    }
    // The lines take the sale kept from its own add: reading the box's last
    // value later could give a record another screen added meanwhile.
    if (auto stored = ventes->get(BoxKey(std::uint32_t(key))).as<AllVente>()) {
        sale.vente = std::move(stored);
    }

    Box *lines = Boxes::getItems();
    // The sale already counts as stored: a line that fails to add is passed over, and true is
    // still returned.
    for (const CartRow &row : sale.items) {
        // A refused write is reported to the cashier by the store itself.
        try {
            // A stock that cannot be lowered is only logged, and the line is written all the same.
            lowerStock(row);
        } catch (const BoxError &e) {
            qWarning().noquote() << "sale" << sale.vente->vid << "stock not lowered:" << e.message();
        }
        auto item = std::make_shared<AllItem>();
        // Both id and vid take the sale's vid, which is what lines are looked up by.
        item->id = sale.vente->vid;
        item->vid = sale.vente->vid;
        item->nom = row.nom;
        item->pid = QString::number(row.key);
        item->quant = row.qt;
        item->prix = row.prix;
        qint64 itemKey = -1;
        add(lines, item, &itemKey, nullptr);
    }
    return true;
}

RecordMap SaleWriter::recordMap(const AllVente &vente, const QList<CartRow> &items)
{
    return RecordMap()
        .add(u"vid"_s, vente.vid)
        .add(u"date"_s, vente.date)
        .add(u"montant"_s, vente.montant)
        .add(u"type"_s, vente.type)
        .add(u"client"_s, vente.client)
        .add(u"recu"_s, vente.recu)
        .add(u"motif"_s, vente.motif)
        .add(u"mode"_s, vente.mode)
        .add(u"tva"_s, vente.tva)
        .add(u"auteur"_s, vente.auteur)
        .add(u"cpar"_s, vente.cpar)
        .add(u"mtc"_s, vente.mtc)
        .add(u"items"_s, CartRow::listJson(items));
}

ChangeRequest SaleWriter::request(const Written &sale, const Session &session)
{
    const AllVente &vente = *sale.vente;
    // The request is named by the sale's vid; its fields carry the session and the sale's texts,
    // with the type under "typev" and the rows' list text under "vente".
    ChangeRequest request(vente.vid, u"createVente"_s);
    request.session = session;
    request.fields = {
        {u"token"_s, session.token},   {u"shopid"_s, session.shopid},
        {u"device"_s, session.device}, {u"vid"_s, vente.vid},
        {u"montant"_s, vente.montant}, {u"typev"_s, vente.type},
        {u"client"_s, vente.client},   {u"recu"_s, vente.recu},
        {u"motif"_s, vente.motif},     {u"mode"_s, vente.mode},
        {u"tva"_s, vente.tva},         {u"cpar"_s, vente.cpar},
        {u"mtc"_s, vente.mtc},         {u"vente"_s, QString::fromUtf8(CartRow::listText(sale.items))},
    };
    // One "vente" "create" change holds the sale's field map with its rows and its box key as
    // text.
    request.changes = {{u"vente"_s, u"create"_s, recordMap(vente, sale.items), QString::number(sale.key)}};
    return request;
}
