#include "platform/net/changesender.h"

#include "models/allindate.h"
#include "models/allupdate.h"
#include "models/boxes.h"
#include "platform/net/answerlog.h"
#include "platform/net/connectivity.h"
#include "platform/net/serviceendpoint.h"
#include "store/box.h"
#include "store/boxerror.h"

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

bool ChangeSender::queue(const ChangeRequest &request, const Session &session, QString *error)
{
    try {
        Box *box = Boxes::getUpdates();
        for (const ChangeRequest::Change &change : request.changes) {
            auto update = std::make_shared<AllUpdate>();
            update->upid = request.upid;
            update->table = change.queueTable.isEmpty() ? change.table : change.queueTable;
            update->keyp = change.keyp;
            update->data = BoxValue::List{change.record.toBox()};
            update->auteur = session.auteur(change.auteur);
            update->action = change.action;
            if (!addRecord(box, std::move(update), error)) {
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
    const std::optional<Json> answer = JsonText::read(response.body);
    if (!answer || !answer->is_object()) {
        return QString();
    }
    return JsonText::stringAt(*answer, u"upid"_s);
}

void ChangeSender::send(ChangeRequest request, QObject *context, Done done)
{
    const Session session = request.session ? *request.session : Session::read();
    auto shared = std::make_shared<const ChangeRequest>(std::move(request));

    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Always answered later on the event loop, never from inside send().
    auto finish = [hasContext, guard, done = std::move(done)](const ChangeOutcome &outcome) {
        if (!done) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [hasContext, guard, done, outcome] {
                if (hasContext && !guard) {
                    return;
                }
                done(outcome);
            },
            Qt::QueuedConnection);
    };

    auto queueNow = [shared, session, finish](ChangeOutcome outcome) {
        QString error;
        if (queue(*shared, session, &error)) {
            outcome.result = ChangeOutcome::Result::Queued;
        } else {
            outcome.result = ChangeOutcome::Result::NotStored;
            outcome.error = error;
            qWarning().noquote() << shared->operation << "change could not be queued:" << error;
        }
        finish(outcome);
    };

    auto post = [shared, session, finish, queueNow] {
        HttpClient::Fields fields = shared->fields;
        fields.append({u"data"_s, QString::fromUtf8(shared->dataText ? *shared->dataText
                                                                     : envelopeText(*shared, session))});
        HttpClient::instance().postMultipart(
            ServiceEndpoint::url(shared->operation), fields, {}, nullptr,
            [shared, session, finish, queueNow](const HttpResponse &response) {
                ChangeOutcome outcome;
                outcome.sent = true;
                outcome.response = response;
                if (shared->printAnswer) {
                    AnswerLog::print(shared->operation, response, session.token);
                }
                const QString serviceUpid = acknowledgedUpid(response);
                if (serviceUpid.isNull()) {
                    qInfo().noquote() << shared->operation + u": not acknowledged ("_s + describe(response)
                                             + u"), change queued"_s;
                    queueNow(outcome);
                    return;
                }
                outcome.serviceUpid = serviceUpid;
                outcome.result = ChangeOutcome::Result::Delivered;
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
                    if (outcome.result != ChangeOutcome::Result::Acknowledged) {
                        // The service has the change; only the local note of it is missing.
                        qWarning().noquote() << shared->operation << "acknowledgement not stored:" << outcome.error;
                    }
                }
                finish(outcome);
            });
    };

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
        Connectivity::instance().check(nullptr, [post, queueNow](bool reachable) {
            reachable ? post() : queueNow(ChangeOutcome());
        });
        return;
    }
}
