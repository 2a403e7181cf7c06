#pragma once

#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "store/workerthreads.h"

#include <QString>
#include <QTimer>

#include <array>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

struct BoxStore::Private
{
    BoxStore *q = nullptr;
    QString directory;
    BoxFileSystem *fileSystem = nullptr; // null: the real one

    std::map<int, std::shared_ptr<RecordAdapter>> adapters; // by type byte
    std::array<const RecordAdapter *, 256> adapterByByte{}; // the same, looked up at every frame
    std::vector<std::shared_ptr<RecordAdapter>> registrationOrder;
    std::unordered_map<std::type_index, const RecordAdapter *> exactAdapters;

    std::map<QString, std::unique_ptr<Box>> boxes; // by lower-cased name
    // Closed boxes stay alive until the store goes: a caller may still hold
    // one and must get "Box has already been closed.", not a dangling pointer.
    std::vector<std::unique_ptr<Box>> closedBoxes;

    // Boxes written since their last sync, synced once at the end of the
    // event-loop turn.
    std::vector<Box *> dirty;
    bool syncPosted = false;

    // Records built by reads: the boxes of at least kDropFrom entries are
    // looked over kDropDelayMs after a build, and again as long as some
    // built records are held elsewhere, less and less often (a screen left
    // open holds its records for as long as it is).
    static constexpr int kDropFrom = 4096;
    static constexpr int kDropDelayMs = 2000;
    static constexpr int kDropLongestDelayMs = 8000;
    QTimer *dropTimer = nullptr;
    void noteBuilt(const Box *box)
    {
        if (box->length() >= kDropFrom && (!dropTimer->isActive() || dropTimer->interval() > kDropDelayMs)) {
            dropTimer->start(kDropDelayMs);
        }
    }
    void dropIdle();
    // That look runs in slices of at most dropSliceMs (at least one chunk
    // of entries each), back to the event loop between them: over a year
    // of sales and lines it takes far longer than a frame of the window.
    static constexpr std::size_t kDropChunk = 512;
    static constexpr int kDropSliceMs = 8;
    int dropSliceMs = kDropSliceMs;
    struct DropPass
    {
        std::vector<QString> boxes; // the large boxes when it began, by name
        std::size_t box = 0;        // the one looked over now
        std::size_t next = 0;       // its next entry
        std::size_t dropped = 0;
        bool held = false;  // some were held elsewhere: look again later
        bool again = false; // a look was due while this one ran
    };
    std::optional<DropPass> dropPass;
    QTimer *dropSliceTimer = nullptr;
    void dropSlice();
    void endDropPass();

    BoxFileSystem &fs() const;
    void markDirty(Box *box);
    // A box whose sync failed takes part only now and then (BoxFile::sync),
    // but at every sync `asked` for (syncNow, a closing): a sync that did
    // not try it fails with its last error, untold.
    bool syncDirty(bool reportFailures, bool asked, QString *error = nullptr);
    // A box whose sync failed stays dirty and is tried again once the
    // interval has passed, by retryTimer, whether or not anything new is
    // written: a healed disk gets what it missed within an interval.
    static constexpr int kSyncRetryMs = 2000;
    int syncRetryMs = kSyncRetryMs;
    QTimer *retryTimer = nullptr;
    void scheduleRetry();
    // The failing spell: from the first write the disk refused (a failed
    // sync, an unawaited write told through writeFailed) until the disk has
    // taken writes again, no box waits for a retry and nothing failed for
    // kQuietRetries retry intervals (healTimer), when writesSaved is told.
    // The quiet keeps a disk that takes some writes and refuses others
    // from telling both by turns.
    static constexpr int kQuietRetries = 3;
    bool failing = false;
    QTimer *healTimer = nullptr;
    void noteFailure();
    void noteLanded();
    void checkHealed();
    // Opening one box, in three steps: the file locked, cleaned up and read
    // (openFile); its frames decoded (decode, which may run on any thread
    // and keeps its failure for the last step); then the failure thrown or
    // a torn tail repaired (finish). load() runs the three in a row.
    struct Loading
    {
        std::unique_ptr<Box> box;
        std::unique_ptr<BoxFileSystem::Contents> contents;
        qint64 bad = -1;
        std::exception_ptr failure;
    };
    std::unique_ptr<Box> load(const QString &name, const std::type_info *recordType);
    Loading openFile(const QString &name, const std::type_info *recordType);
    void decode(Loading &loading) const noexcept;
    std::unique_ptr<Box> finish(Loading &loading);
    // Small boxes cost less than a thread: they are decoded in line.
    static constexpr qsizetype kThreadBytes = 256 * 1024;
    // A box file this large or more is checked on more than one thread.
    static constexpr qint64 kBytesPerThread = 4 * 1024 * 1024;
    // Decodes the boxes, the largest first, on up to one thread per core.
    void decodeAll(std::vector<Loading> &loadings) const;
    void checkType(const QString &lower, const std::type_info *recordType) const;

    // A box that openBoxes left decoding on a thread of its own.
    struct Background
    {
        Loading loading;
        QString name;
        int position = 0; // in the openBoxes call
        WorkerThreads thread; // the one decoding it
    };
    std::vector<std::unique_ptr<Background>> background; // in position order
    // The boxes that call opened after the first background box, with their
    // positions: closed again when a background box before them fails.
    std::vector<std::pair<int, QString>> openedBehind;
    // The first background box that could not be opened, until
    // finishOpening() reports it.
    std::optional<std::pair<int, BoxError>> backgroundFailure;
    // Joins and registers, in order, the background boxes at positions
    // below `below` (every one when -1). At the first that fails, keeps its
    // failure and closes it, the background boxes after it and the boxes
    // opened behind it.
    void settle(int below = -1);
    // Settles up to the background box of that name, if it is one.
    void settleFor(const QString &lower);
    // Joins the background boxes and closes them unregistered.
    void dropBackground();
    void closeOpen(const QString &lower);
};
