/*
 * Builds the upload list from the queued changes and posts it in one multipart request, then takes
 * the sent changes off the queue only when the service's answer is accepted. entries() walks the
 * updates box once, collecting the entries and their box keys in the same order. run() takes a
 * SessionWork hold before reading the queue and posts the list. Every path ends in finish, which
 * releases the hold and then calls done if its context still lives. The keys read before the post
 * decide what is removed afterwards, so a change queued while the request was out stays.
 */
#include "sync/queueupload.h"

#include "models/allupdate.h"
#include "models/boxes.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/sessionwork.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// The same box key goes into the entry's "key" field and into keys, so run() can later remove
// exactly the changes that were sent.
Json QueueUpload::entries(QList<qint64> *keys, const Filter &only)
{
    Json list = Json::array();
    Boxes::getUpdates()->forEachValue([&](const BoxValue &value) {
        auto update = value.as<AllUpdate>();
        // A value that is not an AllUpdate is skipped silently, as is one the filter rejects; an
        // empty filter takes every change.
        if (!update || (only && !only(*update))) {
            return;
        }
        Json entry = Json::object();
        entry["upid"] = JsonText::key(update->upid);
        entry["auteur"] = JsonText::key(update->auteur);
        entry["table"] = JsonText::key(update->table);
        entry["action"] = JsonText::key(update->action);
        // A change without data is sent with an empty array rather than a null.
        entry["data"] = update->data ? JsonText::fromBox(BoxValue(*update->data)) : Json::array();
        entry["key"] = update->boxKey();
        list.push_back(std::move(entry));
        if (keys) {
            keys->append(update->boxKey());
        }
    });
    return list;
}

void QueueUpload::run(const QString &shopid, const QString &upid, const Session &session, QObject *context,
                      Done done, const Filter &only)
{
    // Needed beside the QPointer, which reads null both when no context was given and when the
    // given one was destroyed.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Held until the answer is in and the queue shortened: a session change waits for it.
    auto hold = std::make_shared<SessionWork::Hold>(SessionWork::instance().hold(u"upload"_s));
    // The hold is released even when done is skipped for a dead context, so a waiting session
    // change is not left blocked.
    auto finish = [hasContext, guard, done, hold](const Result &result) {
        hold->release();
        if (done && (!hasContext || guard)) {
            done(result);
        }
    };

    QList<qint64> keys;
    Json list;
    try {
        list = entries(&keys, only);
    } catch (const BoxError &e) {
        qWarning().noquote() << "updates:" << e.message();
        // A read error ends with a default Result: ok false, sent 0. The call is deferred so done
        // never runs inside run() itself.
        QTimer::singleShot(0, QCoreApplication::instance(), [finish] { finish(Result()); });
        return;
    }
    // An empty queue (or none passing the filter) sends nothing and ends ok with sent 0, again on
    // a later turn.
    if (keys.isEmpty()) {
        Result result;
        result.ok = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [finish, result] { finish(result); });
        return;
    }

    const HttpClient::Fields fields = {{u"token"_s, session.token},
                                       {u"shopid"_s, shopid},
                                       {u"upid"_s, upid},
                                       {u"data"_s, JsonText::writeString(list)},
                                       {u"device"_s, session.device}};
    // A switch or a logout may wait for it: an answer that only trickles ends it.
    HttpClient::instance().postMultipart(
        ServiceEndpoint::url(u"updates"_s), fields, {}, nullptr, [keys, finish](const HttpResponse &response) {
            Result result;
            result.response = response;
            result.sent = int(keys.size());
            // A 200 holding a web page did not come from the service: the
            // changes may never have reached it, and emptied here they would be lost.
            if (!response.isServiceOk()) {
                const QString why = !response.errorText.isEmpty() ? u", "_s + response.errorText
                                    : response.isOk()                ? u", not the service's answer"_s
                                                                     : QString();
                qInfo().noquote() << u"updates: not taken (status %1%2); the queue is kept"_s.arg(response.status).arg(why);
                finish(result);
                return;
            }
            result.ok = true;
            try {
                Box *queue = Boxes::getUpdates();
                const auto now = queue->toMap();
                // True when the queue holds exactly the sent keys: same size, and every key is a
                // uint32 found in keys. Example: sent {3,4,5} and queue {3,4,5} gives one clear;
                // queue {3,4,5,6}, with 6 queued meanwhile, removes 3, 4 and 5 one by one and
                // keeps 6.
                const bool onlySent = qsizetype(now.size()) == keys.size()
                    && std::all_of(now.begin(), now.end(), [&keys](const auto &entry) {
                           const auto *key = std::get_if<std::uint32_t>(&entry.first);
                           return key && keys.contains(qint64(*key));
                       });
                QString error;
                if (onlySent) {
                    result.ok = queue->clear(&error) >= 0;
                } else {
                    for (const qint64 key : keys) {
                        // The first refused remove stops the loop; the removes before it stay
                        // done, and error holds the disk's message.
                        if (!queue->remove(BoxKey(std::uint32_t(key)), &error)) {
                            result.ok = false;
                            break;
                        }
                    }
                }
                if (!result.ok) {
                    // Nothing may follow as if they were gone: a download, a switch to another shop.
                    qWarning().noquote() << "updates: taken, but the disk kept them in the queue:" << error;
                    result.diskError = error;
                }
            } catch (const BoxError &e) {
                qWarning().noquote() << "updates: the sent changes could not be taken off the queue:" << e.message();
            }
            finish(result);
        },
        {}, HttpClient::Limit::Stall);
}
