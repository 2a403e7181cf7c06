#pragma once

#include "store/box.h"
#include "store/boxfile.h"
#include "store/boxindex.h"
#include "store/framereader.h"
#include "store/textpool.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

// What one open box keeps: the ordered index and its file. Shared by Box and
// BoxStore only.
struct Box::Private
{
    struct Entry
    {
        BoxValue value;
        BoxIndex::Span span;
        RecordDigest digest; // its lookup word included
    };
    // What applying one frame did, so that it can be undone.
    struct Change
    {
        BoxKey key;
        std::optional<Entry> replaced;
        bool changed = false;
    };
    struct FrameInput
    {
        BoxKey key;
        const BoxValue *value; // null: a deletion
    };

    Box *q = nullptr;
    BoxStore *store = nullptr;
    QString name;
    const std::type_info *recordType = nullptr;
    bool open = true;
    BoxIndex index;
    qint64 keyCounter = -1;
    int replaced = 0;
    // After a failed compaction, the writes to let pass before the next try:
    // as many as the replaced count that started it. Not kept across openings.
    int compactionPause = 0;
    std::unique_ptr<BoxFile> file;
    std::vector<FrameReader::Frame> loadReplay; // while opening, once out of order
    bool loadReplaying = false;

    // Unbuilt entries. allBuilt is false while any may be left. Single
    // builds read the file through `window` (the bytes from windowOffset on),
    // dropped whenever the file's bytes move (compaction, clear).
    bool allBuilt = true;
    std::size_t singleBuilds = 0;
    QByteArray window;
    qint64 windowOffset = -1;
    std::unique_ptr<TextPool> pool; // shares texts between single builds
    bool readFailureReported = false;
    // The file's bytes known to be on disk since the writes of this session
    // began (its length at the last good sync or compaction). An added
    // record whose frame lies past it stays built: after a failed sync the
    // system may have thrown the written pages away, and the object is then
    // the only copy.
    qint64 syncedEnd = 0;
    qint64 failedSyncAt = -1; // the write offset its last failed sync was told at; -1 after a good one
    // Whether a written value is a record its adapter can build again from
    // its frame (a lazy one): only those are dropped back to their frames.
    bool dropsBack(const BoxValue &value) const;

    // The lookup index (see Box::lookup): the positions of the entries
    // filed under a word, sorted by (word, position) when it was made, then
    // the positions added at the end since, in order. Any other change of a
    // filed word or of positions makes it stale, and it is made again at
    // the next lookup: the program only adds and puts back.
    const RecordAdapter *lookupAdapter = nullptr; // the box's, when it has a lookup
    std::vector<std::uint32_t> lookupSorted;
    std::vector<std::uint32_t> lookupRecent;
    bool lookupStale = true;
    static constexpr std::size_t kLookupRecentMax = 4096;
    std::uint64_t lookupWordOf(const BoxValue &value) const;
    // After an entry was inserted at pos.
    void noteInserted(std::size_t pos);
    void markLookupStale();
    void refreshLookup();
    void mergeRecent();

    const BoxValue &build(std::size_t i);
    void buildAll();
    // Takes the built record of entry i, or marks the entry unreadable.
    void settle(std::size_t i, std::optional<BoxValue> value);
    // The frame's bytes, through the window, which reads `ahead` bytes at a
    // time; null when they cannot be read.
    QByteArrayView frameAt(const BoxIndex::Span &span, qint64 ahead);
    void buildFrom(std::size_t i, QByteArrayView bytes, TextPool *texts);
    static constexpr qint64 kWindow = 64 * 1024;
    static constexpr qint64 kPassWindow = 1024 * 1024;
    void dropWindow();

    // Checks what would make applying the frame fail (a record of another
    // box or key, a value of another type), before anything changes.
    void checkFrame(const FrameInput &frame) const;
    Change applyFrame(const BoxKey &key, std::optional<BoxValue> value, BoxIndex::Span span);
    // Opening: the frames in file order give the index that applying them
    // one by one would (same entries, key counter and replaced count). A box
    // of adds (integer keys rising, no deletion) goes straight into the
    // index; from the first frame out of that order on, the frames are kept
    // and replayed key by key at the end, in O(n log n) whatever the order.
    void loadFrame(FrameReader::Frame &&frame);
    void endLoad();
    // The same for a large file, its ranges (FrameReader::split) checked and
    // decoded on a thread each, straight into their places in the index,
    // when the file is a box of adds throughout. Returns false, with the
    // index still empty, when it is not (a frame that replaces or deletes,
    // a text key): the caller then reads it in one line. Else gives, as
    // scanFile does, the offset of the first bad frame or -1; a frame that
    // cannot be decoded throws as it would there.
    using Read = std::function<qint64(qint64, char *, qint64)>;
    bool loadInParallel(qint64 size, const Read &read, int threads, qint64 *bad);
    void replayFrames(std::vector<FrameReader::Frame> &frames);
    void undo(Change &change);
    bool writeBatch(const std::vector<FrameInput> &frames, QString *error);
    // The compaction rule, after a batch whose first key is `trigger`.
    void maybeCompact(const BoxKey &trigger);
    bool fail(const QString &keyText, const QString &message, QString *error) const;
    void markDirty();
    void close();
};
