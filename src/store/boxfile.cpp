#include "store/boxfile.h"

#include "store/boxformat.h"

#include <QStringBuilder>

#include <algorithm>

using namespace BoxFormat;

namespace {
// What a failing retry writes: a sector, the least a disk writes.
constexpr qint64 kFirstPiece = 512;
} // namespace

BoxFile::BoxFile(BoxFileSystem &fs, QString directory, QString name)
    : m_fs(fs)
    , m_directory(std::move(directory))
    , m_boxPath(m_directory % QLatin1Char('/') % name % QLatin1String(kBoxExtension))
    , m_compactionPath(m_directory % QLatin1Char('/') % name % QLatin1String(kCompactionExtension))
    , m_lockPath(m_directory % QLatin1Char('/') % name % QLatin1String(kLockExtension))
{
}

bool BoxFile::opensWithChanges(BoxFileSystem &fs, const QString &directory, const QString &name)
{
    const BoxFile names(fs, directory, name);
    return !fs.exists(names.m_boxPath) || fs.exists(names.m_compactionPath);
}

BoxFile::~BoxFile()
{
    close();
}

std::unique_ptr<BoxFile> BoxFile::open(BoxFileSystem &fs, const QString &directory, const QString &name,
                                       QString *error)
{
    std::unique_ptr<BoxFile> file(new BoxFile(fs, directory, name));

    // Lock first: the clean-up below must not touch the files of a box that
    // another copy of the program has open (and may be compacting).
    file->m_lock = fs.lock(file->m_lockPath, error);
    if (!file->m_lock) {
        return nullptr;
    }
    const auto failed = [&file]() -> std::unique_ptr<BoxFile> {
        file->close();
        return nullptr;
    };

    const bool hasBox = fs.exists(file->m_boxPath);
    const bool hasCompaction = fs.exists(file->m_compactionPath);
    if (hasBox && hasCompaction) {
        // A compaction stopped before its rename: the box file is whole.
        if (!fs.remove(file->m_compactionPath, error)) {
            return failed();
        }
    } else if (hasCompaction) {
        // The rename replaced the box file but did not finish: the
        // compaction file was synced before it and is the box.
        fs.print(QStringLiteral("Restoring compacted file."));
        if (!fs.rename(file->m_compactionPath, file->m_boxPath, error)
            || !fs.syncDirectory(file->m_directory, error)) {
            return failed();
        }
    }
    file->m_file = fs.open(file->m_boxPath, BoxFileSystem::OpenMode::Create, error);
    if (!file->m_file) {
        return failed();
    }
    if (!hasBox && !hasCompaction && !fs.syncDirectory(file->m_directory, error)) {
        return failed(); // a new box file must survive a power cut too
    }
    file->m_writeOffset = file->m_file->size(error);
    if (file->m_writeOffset < 0) {
        return failed();
    }
    file->m_unsyncedFrom = file->m_writeOffset;
    return file;
}

bool BoxFile::read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error)
{
    *got = 0;
    if (!m_file) {
        *error = QStringLiteral("The box file is closed.");
        return false;
    }
    return m_file->read(offset, data, std::max<qint64>(0, std::min(n, m_writeOffset - offset)), got, error);
}

std::unique_ptr<BoxFileSystem::Contents> BoxFile::readAll(QString *error)
{
    auto contents = m_file->readAll(m_writeOffset, error);
    if (contents && contents->bytes().size() != m_writeOffset) {
        m_writeOffset = contents->bytes().size();
        m_unsyncedFrom = std::min(m_unsyncedFrom, m_writeOffset);
        m_unsynced.truncate(m_writeOffset - m_unsyncedFrom);
    }
    return contents;
}

