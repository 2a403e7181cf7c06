#include "sync/changesender.h"

#include "models/allindate.h"
#include "models/allupdate.h"
#include "models/boxes.h"
#include "platform/net/answerlog.h"
#include "platform/net/connectivity.h"
#include "platform/net/serviceendpoint.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "sync/outbox.h"
#include "sync/sessionwork.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString describe(const HttpResponse &response)
{
    switch (response.failure) {
    case HttpResponse::Failure::None:
        return u"status "_s + QString::number(response.status);
    case HttpResponse::Failure::Refused:
        return u"not sent: "_s + response.errorText;
    case HttpResponse::Failure::Transport:
        return u"no answer: "_s + response.errorText;
    case HttpResponse::Failure::TimedOut:
        return u"timed out"_s;
    case HttpResponse::Failure::Stopped:
        return u"stopped"_s;
    }
    return QString();
}

bool addRecord(Box *box, std::shared_ptr<Record> record, QString *error)
{
    QString message;
    if (box->add(BoxValue(BoxValue::Record(std::move(record))), &message) < 0) {
        if (error) {
            *error = message;
        }
        return false;
    }
    return true;
}

} // namespace

Json ChangeSender::envelope(const ChangeRequest &request, const Session &session)
{
    Json list = Json::array();
    for (const ChangeRequest::Change &change : request.changes) {
        Json data = Json::array();
        data.push_back(change.record.json());
        Json object = Json::object();
        object["upid"] = JsonText::key(request.upid);
        object["auteur"] = JsonText::key(session.auteur(change.auteur));
        object["table"] = JsonText::key(change.table);
        object["action"] = JsonText::key(change.action);
        object["data"] = std::move(data);
        object["key"] = change.key;
        list.push_back(std::move(object));
    }
    return list;
}

QByteArray ChangeSender::envelopeText(const ChangeRequest &request, const Session &session)
{
    return JsonText::write(envelope(request, session));
}

std::vector<std::shared_ptr<AllUpdate>> ChangeSender::queuedChanges(const ChangeRequest &request,
                                                                    const Session &session)
{
    std::vector<std::shared_ptr<AllUpdate>> out;
    for (const ChangeRequest::Change &change : request.changes) {
        auto update = std::make_shared<AllUpdate>();
        update->upid = request.upid;
        update->table = change.queueTable.isEmpty() ? change.table : change.queueTable;
        update->keyp = change.keyp;
        update->data = BoxValue::List{change.record.toBox()};
        update->auteur = session.auteur(change.auteur);
        update->action = change.action;
        out.push_back(std::move(update));
    }
    return out;
}

bool ChangeSender::queue(const ChangeRequest &request, const Session &session, QString *error)
{
    return queue(queuedChanges(request, session), error);
}

bool ChangeSender::queue(const std::vector<std::shared_ptr<AllUpdate>> &changes, QString *error)
{
    try {
        Box *box = Boxes::getUpdates();
        for (const auto &update : changes) {
            if (!addRecord(box, update, error)) {
                return false;
            }
        }
        return true;
    } catch (const BoxError &e) {
        if (error) {
            *error = e.message();
        }
        return false;
    }
}

QString ChangeSender::acknowledgedUpid(const HttpResponse &response)
{
    if (!response.isOk()) {
        return QString();
    }
    return JsonText::readStringAt(response.body, u"upid"_s);
}

void ChangeSender::whenOnlineKnown(QObject *context, std::function<void(bool online)> then)
{
    // Shared so that the check's copies of the handler hold it, and let go
    // when the check drops the handler unanswered (its context died).
    auto hold = std::make_shared<SessionWork::Hold>(SessionWork::instance().hold(u"change"_s));
    Connectivity::instance().check(context, [hold, then = std::move(then)](bool online) {
        then(online);
        hold->release();
    });
}

