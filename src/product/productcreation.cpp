#include "product/productcreation.h"

#include "models/allproduct.h"
#include "models/boxes.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace ProductCreation {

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

ChangeRequest createRequest(const AllProduct &stored, const Session &session, bool online)
{
    RecordMap map;
    map.add(u"pid"_s, stored.pid)
        .add(u"ukey"_s, stored.boxKey())
        .add(u"upcean"_s, stored.upcean)
        .add(u"nom"_s, stored.nom)
        .add(u"prix"_s, stored.prix)
        .add(u"quant"_s, stored.quant)
        .add(u"tpd"_s, stored.tpd)
        .add(u"typec"_s, stored.typec)
        .add(u"image"_s, stored.image);

    ChangeRequest request(stored.pid, u"products&create=yes"_s);
    request.session = session;
    request.online = online;
    request.fields = {{u"pid"_s, stored.pid},        {u"upcean"_s, stored.upcean}, {u"nom"_s, stored.nom},
                      {u"prix"_s, stored.prix},      {u"quant"_s, stored.quant},   {u"image"_s, stored.image},
                      {u"token"_s, session.token},   {u"tpd"_s, stored.tpd},       {u"typec"_s, stored.typec},
                      {u"shopid"_s, session.shopid}, {u"device"_s, session.device}};
    request.changes = {ChangeRequest::Change(u"product"_s, u"create"_s, map, QString::number(stored.boxKey()))};
    return request;
}

} // namespace ProductCreation