bool BoxFile::repair(qint64 offset, QByteArrayView original, QString *error, bool *backupFailed)
{
    m_fs.print(QStringLiteral("Recovering corrupted box."));
    *backupFailed = false;

    // The frames after a damaged one are dropped from the box; keep them on
    // disk beside it, so that later sales can still be recovered by hand.
    QString backupPath;
    const qint64 now = m_fs.nowMs();
    for (qint64 stamp = now; backupPath.isEmpty() || m_fs.exists(backupPath); ++stamp) {
        backupPath = m_boxPath % QLatin1String(kCorruptInfix) % QString::number(stamp);
    }
    // Until the box is cut, a copy is of no use: a failed attempt removes
    // it, or every start on a full disk would leave one more behind.
    const auto failed = [this, &backupPath]() {
        QString ignored;
        if (m_fs.exists(backupPath)) {
            m_fs.remove(backupPath, &ignored);
        }
        return false;
    };
    {
        auto backup = m_fs.open(backupPath, BoxFileSystem::OpenMode::Truncate, error);
        if (!backup || !backup->write(0, original.constData(), original.size(), error)
            || !backup->sync(true, error)) {
            *backupFailed = true;
            backup.reset();
            return failed();
        }
    }
    if (!m_fs.syncDirectory(m_directory, error)) {
        return failed();
    }
    if (!m_file->truncate(offset, error)) {
        return failed();
    }
    if (!m_file->sync(false, error)) {
        return false; // cut already: the copy holds what was dropped
    }
    m_writeOffset = offset;
    m_unsyncedFrom = std::min(m_unsyncedFrom, offset);
    m_unsynced.truncate(offset - m_unsyncedFrom);
    return true;
}

bool BoxFile::append(const QByteArray &batch, QString *error)
{
    if (!m_file) {
        *error = QStringLiteral("Box has already been closed.");
        return false;
    }
    if (!m_file->write(m_writeOffset, batch.constData(), batch.size(), error)) {
        // Part of the batch may have landed; cut it off so that the file
        // holds exactly what it held before.
        QString truncateError;
        if (!m_file->truncate(m_writeOffset, &truncateError)) {
            *error += QStringLiteral(" (") % truncateError % QStringLiteral(")");
        }
        m_dirty = true;
        return false;
    }
    m_unsynced.append(batch);
    m_appendedSinceTry += batch.size();
    m_writeOffset += batch.size();
    m_dirty = true;
    return true;
}

bool BoxFile::clear(QString *error)
{
    if (!m_file) {
        *error = QStringLiteral("Box has already been closed.");
        return false;
    }
    if (!m_file->truncate(0, error)) {
        return false;
    }
    m_writeOffset = 0;
    m_unsyncedFrom = 0;
    m_unsynced.clear();
    m_dirty = true;
    return true;
}

bool BoxFile::compact(const std::vector<FrameSpan> &frames, QString *error)
{
    if (!m_file) {
        *error = QStringLiteral("Box has already been closed.");
        return false;
    }
    // The pages a failed sync left clean may have been evicted since: the
    // copy must read what was written, not what the disk still holds. On a
    // disk that still fails, that try's first sector says so before
    // anything is copied.
    if (m_syncFailed && !syncAgain(error)) {
        return false;
    }
    auto out = m_fs.open(m_compactionPath, BoxFileSystem::OpenMode::Truncate, error);
    if (!out) {
        return false;
    }
    const auto failed = [this, &out]() {
        out.reset();
        QString ignored;
        m_fs.remove(m_compactionPath, &ignored);
        return false;
    };

    // Stream the old file through a fixed buffer, so that memory does not
    // grow with the box (but for single frames longer than the buffer).
    QByteArray in;
    qint64 inStart = 0;
    qint64 inEnd = 0;
    QByteArray pending;
    pending.reserve(kCompactionBuffer * 2);
    qint64 written = 0;
    for (const FrameSpan &frame : frames) {
        const qint64 end = frame.offset + frame.length;
        if (frame.offset < inStart || end > inEnd) {
            const qint64 want = std::max<qint64>(kCompactionBuffer, frame.length);
            in.resize(want);
            qint64 got = 0;
            if (!m_file->read(frame.offset, in.data(), want, &got, error)) {
                return failed();
            }
            inStart = frame.offset;
            inEnd = frame.offset + got;
            if (end > inEnd) {
                *error = QStringLiteral("Could not compact box: Unexpected EOF.");
                return failed();
            }
        }
        pending.append(in.constData() + (frame.offset - inStart), frame.length);
        if (pending.size() >= kCompactionBuffer) {
            if (!out->write(written, pending.constData(), pending.size(), error)) {
                return failed();
            }
            written += pending.size();
            pending.clear();
        }
    }
    if (!pending.isEmpty()) {
        if (!out->write(written, pending.constData(), pending.size(), error)) {
            return failed();
        }
        written += pending.size();
    }
    // The new file must be on disk before it replaces the old one.
    if (!out->sync(true, error)) {
        return failed();
    }
    if (!m_fs.rename(m_compactionPath, m_boxPath, error)) {
        return failed();
    }
    // The handle on the compaction file now is the box file.
    m_file = std::move(out);
    m_writeOffset = written;
    synced();
    QString syncError;
    if (!m_fs.syncDirectory(m_directory, &syncError)) {
        *error = syncError;
    }
    return true;
}

