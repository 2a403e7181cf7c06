#include "vente/caisserecorder.h"

#include "models/allcaisse.h"
#include "models/allvalidcaisse.h"
#include "models/boxes.h"
#include "platform/net/changesender.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Adds `record` to `box` and gives back the stored record with its box key;
// null when the store refuses it (the store tells the user itself).
template <typename T> std::shared_ptr<T> store(Box *(*boxOf)(), const std::shared_ptr<T> &record, const char *what)
{
    try {
        Box *box = boxOf();
        const qint64 key = box->add(BoxValue(BoxValue::Record(record)));
        if (key >= 0) {
            return box->get(BoxKey(std::uint32_t(key))).as<T>();
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << what << "not stored:" << e.message();
    }
    return nullptr;
}

template <typename T>
void recordIn(CaisseRecorder *recorder, Box *(*boxOf)(), std::shared_ptr<T> record, QObject *screen,
              CaisseRecorder::Done<T> done, ChangeRequest (*requestOf)(const T &, const Session &), const char *what)
{
    const Session session = Session::read();
    const bool hasScreen = screen != nullptr;
    QPointer<QObject> guard(screen);
    auto finish = [hasScreen, guard, done](const std::shared_ptr<T> &stored, const ChangeOutcome &outcome) {
        if (done && (!hasScreen || guard)) {
            done(stored, outcome);
        }
    };
    ChangeSender::whenOnlineKnown(recorder, [recorder, boxOf, record, session, finish, requestOf, what](bool online) {
        record->auteur = session.uid;
        const std::shared_ptr<T> stored = store(boxOf, record, what);
        if (!stored) {
            finish(nullptr, ChangeOutcome{});
            return;
        }
        ChangeRequest request = requestOf(*stored, session);
        request.online = online;
        ChangeSender::send(std::move(request), recorder,
                           [stored, finish](const ChangeOutcome &outcome) { finish(stored, outcome); });
    });
}

} // namespace

CaisseRecorder::CaisseRecorder(QObject *parent)
    : QObject(parent)
{
    setObjectName(u"caisseRecorder"_s);
}

CaisseRecorder &CaisseRecorder::instance()
{
    static QPointer<CaisseRecorder> recorder;
    if (!recorder) {
        recorder = new CaisseRecorder(QCoreApplication::instance());
    }
    return *recorder;
}

void CaisseRecorder::recordCaisse(std::shared_ptr<AllCaisse> record, QObject *screen, Done<AllCaisse> done)
{
    recordIn<AllCaisse>(this, &Boxes::getCaisses, std::move(record), screen, std::move(done), &caisseRequest,
                        "register record");
}

void CaisseRecorder::recordValidation(std::shared_ptr<AllValidcaisse> record, QObject *screen,
                                      Done<AllValidcaisse> done)
{
    recordIn<AllValidcaisse>(this, &Boxes::getValidcaisses, std::move(record), screen, std::move(done),
                             &validationRequest, "register validation");
}

ChangeRequest CaisseRecorder::caisseRequest(const AllCaisse &stored, const Session &session)
{
    static const QStringList order{u"cid"_s,     u"datec"_s,       u"cash"_s, u"om"_s,     u"wave"_s,
                                   u"paypal"_s,  u"carte"_s,       u"etat"_s, u"auteur"_s, u"credit"_s,
                                   u"depense"_s, u"commentaire"_s, u"fond"_s, u"vcid"_s};
    ChangeRequest request(stored.cid, u"createCaisse"_s);
    request.session = session;
    request.printAnswer = true;
    request.fields = {{u"token"_s, session.token}, {u"shopid"_s, session.shopid}};
    for (const QString &name : order) {
        request.fields.append({name, stored.field(name)});
    }
    request.fields.append({u"device"_s, session.device});
    ChangeRequest::Change change(u"caisse"_s, u"create"_s, RecordMap::ofFields(stored, order),
                                 QString::number(stored.boxKey()));
    change.auteur = Session::Author::Uid;
    request.changes = {change};
    return request;
}

ChangeRequest CaisseRecorder::validationRequest(const AllValidcaisse &stored, const Session &session)
{
    ChangeRequest request(stored.vcid, u"createValidCaisse"_s);
    request.session = session;
    request.printAnswer = true;
    // The validator travels only inside `data`.
    request.fields = {{u"token"_s, session.token}, {u"shopid"_s, session.shopid}, {u"vcid"_s, stored.vcid},
                      {u"datevc"_s, stored.datevc},  {u"cid"_s, stored.cid},         {u"device"_s, session.device}};
    ChangeRequest::Change change(u"validcaisse"_s, u"create"_s,
                                 RecordMap::ofFields(stored, {u"vcid"_s, u"datevc"_s, u"auteur"_s, u"cid"_s}),
                                 QString::number(stored.boxKey()));
    change.auteur = Session::Author::Uid;
    request.changes = {change};
    return request;
}
