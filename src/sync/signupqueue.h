#pragma once

#include "platform/net/httpresponse.h"
#include "platform/net/session.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What the sign-ups of this computer left, sorted by person at the moment
// one person's shop is about to become current here: the code check
// attaching the user's shop, and the shop creation at the onboarding.
//
// While no shop is current, "teamse" and "updatess" hold only what sign-ups
// left: each one's manager account and its queued "team" change. A sign-up
// given up half-way (the program quit on the shop creation) leaves them for
// whoever signs up next, and one cut short after the service took its shop
// leaves the owner's account unsent. So, in this order:
// 1. changes cut short on their way are queued first (Outbox), so that none
//    turns up unsorted once the sorting is done;
// 2. what another person left goes, and the store is synced, before anything
//    is sent: their queued changes, then their accounts;
// 3. what is left in the queue is this person's, from every sign-up of
//    theirs: it goes up under the shop's id (QueueUpload, which takes
//    exactly what it sent off the queue on a 200). Not taken, it stays
//    queued for the shop's next synchronisation;
// 4. at the code check, her accounts (her "team" changes) are held back:
//    rights come from the shop, and the shop the service named may be one
//    whose manager made her a member, which only its download tells. Once
//    its batches are applied, before the shop becomes current (the
//    download's beforePreferences), keepOut() looks: where the shop holds
//    an account of hers, by uid or by phone (blanks ignored), her held
//    changes leave the queue and her accounts that were here before the
//    download leave "teamse": nothing of hers is added or sent. Then
//    carry() sends what is left of them.
// A cut anywhere leaves this person's changes queued or at the service, and
// the next road sorts again what it finds.
//
// A queued change is a person's when its record names their `uid` (a "team"
// or "user" change does). One whose record names none is theirs when its
// author is a token of theirs: the session's, or one that signed a change
// naming their uid. Anything else was left by someone else.
//
// It holds SessionWork until `done`, so no session change runs meanwhile.
//
//     SignUpQueue::run(SignUpQueue::Road::CodeCheck, shopid, upid, session, this,
//                      [this](const SignUpQueue::Result &r) { if (r.refused) ... else download(r.accounts); });
//     ... the download, with keepOut(session, telephone, r.accounts, &error) before its preferences ...
//     SignUpQueue::carry(shopid, upid, session, this, [this](const auto &r) { ... });
class SignUpQueue
{
public:
    enum class Road { CodeCheck, ShopCreation };

    struct Result {
        bool ok = false;      // this person's changes were taken, or none waited
        bool refused = false; // the sorting could not be made durable: nothing was sent
        int sent = 0;         // this person's changes sent
        int dropped = 0;      // queued changes and accounts another person (or, at carry, the shop) ruled out
        QString error;        // why it was refused
        HttpResponse response;
        QStringList accounts; // code check: the `tid`s of this person's accounts here before the download
    };
    using Done = std::function<void(const Result &)>;

    SignUpQueue() = delete;

    // `session` is this person's (token, uid, device); the changes go up
    // under `shopid` with `upid` as the upload's writer id. `done` runs
    // once, later on the event loop, unless `context` (when given) died
    // first; the work runs to its end even then.
    static void run(Road road, const QString &shopid, const QString &upid, const Session &session, QObject *context,
                    Done done);
    // Step 4, with the shop's data in the boxes: `telephone` is the
    // person's phone, `accounts` what run() found of hers. The number of
    // records removed (0: the shop holds none of hers), or -1 (with `error`)
    // when the disk refused.
    static int keepOut(const Session &session, const QString &telephone, const QStringList &accounts,
                       QString *error);
    // Then her held accounts that are left go up under `shopid`.
    static void carry(const QString &shopid, const QString &upid, const Session &session, QObject *context,
                      Done done);
};