bool BoxFile::sync(QString *error, qint64 retryMs, bool *held)
{
    if (held) {
        *held = false;
    }
    if (!m_dirty || !m_file) {
        return true;
    }
    if (!m_syncFailed) {
        if (!m_file->sync(false, error)) {
            failedTry(*error);
            return false;
        }
        synced();
        return true;
    }
    // Each try costs an fsync on a disk that answers it slowly, if at all:
    // one per caller (a change's own sync, a turn's) would make a long
    // download wait on every turn.
    if (m_appendedSinceTry < m_unsyncedAtTry && msUntilRetry(retryMs) > 0) {
        *error = m_syncError;
        if (held) {
            *held = true;
        }
        return false;
    }
    return syncAgain(error);
}

qint64 BoxFile::msUntilRetry(qint64 retryMs) const
{
    if (!m_syncFailed || !m_lastTry.isValid()) {
        return 0;
    }
    return std::max<qint64>(0, retryMs - m_lastTry.elapsed());
}

bool BoxFile::syncAgain(QString *error)
{
    // The cut first: one the failed sync dropped may leave the file longer
    // than the store knows. A retry syncs the attributes too (fsync): the
    // size on disk may differ from the one in memory, which a data sync
    // need not write when the size did not change since.
    if (!m_file->truncate(m_writeOffset, error)) {
        failedTry(*error);
        return false;
    }
    // Rewriting all of it at every try wrote the unsynced bytes again and
    // again while the disk failed (hundreds of megabytes for a download):
    // the first piece ends at a sector's end, so a failing try writes one
    // sector, and each good piece is on disk for good.
    qint64 piece = kFirstPiece - m_unsyncedFrom % kFirstPiece;
    for (;;) {
        const qint64 n = std::min<qint64>(piece, m_unsynced.size());
        if ((n > 0 && !m_file->write(m_unsyncedFrom, m_unsynced.constData(), n, error))
            || !m_file->sync(true, error)) {
            failedTry(*error);
            return false;
        }
        m_unsynced.remove(0, n);
        m_unsyncedFrom += n;
        if (m_unsynced.isEmpty()) {
            synced();
            return true;
        }
        piece = std::max(n, kFirstPiece) * 4;
    }
}

void BoxFile::failedTry(const QString &error)
{
    m_syncFailed = true;
    m_syncError = error;
    m_appendedSinceTry = 0;
    m_unsyncedAtTry = m_unsynced.size();
    m_lastTry.start();
}

void BoxFile::synced()
{
    m_syncFailed = false;
    m_dirty = false;
    m_unsyncedFrom = m_writeOffset;
    m_unsynced.clear();
    m_appendedSinceTry = 0;
    m_unsyncedAtTry = 0;
    m_lastTry.invalidate();
}

void BoxFile::close()
{
    if (!m_lock) {
        return;
    }
    if (m_file && m_dirty) {
        // The last chance: tried whatever the last try was.
        QString ignored;
        sync(&ignored, 0);
    }
    m_file.reset();
    // Deleted while still held, so that no other opener can lock a file
    // that is about to vanish.
    QString ignored;
    m_fs.remove(m_lockPath, &ignored);
    m_lock.reset();
}