std::shared_ptr<BoxObject> ChangeSender::storeRecord(Box *(*boxOf)(), const std::shared_ptr<BoxObject> &record)
{
    try {
        Box *box = boxOf();
        const qint64 key = box->add(BoxValue(BoxValue::Record(record)));
        if (key >= 0) {
            return box->get(BoxKey(std::uint32_t(key))).as<BoxObject>();
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "record not stored:" << e.message();
    }
    return nullptr;
}

namespace {

// One change of a send: its request, the session it was made in, its note.
struct Flight {
    std::shared_ptr<const ChangeRequest> request;
    Session session;
    quint64 noted = 0; // 0: not noted, so never posted
};

// A send from its note to its last answer.
struct Group {
    std::vector<Flight> flights;
    QList<ChangeOutcome> outcomes;
    std::size_t stored = 0; // the first changes whose records are stored
    // Held until `done` has run: a change of session waits for the changes.
    SessionWork::Hold hold;
    quint64 generation = 0;
    bool hasContext = false;
    QPointer<QObject> context;
    ChangeSender::AllDone done;
};

// Answers the group's `done` later on the event loop, never from inside
// sendAll(), then lets the session go.
void finish(const std::shared_ptr<Group> &group)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [group] {
            if (group->done && (!group->hasContext || group->context)) {
                QList<ChangeOutcome> outcomes = group->outcomes;
                for (ChangeOutcome &told : outcomes) {
                    told.sessionChanged = !SessionWork::instance().isCurrent(group->generation);
                }
                group->done(outcomes);
            }
            group->hold.release();
        },
        Qt::QueuedConnection);
}

void settleNote(const Flight &flight, const char *what)
{
    if (flight.noted == 0) {
        return; // never noted: nothing to end
    }
    if (QString error; !Outbox::settle(flight.noted, &error)) {
        qWarning().noquote() << flight.request->operation << what << "change still noted as on its way:" << error;
    }
}

// Ends the change's note once the store is on disk. When the sync fails
// (the store has told the user), the note stays the change's durable copy
// until a later sync succeeds: the next change's end or the next
// synchronisation (Outbox::settleSynced).
void settleOnceSynced(const Flight &flight, const char *what, QString *error)
{
    Outbox::settleOnceSynced(flight.noted);
    if (!Outbox::settleSynced(error)) {
        // This change's end, or an earlier one's acknowledgement tried again.
        qWarning().noquote() << flight.request->operation << what
                             << "change: a note stays, the disk did not take all it was given:" << *error;
    }
}

// Queues the change; its note ends once the queue is on disk.
ChangeOutcome queueNow(const Flight &flight, ChangeOutcome outcome)
{
    const ChangeRequest &request = *flight.request;
    QString error;
    if (!ChangeSender::queue(request, flight.session, &error)) {
        // Still noted: the next start queues it.
        outcome.result = ChangeOutcome::Result::NotStored;
        outcome.error = error;
        qWarning().noquote() << request.operation << "change could not be queued:" << error;
        return outcome;
    }
    outcome.result = ChangeOutcome::Result::Queued;
    settleOnceSynced(flight, "queued", &error);
    return outcome;
}

// Adds the acknowledgement of the change `inid` the service took as `serviceUpid`.
bool storeAck(const QString &serviceUpid, const QString &inid, QString *error)
{
    auto ack = std::make_shared<AllIndate>();
    ack->upid = serviceUpid;
    ack->inid = inid;
    try {
        return addRecord(Boxes::getIndates(), std::move(ack), error);
    } catch (const BoxError &e) {
        *error = e.message();
        return false;
    }
}

ChangeOutcome delivered(const Flight &flight, ChangeOutcome outcome, const QString &serviceUpid)
{
    const ChangeRequest &request = *flight.request;
    outcome.serviceUpid = serviceUpid;
    outcome.result = ChangeOutcome::Result::Delivered;
    if (!request.storeAck) {
        settleNote(flight, "delivered");
        return outcome;
    }
    // The service has the change; the note keeps it until its
    // acknowledgement is on disk, and a start that finds it queues it
    // again, which the service takes as the same change.
    if (storeAck(serviceUpid, request.upid, &outcome.error)) {
        outcome.result = ChangeOutcome::Result::Acknowledged;
        settleOnceSynced(flight, "acknowledged", &outcome.error);
        return outcome;
    }
    qWarning().noquote() << request.operation << "acknowledgement not stored, change still noted:" << outcome.error;
    // Written again by the next sync of the run (another change's end, the
    // next synchronisation), which ends the note once it is on disk.
    Outbox::settleOnceStored(flight.noted, [serviceUpid, inid = request.upid](QString *error) {
        return storeAck(serviceUpid, inid, error);
    });
    return outcome;
}

