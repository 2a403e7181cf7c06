#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AllUpdate;

// The changes on their way to the service, kept on disk as a mail client
// keeps an outgoing message in its outbox until the server has taken it.
//
// ChangeSender notes a change here before its records are stored: the very
// queued changes ("updatess") it would add should the send fail. The note of
// it goes once the change is durable elsewhere: its acknowledgement stored,
// or the queue holding it and synced. When that sync (or the end's line)
// fails, the note stays and is ended by the next sync that succeeds in the
// run: another change's end, the next download (recover()), which waits
// for it, or, with neither, a try of its own every store retry interval
// (BoxStore::syncRetryMs()). A program cut in between (the window
// closed, a kill, the power gone) leaves the note; the next start queues
// every change still noted, in order, before anything else runs
// (recover()), so the next synchronisation uploads it. A change the service
// already had comes back as the same change (same upid, same data), which
// the service keeps once.
//
// A change the service took whose acknowledgement the disk refused is not
// in the boxes yet: the write is tried again by each settleSynced() (so by
// the next change's end, the next download and the retry interval's try)
// until the disk takes it,
// then the note ends with the sync after it; until then the refusal is the
// error those calls give.
//
// The note is an append-only file beside the box files ("outbox.pending",
// 0600 like them): one line per event, a noted change as
// {"add":N,"changes":[{upid, table, keyp, auteur, action, data}]} and its
// end as {"done":N}, each synced before the caller goes on. A line that did
// not reach its newline (or the zeros a power cut leaves) was being written
// when the program died: the change it names was never posted; it is
// ignored, dropped at the start, and every line is written where the last
// whole one ended. Zeros before a line are a cut too: the line after them
// is read on its own. Once nothing is on its way the file is emptied: cut
// down first to one end naming the highest id used, synced, then to
// nothing. The ids start again at 1 only once the emptying is synced: until
// then the old lines may come back after a cut, and an old end must not
// name a new change; a start after a kill finds that end if the file is
// not empty yet. The note is read once per run, at the first use (the
// start's recover()), a piece at a time: a "line" longer than any change
// may be (64 MiB) is damaged, and so is one that would build many times its
// length (tiny values by the million); a change that long or that costly is
// queued instead of noted. Of a change left the run keeps where its line
// lies: recover() reads the line again to queue it, one line at a time, so
// the note's read holds one line's values whatever the number of lines; the
// changes queued go back to their frames in the queue's file each time it
// is synced, so the start holds a few MiB of note's worth of them at most.
//
// A note that cannot be read may hold a change: while it lasts no download
// may replace the boxes (pending() is not 0), nothing is noted, so every
// change is queued instead of sent, and Home names the file (unreadable()).
// A folder or a symbolic link found in its place is moved aside (a link is
// never followed: what it points at is left as it was), and a note of ours
// that lost its mode gets 0600 back, before it is read.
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
    // written; the change then stays noted, the end is tried again by the
    // next settleSynced() of this run, and a start before that queues the
    // change again, which the service takes as the same change.
    static bool settle(quint64 id, QString *error = nullptr);

    // The change noted under `id` is in the boxes (its acknowledgement
    // stored, or queued) but the store's sync failed: its note ends at the
    // first settleSynced() that succeeds in this run. A cut before that
    // leaves it noted, and the next start queues it.
    static void settleOnceSynced(quint64 id);
    // Puts a noted change in the boxes; false (with `error`) when the store
    // refuses.
    using Step = std::function<bool(QString *error)>;
    // The change noted under `id` is not in the boxes yet: the write of its
    // acknowledgement failed. `step` writes it again; each settleSynced() of
    // this run tries it before the store syncs, and the note ends at the
    // first sync after it succeeded. A cut before that leaves it noted, and
    // the next start queues it.
    static void settleOnceStored(quint64 id, Step step);
    // Tries again every step of settleOnceStored(), syncs the store, and
    // once that succeeds ends every note waiting for it (settleOnceSynced,
    // and the steps that succeeded). False (with `error`) when a step, the
    // sync or an end fails: those notes then stay.
    static bool settleSynced(QString *error = nullptr);

    // How many noted changes have no end yet, in this data folder.
    static int pending();

    // Adds every change a cut left noted without an end to "updatess", in
    // the order noted (once, however often it is tried), then ends those
    // notes and the ones of this run that wait for a write or a sync
    // (settleSynced).
    // Returns how many were queued, or -1 (with `error`) when the store
    // refused one or the sync, or the note could not be read again (or no
    // longer holds a line it held): what is not ended stays noted, and no
    // download may replace the boxes meanwhile (pending() is not 0).
    static int recover(QString *error = nullptr);

    // The path of the note when it cannot be read, else a null QString.
    static QString unreadable();
};
