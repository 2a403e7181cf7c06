#pragma once

#include <QString>

#include <memory>
#include <vector>

class AllUpdate;

// The changes on their way to the service, kept on disk as a mail client
// keeps an outgoing message in its outbox until the server has taken it.
//
// ChangeSender notes a change here before its request is posted: the very
// queued changes ("updatess") it would add should the send fail. The note of
// it goes once the change is acknowledged or queued. A program cut in
// between (the window closed, a kill, the power gone) leaves the note; the
// next start queues every change still noted, in order, before anything
// else runs (recover()), so the next synchronisation uploads it. A change
// the service already had comes back as the same change (same upid, same
// data), which the service keeps once.
//
// The note is an append-only file beside the box files ("outbox.pending",
// 0600 like them): one line per event, a noted change as
// {"add":N,"changes":[{upid, table, keyp, auteur, action, data}]} and its
// end as {"done":N}, each synced before the caller goes on. A line that did
// not reach its newline was being written when the program died: the
// change it names was never posted, and it is ignored. Once nothing is on
// its way the file is emptied.
//
// Everything runs on the interface thread, through the store's file system
// (BoxStore::fileSystem()), so tests can fail writes or cut the power.
//
//     const quint64 id = Outbox::note(ChangeSender::queuedChanges(request, session), &error);
//     ... post; once acknowledged, or queued and the store synced:
//     Outbox::settle(id);
class Outbox
{
public:
    using Changes = std::vector<std::shared_ptr<AllUpdate>>;

    Outbox() = delete;

    static QString fileName() { return QStringLiteral("outbox.pending"); }

    // Notes `changes` durably as on their way. Returns the note's id, or 0
    // (with `error`) when it could not be written.
    static quint64 note(const Changes &changes, QString *error = nullptr);
    // The change noted under `id` is acknowledged or queued (and the store
    // synced): its note goes. False (with `error`) when that could not be
    // written; the change then stays noted and is queued again at the next
    // start, which the service takes as the same change.
    static bool settle(quint64 id, QString *error = nullptr);

    // How many noted changes have no end yet, in this data folder.
    static int pending();

    // Adds every noted change that has no end to "updatess", in the order
    // noted, syncs the store, and empties the note. Returns how many were
    // queued, or -1 (with `error`) when the store refused one: what could
    // not be queued stays noted, and no download may replace the boxes
    // meanwhile (pending() is not 0).
    static int recover(QString *error = nullptr);
};
