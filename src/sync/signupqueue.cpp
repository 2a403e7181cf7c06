/*
 * Sorts what sign-ups left in the change queue and in "teamse" by person, just before a shop
 * becomes current, then uploads this person's part. run() first queues what Outbox still holds. It
 * then removes and syncs other people's changes and accounts, notes her account tids at the code
 * check, and hands the rest to QueueUpload with a filter. keepOut() and carry() are the code
 * check's later steps around the download. run() and carry() each take a SessionWork hold inside
 * an Ending, and every path of theirs ends by calling that Ending once, which releases the hold.
 */
#include "sync/signupqueue.h"

#include "models/allteam.h"
#include "models/allupdate.h"
#include "models/boxes.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "sync/outbox.h"
#include "sync/queueupload.h"
#include "sync/sessionwork.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A text field of the change's record, or nothing when the record has none.
std::optional<QString> recordText(const AllUpdate &change, const QString &field)
{
    // Only the first element of the change's data is read, and only when it is a map. A change
    // with no data, empty data or a non-map first element names nothing.
    if (!change.data || change.data->empty() || !change.data->front().isMap()) {
        return std::nullopt;
    }
    const BoxValue value = change.data->front().toMap().value(field);
    // A field that is absent or not text is also nothing, so such a change falls back to its
    // author in belongsTo().
    if (!value.isText()) {
        return std::nullopt;
    }
    return value.toText();
}

// The tokens of the person of `session`: the session's own, and every one
// that signed a change naming the person's uid (an earlier sign-up's).
QSet<QString> tokensOf(const std::vector<std::shared_ptr<AllUpdate>> &queue, const Session &session)
{
    QSet<QString> tokens;
    if (!session.token.isEmpty()) {
        tokens.insert(session.token);
    }
    for (const auto &change : queue) {
        // A change whose record names the uid lends its author: a "team" create signed with token
        // A makes A hers, so that sign-up's unnamed changes count as hers too. The optional
        // compares false with the uid when the record names none.
        if (recordText(*change, u"uid"_s) == session.uid && !change->auteur.isEmpty()) {
            tokens.insert(change->auteur);
        }
    }
    return tokens;
}

bool belongsTo(const AllUpdate &change, const QString &uid, const QSet<QString> &tokens)
{
    // A named uid decides alone, even when the author is one of her tokens; only a record naming
    // no uid is judged by its author.
    if (const auto named = recordText(change, u"uid"_s)) {
        return *named == uid;
    }
    return tokens.contains(change.auteur);
}

BoxKey keyOf(const Record &record)
{
    return BoxKey(std::uint32_t(record.boxKey()));
}

// Removes what a person other than the session's left, then syncs. The
// number of records removed, or -1 (with `error`).
int dropOthers(const Session &session, QString *error)
{
    try {
        int dropped = 0;
        Box *queue = Boxes::getUpdates();
        const auto changes = queue->records<AllUpdate>();
        // Tokens are gathered from the whole queue before any removal, so removing a change cannot
        // hide a token that another change needs.
        const QSet<QString> tokens = tokensOf(changes, session);
        for (const auto &change : changes) {
            if (belongsTo(*change, session.uid, tokens)) {
                continue;
            }
            // A refused removal returns -1 at once and skips the sync below.
            if (!queue->remove(keyOf(*change), error)) {
                return -1;
            }
            ++dropped;
        }
        Box *teams = Boxes::getTeams();
        for (const auto &account : teams->records<AllTeam>()) {
            // Accounts are kept by uid alone: an account with an empty uid goes unless the
            // session's uid is empty too.
            if (account->uid == session.uid) {
                continue;
            }
            if (!teams->remove(keyOf(*account), error)) {
                return -1;
            }
            ++dropped;
        }
        // On disk before anything is sent: a cut must not bring them back
        // into a queue that a synchronisation of this shop would upload.
        if (dropped > 0 && !BoxStore::instance()->syncNow(error)) {
            return -1;
        }
        return dropped;
    } catch (const BoxError &e) {
        if (error) {
            *error = e.message();
        }
        return -1;
    }
}

// One of the person's accounts: a "team" change naming their uid.
bool isAccount(const AllUpdate &change, const QString &uid)
{
    // A "user" change, or a "team" change of another uid, is not one of hers.
    return change.table == u"team" && recordText(change, u"uid"_s) == uid;
}

// The `tid`s of the person's accounts in "teamse".
QStringList accountsOf(const QString &uid)
{
    QStringList tids;
    // Called before the download empties or fills anything, so these are the tids the sign-ups
    // left; keepOut() later removes only these.
    for (const auto &account : Boxes::getTeams()->records<AllTeam>()) {
        if (account->uid == uid) {
            tids.append(account->tid);
        }
    }
    return tids;
}

// Runs `done` (unless its context died) once, releasing the session's hold.
struct Ending {
    // Tells a null context (done always runs) from a context that died (done never runs), since
    // the QPointer is null in both cases.
    bool hasContext = false;
    QPointer<QObject> guard;
    SignUpQueue::Done done;
    // Shared by every copy of the Ending, so each call releases the one hold taken in endingOf().
    std::shared_ptr<SessionWork::Hold> hold;

    void operator()(const SignUpQueue::Result &result) const
    {
        // The hold is already released when `done` runs.
        hold->release();
        if (done && (!hasContext || guard)) {
            done(result);
        }
    }
    void later(const SignUpQueue::Result &result) const
    {
        // A zero timer on the application object: `done` runs on a later turn of the event loop,
        // never inside run(), and the context is checked only then.
        QTimer::singleShot(0, QCoreApplication::instance(), [self = *this, result] { self(result); });
    }
    void refuse(const QString &why) const
    {
        qWarning().noquote() << "sign-up: nothing sent, what waits could not be sorted:" << why;
        SignUpQueue::Result result;
        result.refused = true;
        result.error = why;
        later(result);
    }
};

