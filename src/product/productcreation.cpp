/*
 * Builds the "create" ChangeRequest for a new catalogue entry, along with the step that stores it.
 * createRequest copies the record's values twice: into the form fields, sent with the session's
 * token, shop id and device, and into a RecordMap under the next product box key. The request's
 * store callback runs store, which adds the record to the products box and reads it back.
 */
#include "product/productcreation.h"

#include "models/allproduct.h"
#include "models/boxes.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace ProductCreation {

// A negative key from add counts as not stored and yields null without a log. A BoxError is logged
// under `what` and also yields null. On success the record returned is the one read back from the
// box under the key, not the argument.
std::shared_ptr<AllProduct> store(const std::shared_ptr<AllProduct> &record, const char *what)
{
    try {
        ::Box *box = Boxes::getProducts();
        const qint64 key = box->add(BoxValue(record));
        if (key >= 0) {
            return box->get(BoxKey(std::uint32_t(key))).as<AllProduct>();
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << what << "not stored:" << e.message();
    }
    return nullptr;
}

ChangeRequest createRequest(const std::shared_ptr<AllProduct> &record, const Session &session, bool online,
                            const char *what)
{
    const AllProduct &entry = *record;
    // This key goes into the map's "ukey" and into the change's id string, so both carry the same
    // number.
    const qint64 key = Boxes::nextKey(&Boxes::getProducts);
    RecordMap map;
    map.add(u"pid"_s, entry.pid)
        .add(u"ukey"_s, key)
        .add(u"upcean"_s, entry.upcean)
        .add(u"nom"_s, entry.nom)
        .add(u"prix"_s, entry.prix)
        .add(u"quant"_s, entry.quant)
        .add(u"tpd"_s, entry.tpd)
        .add(u"typec"_s, entry.typec)
        .add(u"image"_s, entry.image);

    ChangeRequest request(entry.pid, u"products&create=yes"_s);
    request.session = session;
    request.online = online;
    request.fields = {{u"pid"_s, entry.pid},         {u"upcean"_s, entry.upcean},  {u"nom"_s, entry.nom},
                      {u"prix"_s, entry.prix},       {u"quant"_s, entry.quant},    {u"image"_s, entry.image},
                      {u"token"_s, session.token},   {u"tpd"_s, entry.tpd},        {u"typec"_s, entry.typec},
                      {u"shopid"_s, session.shopid}, {u"device"_s, session.device}};
    request.changes = {ChangeRequest::Change(u"product"_s, u"create"_s, map, QString::number(key))};
    // The lambda holds its own copy of the shared pointer, keeping the record alive until the
    // request's store step runs. It reports only whether store gave back a record.
    request.store = [record, what] { return store(record, what) != nullptr; };
    return request;
}

} // namespace ProductCreation
