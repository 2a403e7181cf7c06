/*
 * Stores and sends the register's records through one generic path, recordIn. recordCaisse and
 * recordValidation instantiate it with their box getter, request builder and log label. The
 * recorder is a lazily created singleton parented to the application object, so the work outlives
 * the screen that asked. Control goes from reading the session, to ChangeSender::whenOnlineKnown,
 * to building a request around the next box key with a store step attached, to ChangeSender::send,
 * and finally to done if the screen still lives. caisseRequest and validationRequest are static
 * and build a request from only a record, key and session.
 */
#include "vente/caisserecorder.h"

#include "models/allcaisse.h"
#include "models/allvalidcaisse.h"
#include "models/boxes.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

template <typename T>
void recordIn(CaisseRecorder *recorder, Box *(*boxOf)(), std::shared_ptr<T> record, QObject *screen,
              CaisseRecorder::Done<T> done, ChangeRequest (*requestOf)(const T &, qint64, const Session &),
              const char *what)
{
    // Read once at call time and captured by value, so the record uses the session as it was when
    // recording was asked for.
    const Session session = Session::read();
    // A null screen means "no screen": done always runs. A screen that is later destroyed turns
    // the QPointer null, and done is skipped.
    const bool hasScreen = screen != nullptr;
    QPointer<QObject> guard(screen);
    auto finish = [hasScreen, guard, done](const std::shared_ptr<T> &stored, const ChangeOutcome &outcome) {
        if (done && (!hasScreen || guard)) {
            done(stored, outcome);
        }
    };
    ChangeSender::whenOnlineKnown(recorder, [recorder, boxOf, record, session, finish, requestOf, what](bool online) {
        // Set inside the callback, just before the request is built, so the request's fields and
        // record map both carry the author.
        record->auteur = session.uid;
        // Noted under the key the record is about to get, then stored.
        ChangeRequest request = requestOf(*record, Boxes::nextKey(boxOf), session);
        request.online = online;
        // Shared between the store step, which fills it, and the completion, which reads it. It
        // stays null when the store refuses the record.
        auto stored = std::make_shared<std::shared_ptr<T>>();
        request.store = [boxOf, record, stored, what] {
            *stored = ChangeSender::store(boxOf, record);
            if (!*stored) {
                qWarning().noquote() << what << "not stored";
            }
            // Tells the sender whether storing succeeded.
            return *stored != nullptr;
        };
        ChangeSender::send(std::move(request), recorder,
                           [stored, finish](const ChangeOutcome &outcome) { finish(*stored, outcome); });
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
    // The QPointer notices if the recorder was deleted, and a fresh one is made on the next call.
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

ChangeRequest CaisseRecorder::caisseRequest(const AllCaisse &stored, qint64 key, const Session &session)
{
    // One list fixes both the order of the form fields and the fields copied into the change's
    // record map.
    static const QStringList order{u"cid"_s,     u"datec"_s,       u"cash"_s, u"om"_s,     u"wave"_s,
                                   u"paypal"_s,  u"carte"_s,       u"etat"_s, u"auteur"_s, u"credit"_s,
                                   u"depense"_s, u"commentaire"_s, u"fond"_s, u"vcid"_s};
    ChangeRequest request(stored.cid, u"createCaisse"_s);
    request.session = session;
    request.printAnswer = true;
    // Token and shopid come first, then the record's fields in order, then device last.
    request.fields = {{u"token"_s, session.token}, {u"shopid"_s, session.shopid}};
    for (const QString &name : order) {
        request.fields.append({name, stored.field(name)});
    }
    request.fields.append({u"device"_s, session.device});
    // The box key travels as decimal text, e.g. 42 becomes "42".
    ChangeRequest::Change change(u"caisse"_s, u"create"_s, RecordMap::ofFields(stored, order), QString::number(key));
    change.auteur = Session::Author::Uid;
    request.changes = {change};
    return request;
}

ChangeRequest CaisseRecorder::validationRequest(const AllValidcaisse &stored, qint64 key, const Session &session)
{
    ChangeRequest request(stored.vcid, u"createValidCaisse"_s);
    request.session = session;
    request.printAnswer = true;
    // The validator travels only inside `data`.
    request.fields = {{u"token"_s, session.token},  {u"shopid"_s, session.shopid}, {u"vcid"_s, stored.vcid},
                      {u"datevc"_s, stored.datevc}, {u"cid"_s, stored.cid},        {u"device"_s, session.device}};
    // The change's map copies vcid, datevc, auteur and cid, while the form fields carry no auteur.
    ChangeRequest::Change change(u"validcaisse"_s, u"create"_s,
                                 RecordMap::ofFields(stored, {u"vcid"_s, u"datevc"_s, u"auteur"_s, u"cid"_s}),
                                 QString::number(key));
    change.auteur = Session::Author::Uid;
    request.changes = {change};
    return request;
}
