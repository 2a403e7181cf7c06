#pragma once

#include "platform/net/changerequest.h"

#include <QByteArray>
#include <QObject>

#include <functional>

// The send-or-queue step every writer takes after storing its record:
// online, one multipart post with the writer's fields then `data`; a 200
// answer holding a JSON object with a text "upid" is acknowledged. Anything
// else (offline, another status, no answer, time-out, an unreadable answer)
// queues the change in "updatess", so no change is ever lost between the
// local box and the service. A repeated upid is the same change to the
// service, so a change queued after a lost answer does no harm.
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

    // The change envelope: a list of one object per change, in order.
    static Json envelope(const ChangeRequest &request, const Session &session);
    static QByteArray envelopeText(const ChangeRequest &request, const Session &session);
    // Adds one AllUpdate per change to "updatess"; false (and `error`) when the store refuses.
    static bool queue(const ChangeRequest &request, const Session &session, QString *error = nullptr);
    // The "upid" text of a delivered write's answer, or a null QString.
    static QString acknowledgedUpid(const HttpResponse &response);
};
