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

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A text field of the change's record, or nothing when the record has none.
std::optional<QString> recordText(const AllUpdate &change, const QString &field)
{
    if (!change.data || change.data->empty() || !change.data->front().isMap()) {
        return std::nullopt;
    }
    const BoxValue value = change.data->front().toMap().value(field);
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
        if (recordText(*change, u"uid"_s) == session.uid && !change->auteur.isEmpty()) {
            tokens.insert(change->auteur);
        }
    }
    return tokens;
}

bool belongsTo(const AllUpdate &change, const QString &uid, const QSet<QString> &tokens)
{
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
        const QSet<QString> tokens = tokensOf(changes, session);
        for (const auto &change : changes) {
            if (belongsTo(*change, session.uid, tokens)) {
                continue;
            }
            if (!queue->remove(keyOf(*change), error)) {
                return -1;
            }
            ++dropped;
        }
        Box *teams = Boxes::getTeams();
        for (const auto &account : teams->records<AllTeam>()) {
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

// The accounts ("tid") the queued "team" changes are about.
QSet<QString> queuedAccounts()
{
    QSet<QString> tids;
    for (const auto &change : Boxes::getUpdates()->records<AllUpdate>()) {
        if (change->table != u"team") {
            continue;
        }
        if (const auto tid = recordText(*change, u"tid"_s)) {
            tids.insert(*tid);
        }
    }
    return tids;
}

// The person's accounts the service now holds leave "teamse": the code
// check's download brings them back, and would otherwise add a second of each.
void handOver(const QString &uid, const QSet<QString> &tids)
{
    try {
        Box *teams = Boxes::getTeams();
        for (const auto &account : teams->records<AllTeam>()) {
            if (account->uid != uid || !tids.contains(account->tid)) {
                continue;
            }
            if (QString error; !teams->remove(keyOf(*account), &error)) {
                qWarning().noquote() << "sign-up: an account sent could not be left to the download:" << error;
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "sign-up:" << e.message();
    }
}

} // namespace

void SignUpQueue::run(Road road, const QString &shopid, const QString &upid, const Session &session, QObject *context,
                      Done done)
{
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    auto hold = std::make_shared<SessionWork::Hold>(SessionWork::instance().hold(u"sign-up queue"_s));
    auto finish = [hasContext, guard, done, hold](const Result &result) {
        hold->release();
        if (done && (!hasContext || guard)) {
            done(result);
        }
    };
    auto refuse = [finish](const QString &why) {
        qWarning().noquote() << "sign-up: nothing sent, what waits could not be sorted:" << why;
        Result result;
        result.refused = true;
        result.error = why;
        QTimer::singleShot(0, QCoreApplication::instance(), [finish, result] { finish(result); });
    };

    QString why;
    QSet<QString> accounts;
    Result result;
    try {
        // A change noted but not queued would escape the sorting.
        if (Outbox::pending() > 0 && (Outbox::recover(&why) < 0 || Outbox::pending() > 0)) {
            refuse(why.isEmpty() ? u"changes on their way are not queued yet"_s : why);
            return;
        }
        result.dropped = dropOthers(session, &why);
        if (result.dropped < 0) {
            refuse(why);
            return;
        }
        if (road == Road::CodeCheck) {
            accounts = queuedAccounts();
        }
    } catch (const BoxError &e) {
        refuse(e.message());
        return;
    }
    if (result.dropped > 0) {
        qInfo().noquote() << u"sign-up: %1 record(s) another person left were removed"_s.arg(result.dropped);
    }

    Session own = session;
    own.shopid = shopid;
    QueueUpload::run(shopid, upid, own, nullptr,
                     [finish, result, accounts, uid = session.uid](const QueueUpload::Result &upload) mutable {
                         result.ok = upload.ok;
                         result.sent = upload.sent;
                         result.response = upload.response;
                         if (upload.ok && upload.sent > 0 && !accounts.isEmpty()) {
                             handOver(uid, accounts);
                         }
                         finish(result);
                     });
}
