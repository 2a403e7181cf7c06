#pragma once

#include "platform/net/changerequest.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class AllUpdate;

// The send-or-queue step every writer takes after storing its record:
// online, one multipart post with the writer's fields then `data`; a 200
// answer holding a JSON object with a text "upid" is acknowledged. Anything
// else (offline, another status, no answer, an unreadable answer, no whole
// answer within the client's deadline of the post, however slowly it
// trickles: HttpClient::Limit::Deadline)
// queues the change in "updatess", so no change is ever lost between the
// local box and the service. A repeated upid is the same change to the
// service, so a change queued after a lost answer does no harm.
//
// Each change belongs to the session it was made in: from the writer's
// connectivity question (whenOnlineKnown) or the call to send() until its
// `done` has run, it holds SessionWork, so a logout, a shop switch or a new
// shop waits for it and the change lands in its own shop. Before its
// request is posted, the change is noted on disk (Outbox) as it would be
// queued, and the note goes once it is acknowledged or queued: a change cut
// short by the end of the program is queued at the next start.
//
//     const Session s = Session::read();
//     ChangeRequest request(upid, u"reglement"_s);
//     request.session = s;
//     request.fields = {{u"token"_s, s.token}, {u"shopid"_s, s.shopid}, ..., {u"device"_s, s.device}};
//     request.changes = {{u"reglement"_s, u"create"_s, map, QString::number(stored->boxKey())}};
//     ChangeSender::send(std::move(request), this, [this](const ChangeOutcome &) { busy = false; rebuild(); });
class ChangeSender
{
public:
    using Done = std::function<void(const ChangeOutcome &)>;

    ChangeSender() = delete;

    // The work runs to its end even when `context` dies (a screen closed
    // mid-request); only `done` is then skipped.
    static void send(ChangeRequest request, QObject *context, Done done = {});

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
    // The "upid" text of a delivered write's answer, or a null QString.
    static QString acknowledgedUpid(const HttpResponse &response);
};