Ending endingOf(QObject *context, SignUpQueue::Done done)
{
    // The hold is taken here, at the start of run() or carry(), and kept until the Ending is
    // called.
    return {context != nullptr, QPointer<QObject>(context), std::move(done),
            std::make_shared<SessionWork::Hold>(SessionWork::instance().hold(u"sign-up queue"_s))};
}

} // namespace

void SignUpQueue::run(Road road, const QString &shopid, const QString &upid, const Session &session, QObject *context,
                      Done done)
{
    const Ending finish = endingOf(context, std::move(done));
    QString why;
    Result result;
    try {
        // A change noted but not queued would escape the sorting.
        if (Outbox::pending() > 0 && (Outbox::recover(&why) < 0 || Outbox::pending() > 0)) {
            // Refused when recovery fails or still leaves changes unqueued; `why` may stay empty,
            // hence the fallback text.
            finish.refuse(why.isEmpty() ? u"changes on their way are not queued yet"_s : why);
            return;
        }
        // -1 means the disk refused or threw; 0 or more is the number of records removed and
        // synced.
        result.dropped = dropOthers(session, &why);
        if (result.dropped < 0) {
            finish.refuse(why);
            return;
        }
        if (road == Road::CodeCheck) {
            // Only the code check notes her accounts; the shop creation leaves `accounts` empty.
            result.accounts = accountsOf(session.uid);
        }
    } catch (const BoxError &e) {
        // A throw from Outbox or accountsOf() also ends refused, with nothing sent.
        finish.refuse(e.message());
        return;
    }
    if (result.dropped > 0) {
        qInfo().noquote() << u"sign-up: %1 record(s) another person left were removed"_s.arg(result.dropped);
    }

    Session own = session;
    own.shopid = shopid;
    QueueUpload::Filter only;
    if (road == Road::CodeCheck) {
        // Her accounts wait for the shop's data (carry).
        only = [uid = session.uid](const AllUpdate &change) { return !isAccount(change, uid); };
    }
    // No context is passed, so the upload always runs to its end; the caller's context is honoured
    // by the Ending.
    QueueUpload::run(
        shopid, upid, own, nullptr,
        [finish, result](const QueueUpload::Result &upload) mutable {
            // The sorting's counts (dropped, accounts) travel in the captured copy; the upload
            // adds ok, sent and the response.
            result.ok = upload.ok;
            result.sent = upload.sent;
            result.response = upload.response;
            finish(result);
        },
        only);
}

int SignUpQueue::keepOut(const Session &session, const QString &telephone, const QStringList &accounts,
                         QString *error)
{
    try {
        Box *teams = Boxes::getTeams();
        const auto all = teams->records<AllTeam>();
        // An account she held before the download; any other account of her uid or of her phone in
        // the box counts as the shop's.
        const auto here = [&](const AllTeam &account) {
            return account.uid == session.uid && accounts.contains(account.tid);
        };
        // Example: accounts = {t1}, and after the download "teamse" holds her t1 and an account of
        // uid X with her phone. t1 is `here`; X is not and matches the phone, so `held` is true.
        // With t1 alone, `held` is false and 0 comes back with nothing removed.
        const bool held = std::any_of(all.begin(), all.end(), [&](const auto &account) {
            return !here(*account)
                && ((!session.uid.isEmpty() && account->uid == session.uid)
                    || Boxes::samePhone(account->telephone, telephone));
        });
        if (!held) {
            return 0;
        }
        int dropped = 0;
        Box *queue = Boxes::getUpdates();
        // Her held "team" changes go first, then her earlier accounts; the account that matched is
        // never removed, as `here` leaves it out.
        for (const auto &change : queue->records<AllUpdate>()) {
            if (isAccount(*change, session.uid)) {
                if (!queue->remove(keyOf(*change), error)) {
                    return -1;
                }
                ++dropped;
            }
        }
        for (const auto &account : all) {
            if (here(*account)) {
                if (!teams->remove(keyOf(*account), error)) {
                    return -1;
                }
                ++dropped;
            }
        }
        // On disk before the shop is current: a cut must not bring them back.
        if (dropped > 0 && !BoxStore::instance()->syncNow(error)) {
            return -1;
        }
        if (dropped > 0) {
            qInfo().noquote() << u"sign-up: the shop holds an account of this person's; %1 record(s) of hers "
                                 u"made here were removed"_s.arg(dropped);
        }
        return dropped;
    } catch (const BoxError &e) {
        if (error) {
            *error = e.message();
        }
        return -1;
    }
}

void SignUpQueue::carry(const QString &shopid, const QString &upid, const Session &session, QObject *context,
                        Done done)
{
    const Ending finish = endingOf(context, std::move(done));
    Session own = session;
    own.shopid = shopid;
    // Sends only her "team" changes, the ones run() held back at the code check; no Outbox step
    // and no sorting happen here.
    QueueUpload::run(
        shopid, upid, own, nullptr,
        [finish](const QueueUpload::Result &upload) {
            // A fresh result: `dropped` stays 0 and `accounts` stays empty.
            Result result;
            result.ok = upload.ok;
            result.sent = upload.sent;
            result.response = upload.response;
            finish(result);
        },
        [uid = session.uid](const AllUpdate &change) { return isAccount(change, uid); });
}
