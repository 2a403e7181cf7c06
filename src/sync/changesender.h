#pragma once

#include "platform/net/changerequest.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class AllUpdate;
class Box;
class BoxObject;

// The send-or-queue step every writer takes for its records: the change is
// noted on disk (Outbox) as it would be queued, then the writer's records
// are stored (ChangeRequest::store), then, online, one multipart post with
// the writer's fields then `data`; a 200 answer holding a JSON object with a
// text "upid" is acknowledged. Anything else (offline, another status, no
// answer, an unreadable answer, no whole answer within the client's
// deadline of the post, however slowly it trickles:
// HttpClient::Limit::Deadline) queues the change in "updatess", so no
// change is ever lost between the local box and the service. A repeated
// upid is the same change to the service, so a change queued after a lost
// answer does no harm.
//
// The note goes only once the change is durable elsewhere: its
// acknowledgement stored, or the queue holding it and synced. An
// acknowledgement the disk refused is written again by the next sync of the
// run (Outbox::settleOnceStored). A change cut short anywhere after its
// note (the program killed, the power gone) is queued at the next start. A
// change that cannot be noted (the note cannot be read or written) is
// stored and queued, never sent: only a noted change may be on its way.
//
// Each change belongs to the session it was made in: from the writer's
// connectivity question (whenOnlineKnown) or the call to send() until its
// `done` has run, it holds SessionWork, so a logout, a shop switch or a new
// shop waits for it and the change lands in its own shop.
//
//     const Session s = Session::read();
//     const qint64 key = Boxes::nextKey(&Boxes::getReglements); // the key the record will get
//     ChangeRequest request(upid, u"reglement"_s);
//     request.session = s;
//     request.fields = {{u"token"_s, s.token}, {u"shopid"_s, s.shopid}, ..., {u"device"_s, s.device}};
//     request.changes = {{u"reglement"_s, u"create"_s, map, QString::number(key)}};
//     request.store = [record] { return ChangeSender::store(&Boxes::getReglements, record) != nullptr; };
//     ChangeSender::send(std::move(request), this, [this](const ChangeOutcome &) { busy = false; rebuild(); });
class ChangeSender
{
public:
    using Done = std::function<void(const ChangeOutcome &)>;
    using AllDone = std::function<void(const QList<ChangeOutcome> &)>;

    ChangeSender() = delete;

    // The work runs to its end even when `context` dies (a screen closed
    // mid-request); only `done` is then skipped.
    static void send(ChangeRequest request, QObject *context, Done done = {});
    // Several changes of one action (a sale with the customer it creates):
    // every change is noted first, then their records are stored in order,
    // then they are posted (or queued) one after the other. When one's
    // store refuses, it and the changes after it end as NotStored, unposted;
    // those before it go on. `done` gets one outcome per request, in order.
    static void sendAll(QList<ChangeRequest> requests, QObject *context, AllDone done = {});

    // The connectivity question a writer asks before it stores its record,
    // with the session held until `then` has returned (a send() it makes
    // holds it on). `then` runs once, later, unless `context` died first.
    static void whenOnlineKnown(QObject *context, std::function<void(bool online)> then);

    // The change envelope: a list of one object per change, in order.
    static Json envelope(const ChangeRequest &request, const Session &session);
    static QByteArray envelopeText(const ChangeRequest &request, const Session &session);
    // The queued changes of `request`: one AllUpdate per change, in order.
    static std::vector<std::shared_ptr<AllUpdate>> queuedChanges(const ChangeRequest &request,
                                                                 const Session &session);
    // Adds one AllUpdate per change to "updatess"; false (and `error`) when the store refuses.
    static bool queue(const ChangeRequest &request, const Session &session, QString *error = nullptr);
    // Adds `changes` to "updatess", in order; false (and `error`) when the store refuses one.
    static bool queue(const std::vector<std::shared_ptr<AllUpdate>> &changes, QString *error = nullptr);
    // Adds `record` to the box `boxOf` gives and returns it as stored, with
    // its box key; null when the store refused it (the store tells the user).
    template <typename T> static std::shared_ptr<T> store(Box *(*boxOf)(), const std::shared_ptr<T> &record)
    {
        return std::static_pointer_cast<T>(storeRecord(boxOf, record));
    }
    // The "upid" text of a delivered write's answer, or a null QString.
    static QString acknowledgedUpid(const HttpResponse &response);

private:
    static std::shared_ptr<BoxObject> storeRecord(Box *(*boxOf)(), const std::shared_ptr<BoxObject> &record);
};
