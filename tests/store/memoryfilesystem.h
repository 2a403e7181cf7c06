#pragma once

#include "store/boxfilesystem.h"

#include <QByteArray>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <vector>

// A file system in memory that remembers what has reached "disk": a file's
// bytes become durable when it is synced, a directory's entries (creations,
// renames, removals) when the directory is synced. crash() stops every
// operation of the running program; reboot() brings back only what was
// durable, as after a power cut. Writes can be made to fail after N bytes.
//
// With dropFailedSyncs set it fails syncs as Linux does: a failed sync
// drops the writes and cuts it covered (the kernel marks those pages clean
// without writing them), and a later good sync makes durable only what
// was written or cut after the failure. With evictDropped set too, the
// pages it dropped leave memory at once: reads find what the disk holds.
class MemoryFileSystem : public BoxFileSystem
{
public:
    // A write (bytes at offset) or a cut (to size), since the last sync.
    struct Change {
        qint64 offset;
        QByteArray bytes;
        qint64 size = -1; // a cut when >= 0
    };
    struct Node {
        QByteArray data;
        QByteArray durable;
        std::vector<Change> unsynced;
        void cut(qint64 size);
    };

    bool exists(const QString &path) override;
    bool makeDirectory(const QString &path, QString *error) override;
    std::unique_ptr<File> open(const QString &path, OpenMode mode, QString *error) override;
    bool rename(const QString &from, const QString &to, QString *error) override;
    bool remove(const QString &path, QString *error) override;
    bool syncDirectory(const QString &path, QString *error) override;
    std::unique_ptr<Lock> lock(const QString &path, QString *error) override;
    qint64 nowMs() override { return now; }
    void print(const QString &line) override { printed.append(line); }

    // Test controls.
    QByteArray contents(const QString &path) const;
    void setContents(const QString &path, const QByteArray &bytes); // durable at once
    QStringList fileNames() const;
    void crash();
    void reboot();

    // The next write lands its first `bytes` bytes, then fails.
    qint64 failWriteAfter = -1;
    // A disk with this many bytes free (-1: no limit): a write that would
    // grow the files by more lands what fits, then fails as a full disk.
    // Removing or cutting a file gives its bytes back.
    qint64 spaceLeft = -1;
    bool failSync = false;
    bool dropFailedSyncs = false;
    bool evictDropped = false;
    bool failTruncate = false;
    bool failRename = false;
    bool shortReads = false; // reads find the end of the file at once
    int syncCount = 0; // good ones
    int failedSyncCount = 0;
    qint64 bytesWritten = 0; // by every write, failed ones' landed part too
    qint64 now = 1700000000000;
    QStringList printed;

private:
    friend class MemoryFile;
    friend class MemoryLock;
    bool checkAlive(QString *error) const;

    std::map<QString, std::shared_ptr<Node>> m_files;
    std::map<QString, std::shared_ptr<Node>> m_durableFiles;
    std::set<QString> m_locked;
    int m_epoch = 0;
    bool m_dead = false;
};
