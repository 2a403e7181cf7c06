/*
 * Turns a ChangeRequest into its wire envelope and into the queue records it would become, and
 * sends it. send() first notes the change in the Outbox, then posts it or queues it, depending on
 * `sending` and the connectivity answer. An acknowledged answer settles the note and may store an
 * AllIndate; any other answer, or being offline, adds the queue records and settles the note.
 * Every path ends in `finish`, which reports on the event loop and then releases the SessionWork
 * hold taken at the start.
 */
#include "platform/net/changesender.h"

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

// A short reason for the log line, one wording per failure kind; the last return only serves a
// failure value outside these four.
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
    }
    return QString();
}

// Box::add gives a negative number when it refuses; its message reaches `error` only when the
// caller passed one.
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

// One object per change, all sharing the request's upid. `data` is a one-element array holding the
// record's JSON, and `auteur` is resolved through the session for each change, so two changes give
// two objects with the same upid.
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

// The queue table is `queueTable` when set: a change with table X and queueTable "createStock" is
// queued as "createStock", and with an empty queueTable it is queued as X.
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

// Stops at the first refusal, so the changes after it are not added. A BoxError thrown while
// opening the box or adding is turned into false and its message.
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

// A status that is not OK, a body that is not JSON, or JSON that is not an object gives a null
// QString; send() queues the change whenever the result is null.
QString ChangeSender::acknowledgedUpid(const HttpResponse &response)
{
    if (!response.isOk()) {
        return QString();
    }
    const std::optional<Json> answer = JsonText::read(response.body);
    if (!answer || !answer->is_object()) {
        return QString();
    }
    return JsonText::stringAt(*answer, u"upid"_s);
}

// The hold is released only after `then` returns, so a send() made inside `then` takes its own
// hold first and the session is held without a gap.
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

void ChangeSender::send(ChangeRequest request, QObject *context, Done done)
{
    // The session is fixed here and captured by every later step, so a later change to the
    // preferences does not reach this change.
    const Session session = request.session ? *request.session : Session::read();
    // One shared, read-only copy serves every lambda below, however long the request takes.
    auto shared = std::make_shared<const ChangeRequest>(std::move(request));
    // Until `done` has run: a change of session waits for this change.
    auto hold = std::make_shared<SessionWork::Hold>(SessionWork::instance().hold(shared->operation));
    // Compared with the current generation in `finish` to fill in `sessionChanged`.
    const quint64 generation = SessionWork::instance().generation();
    // The note that this change is on its way (0: none).
    auto noted = std::make_shared<quint64>(0);

    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Always answered later on the event loop, never from inside send().
    auto finish = [hasContext, guard, hold, generation, done = std::move(done)](const ChangeOutcome &outcome) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [hasContext, guard, hold, generation, done, outcome] {
                if (done && (!hasContext || guard)) {
                    ChangeOutcome told = outcome;
                    told.sessionChanged = !SessionWork::instance().isCurrent(generation);
                    done(told);
                }
                hold->release();
            },
            Qt::QueuedConnection);
    };

    // Takes the outcome by value, so a failed post arrives here with `sent` and `response` already
    // filled in.
    auto queueNow = [shared, session, noted, finish](ChangeOutcome outcome) {
        QString error;
        if (queue(*shared, session, &error)) {
            outcome.result = ChangeOutcome::Result::Queued;
            // On disk before its note goes.
            BoxStore::instance()->syncNow();
            if (!Outbox::settle(*noted, &error)) {
                qWarning().noquote() << shared->operation << "queued change still noted as on its way:" << error;
            }
        } else {
            // Still noted: the next start queues it.
            outcome.result = ChangeOutcome::Result::NotStored;
            outcome.error = error;
            qWarning().noquote() << shared->operation << "change could not be queued:" << error;
        }
        finish(outcome);
    };

    // The fields are copied so that `data` can be appended last without touching the shared
    // request; `dataText`, when set, replaces the envelope.
    auto post = [shared, session, noted, finish, queueNow] {
        HttpClient::Fields fields = shared->fields;
        fields.append({u"data"_s, QString::fromUtf8(shared->dataText ? *shared->dataText
                                                                     : envelopeText(*shared, session))});
        // No context is given, so the answer is handled even after the screen has gone; only
        // `done` depends on the screen.
        HttpClient::instance().postMultipart(
            ServiceEndpoint::url(shared->operation), fields, {}, nullptr,
            [shared, session, noted, finish, queueNow](const HttpResponse &response) {
                ChangeOutcome outcome;
                outcome.sent = true;
                outcome.response = response;
                if (shared->printAnswer) {
                    AnswerLog::print(shared->operation, response, session.token);
                }
                const QString serviceUpid = acknowledgedUpid(response);
                // No acknowledgement, whether from a non-200 status, no answer, or an answer
                // without a text upid, means the change is queued. The outcome still records that
                // it was sent and what came back.
                if (serviceUpid.isNull()) {
                    qInfo().noquote() << shared->operation + u": not acknowledged ("_s + describe(response)
                                             + u"), change queued"_s;
                    queueNow(outcome);
                    return;
                }
                outcome.serviceUpid = serviceUpid;
                outcome.result = ChangeOutcome::Result::Delivered;
                // The service has it: its note goes before the acknowledgement
                // is stored, so a change is never both acknowledged and queued.
                if (QString error; !Outbox::settle(*noted, &error)) {
                    qWarning().noquote() << shared->operation << "delivered change still noted as on its way:"
                                         << error;
                }
                if (shared->storeAck) {
                    auto ack = std::make_shared<AllIndate>();
                    ack->upid = serviceUpid;
                    ack->inid = shared->upid;
                    try {
                        if (addRecord(Boxes::getIndates(), std::move(ack), &outcome.error)) {
                            outcome.result = ChangeOutcome::Result::Acknowledged;
                        }
                    } catch (const BoxError &e) {
                        outcome.error = e.message();
                    }
                    // The result stays Delivered when the acknowledgement could not be stored.
                    if (outcome.result != ChangeOutcome::Result::Acknowledged) {
                        // The service has the change; only the local note of it is missing.
                        qWarning().noquote() << shared->operation << "acknowledgement not stored:" << outcome.error;
                    }
                }
                finish(outcome);
            },
            {}, HttpClient::Limit::Deadline);
    };

    // Noted before anything can be posted, the connectivity check included:
    // from here a cut leaves the change queued at the next start.
    if (shared->sending != ChangeRequest::Sending::Never && !(shared->online && !*shared->online)) {
        // Only reached when a post may follow: Never, and a known offline answer, queue at once
        // and are not noted.
        QString error;
        *noted = Outbox::note(queuedChanges(*shared, session), &error);
        // Zero means no note was written.
        if (*noted == 0) {
            // Sent all the same: its record is stored, and a send that
            // fails queues it; only a cut before the answer could lose it.
            qWarning().noquote() << shared->operation << "change not noted as on its way:" << error;
        }
    }

    // Every branch ends in post() or queueNow(), each of which calls `finish`.
    switch (shared->sending) {
    case ChangeRequest::Sending::Never:
        queueNow(ChangeOutcome());
        return;
    case ChangeRequest::Sending::Always:
        post();
        return;
    case ChangeRequest::Sending::WhenOnline:
        if (shared->online) {
            *shared->online ? post() : queueNow(ChangeOutcome());
            return;
        }
        // A null context makes the answer arrive even if the screen has closed; the hold taken
        // above keeps the session until it does.
        Connectivity::instance().check(nullptr, [post, queueNow](bool reachable) {
            reachable ? post() : queueNow(ChangeOutcome());
        });
        return;
    }
}
