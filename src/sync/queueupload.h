#pragma once

#include "platform/net/httpresponse.h"
#include "platform/net/jsontext.h"
#include "platform/net/session.h"

#include <QObject>
#include <QString>

#include <functional>

class AllUpdate;

// The upload of the offline queue: every change waiting in "updatess", in
// queue order, in one multipart post "?e=updates" with the fields token,
// shopid, upid, data (the JSON list of entries {upid, auteur, table, action,
// data, key = the change's own box key}) and device. Only the service's 200
// (HttpResponse::isServiceOk: not a web page) shortens the queue, and by
// exactly the changes sent: one queued while the request was out stays for
// the next upload. Any other outcome leaves the queue as it was. A shortening the disk refuses ends the upload not ok, with the
// disk's error, since the queue still holds what was sent. No connectivity
// check is asked here: the caller decides.
//
// It holds SessionWork until its answer is in, so a logout, a shop switch
// or a new shop waits for it.
//
// The shop id is the caller's: the queue belongs to the shop that was
// current when its changes were made, so a shop switch uploads it under
// the shop being left before it switches.
//
//     QueueUpload::run(session.shopid, upid, session, this, [this](const QueueUpload::Result &r) {
//         if (r.ok) ... else ... // r.sent == 0: the queue was empty, nothing was sent
//     });
class QueueUpload
{
public:
    struct Result {
        bool ok = false; // the service's 200 and the queue shortened, or nothing to send
        int sent = 0;    // changes sent (and, when ok, taken off the queue)
        HttpResponse response;
        // Answered 200, but the disk refused to take the changes sent off
        // the queue: its message (and `ok` is false).
        QString diskError;
    };
    using Done = std::function<void(const Result &)>;

    QueueUpload() = delete;

    // Which queued changes go; none given: all of them.
    using Filter = std::function<bool(const AllUpdate &)>;

    // The upload entries of the queue as it stands, and their box keys.
    static Json entries(QList<qint64> *keys = nullptr, const Filter &only = {});

    // `done` runs once, later on the event loop, unless `context` (when
    // given) died first; the queue is shortened even then. With `only`, the
    // changes it takes go, and the others stay queued.
    static void run(const QString &shopid, const QString &upid, const Session &session, QObject *context, Done done,
                    const Filter &only = {});
};
