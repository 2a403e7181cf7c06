#pragma once

#include "store/boxfilesystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The real file system, with a disk that fails syncs as Linux does: a sync
// for which `failsSync` answers true fails (EIO) and drops what it covered
// (the kernel marks those pages clean without writing them), and a later
// good sync makes durable only what was written or cut after that. The
// running program still reads what it wrote. cut() is a power cut: every
// file it saw goes back to what the disk holds, and the files opened before
// it refuse any further work, so a new store on the same folder is the next
// start after the cut:
//
//     DroppingFileSystem files;
//     files.failsSync = [&](const QString &path) { return refusing && path.endsWith(u"/updatess.box"); };
//     shop.store().closeAll();
//     shop.store().setFileSystem(&files);
//     openRecordBoxes(shop.store());
//     ... files.cut(); shop.store().closeAll(); shop.store().setFileSystem(nullptr);
//
// A file's bytes when it is first opened are taken as on disk; creations,
// renames and removals as on disk at once; a write that fails as not
// landed. It must outlive the store's boxes.
class DroppingFileSystem : public BoxFileSystem
{
public:
    std::function<bool(const QString &path)> failsSync; // unset: every sync goes through

    // Puts back every file seen as the disk holds it.
    void cut();

    bool exists(const QString &path) override { return real()->exists(path); }
    bool makeDirectory(const QString &path, QString *error) override { return real()->makeDirectory(path, error); }
    std::unique_ptr<File> open(const QString &path, OpenMode mode, QString *error) override;
    bool rename(const QString &from, const QString &to, QString *error) override;
    bool remove(const QString &path, QString *error) override;
    bool syncDirectory(const QString &path, QString *error) override { return real()->syncDirectory(path, error); }
    std::unique_ptr<Lock> lock(const QString &path, QString *error) override { return real()->lock(path, error); }

private:
    // What the disk holds of one file: its bytes at the last good sync, and
    // the writes and cuts since, in order.
    struct Disk {
        struct Change {
            qint64 offset = 0;
            QByteArray bytes;
            qint64 size = -1; // a cut when >= 0
        };
        QByteArray durable;
        std::vector<Change> unsynced;
    };
    class DroppingFile;
    static BoxFileSystem *real() { return BoxFileSystem::standard(); }

    std::map<QString, std::shared_ptr<Disk>> m_disks;
    int m_epoch = 0;
};
