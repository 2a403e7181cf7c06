#pragma once

#include "store/boxfilesystem.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The file side of one open box: "<name>.box" with its lock "<name>.lock"
// and, while compacting, "<name>.boxc". Every write lands at the write
// offset, which is always the file's length as the store knows it.
class BoxFile
{
public:
    struct FrameSpan
    {
        qint64 offset;
        std::uint32_t length;
    };

    // Locks the box, cleans up after an interrupted compaction and opens
    // (or creates) the box file. `directory` must exist.
    static std::unique_ptr<BoxFile> open(BoxFileSystem &fs, const QString &directory, const QString &name,
                                         QString *error);
    // Whether open() would create or restore files of the box (no box file,
    // or a compaction file left behind) rather than only lock and open it.
    static bool opensWithChanges(BoxFileSystem &fs, const QString &directory, const QString &name);
    ~BoxFile();
    BoxFile(const BoxFile &) = delete;
    BoxFile &operator=(const BoxFile &) = delete;

    QString path() const { return m_boxPath; }
    qint64 writeOffset() const { return m_writeOffset; }
    bool isDirty() const { return m_dirty; }

    // The whole file as the store knows it (write offset bytes).
    std::unique_ptr<BoxFileSystem::Contents> readAll(QString *error);
    // Reads up to n bytes at offset (never past the write offset); *got is
    // what was read.
    bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error);
    // The scan stopped at a bad frame at `offset`: keep a copy of the whole
    // file (`original`) beside it, then cut the file there. On failure
    // nothing of the copy is left and the box file is unchanged;
    // *backupFailed tells whether the copy itself could not be written.
    bool repair(qint64 offset, QByteArrayView original, QString *error, bool *backupFailed);
    // Appends one batch in one write. On failure the file is cut back to the
    // write offset, so it holds exactly what it held before.
    bool append(const QByteArray &batch, QString *error);
    bool clear(QString *error);
    // Rewrites the file with only `frames` (in that order), copying their
    // bytes unchanged. Returns false with the file untouched on failure.
    // On success the frames lie one after the other from offset 0. A failed
    // directory sync after the rename still returns true, with *error set.
    bool compact(const std::vector<FrameSpan> &frames, QString *error);
    // Forces what was written to disk (fdatasync), when anything was. After
    // a failed sync the file's bytes since the last good one are written
    // again first: the system may have dropped them while answering. That
    // retry goes a piece at a time from the first unsynced byte, each piece
    // synced before the next and four times the one before: the first, a
    // sector, tells cheaply whether the disk takes writes again, and what a
    // good piece put on disk stays there, so a try on a failing disk costs
    // a sector and the pieces a heal needs are few. While syncs keep
    // failing, a try is made only once the box has taken, since the last
    // try, as many bytes as were unsynced at it, or once `retryMs` has
    // passed since it (always at 0: a sync asked for explicitly); until
    // then the sync fails at once with the last failure's error and sets
    // *held. The store's timer makes the tries that nothing else asks for.
    bool sync(QString *error, qint64 retryMs, bool *held = nullptr);
    // Whether the last sync failed: the store tries the box again later.
    bool syncFailed() const { return m_syncFailed; }
    // How long until `retryMs` has passed since the last failed try (0 once
    // it has, or when no sync failed).
    qint64 msUntilRetry(qint64 retryMs) const;
    // Closes the file and deletes the lock file.
    void close();

private:
    BoxFile(BoxFileSystem &fs, QString directory, QString name);
    // After a failed sync: cuts the file to its length and writes the
    // bytes since the last good sync again at their place, synced piece by
    // piece (above); the pieces that went through are synced bytes from
    // then on. Keeps the failure's state for the next try.
    bool syncAgain(QString *error);
    void failedTry(const QString &error);
    void synced();

    BoxFileSystem &m_fs;
    QString m_directory;
    QString m_boxPath;
    QString m_compactionPath;
    QString m_lockPath;
    std::unique_ptr<BoxFileSystem::Lock> m_lock;
    std::unique_ptr<BoxFileSystem::File> m_file;
    qint64 m_writeOffset = 0;
    bool m_dirty = false;
    // The file's bytes from m_unsyncedFrom to the write offset, as written
    // since the last good sync (or compaction, or opening). A failed sync
    // may leave them off the disk while the system answers the next sync
    // with success (Linux marks the pages it could not write clean): that
    // sync writes them again, and cuts the file to its length, first.
    qint64 m_unsyncedFrom = 0;
    QByteArray m_unsynced;
    bool m_syncFailed = false;
    QString m_syncError; // the last failed sync's
    // Since the last failed try: the bytes appended, what was unsynced at
    // it, and the time (monotonic) it was made.
    qint64 m_appendedSinceTry = 0;
    qint64 m_unsyncedAtTry = 0;
    QElapsedTimer m_lastTry;
};