void post(const Flight &flight, std::function<void(const ChangeOutcome &)> then)
{
    const ChangeRequest &request = *flight.request;
    HttpClient::Fields fields = request.fields;
    fields.append({u"data"_s,
                   QString::fromUtf8(request.dataText ? *request.dataText
                                                      : ChangeSender::envelopeText(request, flight.session))});
    HttpClient::instance().postMultipart(
        ServiceEndpoint::url(request.operation), fields, {}, nullptr,
        [flight, then = std::move(then)](const HttpResponse &response) {
            const ChangeRequest &request = *flight.request;
            ChangeOutcome outcome;
            outcome.sent = true;
            outcome.response = response;
            if (request.printAnswer) {
                AnswerLog::print(request.operation, response, flight.session.token);
            }
            const QString serviceUpid = ChangeSender::acknowledgedUpid(response);
            if (serviceUpid.isNull()) {
                qInfo().noquote() << request.operation + u": not acknowledged ("_s + describe(response)
                        + u"), change queued"_s;
                then(queueNow(flight, outcome));
                return;
            }
            then(delivered(flight, outcome, serviceUpid));
        },
        {}, HttpClient::Limit::Deadline);
}

// Posts or queues one stored change, as its request says.
void sendOne(const Flight &flight, std::function<void(const ChangeOutcome &)> then)
{
    const ChangeRequest &request = *flight.request;
    if (flight.noted == 0 || request.sending == ChangeRequest::Sending::Never) {
        then(queueNow(flight, ChangeOutcome()));
        return;
    }
    if (request.sending == ChangeRequest::Sending::Always || (request.online && *request.online)) {
        post(flight, std::move(then));
        return;
    }
    if (request.online) {
        then(queueNow(flight, ChangeOutcome()));
        return;
    }
    Connectivity::instance().check(nullptr, [flight, then = std::move(then)](bool reachable) {
        reachable ? post(flight, then) : then(queueNow(flight, ChangeOutcome()));
    });
}

// Sends the group's stored changes from `index` on, one after the other.
void sendFrom(const std::shared_ptr<Group> &group, std::size_t index)
{
    if (index >= group->stored) {
        finish(group);
        return;
    }
    sendOne(group->flights[index], [group, index](const ChangeOutcome &outcome) {
        group->outcomes[qsizetype(index)] = outcome;
        group->outcomes[qsizetype(index)].stored = true;
        sendFrom(group, index + 1);
    });
}

} // namespace

void ChangeSender::send(ChangeRequest request, QObject *context, Done done)
{
    QList<ChangeRequest> requests;
    requests.append(std::move(request));
    sendAll(std::move(requests), context, [done = std::move(done)](const QList<ChangeOutcome> &outcomes) {
        if (done) {
            done(outcomes.front());
        }
    });
}

void ChangeSender::sendAll(QList<ChangeRequest> requests, QObject *context, AllDone done)
{
    auto group = std::make_shared<Group>();
    group->hold = SessionWork::instance().hold(requests.isEmpty() ? u"change"_s : requests.front().operation);
    group->generation = SessionWork::instance().generation();
    group->hasContext = context != nullptr;
    group->context = context;
    group->done = std::move(done);

    // Each change noted before any record is stored: from here a cut
    // leaves it noted, and the next start queues it.
    for (ChangeRequest &request : requests) {
        Flight flight;
        flight.session = request.session ? *request.session : Session::read();
        flight.request = std::make_shared<const ChangeRequest>(std::move(request));
        QString error;
        flight.noted = Outbox::note(queuedChanges(*flight.request, flight.session), &error);
        if (flight.noted == 0) {
            qWarning().noquote() << flight.request->operation
                                 << "change not noted as on its way, it is queued:" << error;
        }
        group->flights.push_back(std::move(flight));
        group->outcomes.append(ChangeOutcome());
    }

    // Then the records, in order; a refusal ends that change and the later ones.
    for (const Flight &flight : group->flights) {
        bool stored = true;
        try {
            stored = !flight.request->store || flight.request->store();
        } catch (const BoxError &e) {
            qWarning().noquote() << flight.request->operation << "records not stored:" << e.message();
            stored = false;
        }
        if (!stored) {
            break;
        }
        ++group->stored;
    }
    for (std::size_t j = group->stored; j < group->flights.size(); ++j) {
        qWarning().noquote() << group->flights[j].request->operation << "change not stored: nothing sent";
        settleNote(group->flights[j], "unstored");
        group->outcomes[qsizetype(j)].error = u"not stored"_s;
    }
    sendFrom(group, 0);
}
