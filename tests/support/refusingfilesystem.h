#pragma once

#include "store/boxfilesystem.h"

#include <QString>

#include <functional>
#include <memory>

// The real file system, except that a write fails as on a full disk while
// `refuses` answers true for the file's path; the other hooks, when set,
// take the place of a file's write, sync or truncate, or of an open, a
// rename or a folder's sync (with the real file or call at hand). For a store that refuses one box:
//
//     RefusingFileSystem files;
//     shop.store().closeAll();
//     shop.store().setFileSystem(&files);
//     openRecordBoxes(shop.store());
//     files.refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"stocks"; };
//
// It must outlive the store's boxes.
class RefusingFileSystem : public BoxFileSystem
{
public:
    std::function<bool(const QString &path)> refuses; // unset: every write goes through
    std::function<bool(File &real, const QString &path, qint64 offset, const char *data, qint64 n, QString *error)>
        write;
    std::function<bool(File &real, const QString &path, bool metadata, QString *error)> sync;
    std::function<bool(File &real, const QString &path, qint64 size, QString *error)> truncate;
    std::function<std::unique_ptr<File>(const QString &path, OpenMode mode, QString *error)> opens;
    std::function<bool(const QString &from, const QString &to, QString *error)> renames;
    std::function<bool(const QString &path, QString *error)> syncsDirectory;

    // The first sync of a file named `name` after it was emptied (cut to
    // 0 bytes) fails (EIO): the emptying is not on disk. Sets `truncate`
    // and `sync`.
    void failSyncOfEmptied(const QString &name)
    {
        auto emptied = std::make_shared<bool>(false);
        truncate = [emptied, name](File &real, const QString &path, qint64 size, QString *error) {
            *emptied = *emptied || (path.endsWith(name) && size == 0);
            return real.truncate(size, error);
        };
        sync = [emptied, name](File &real, const QString &path, bool metadata, QString *error) {
            if (*emptied && path.endsWith(name)) {
                *emptied = false;
                *error = QStringLiteral("Input/output error");
                return false;
            }
            return real.sync(metadata, error);
        };
    }

    // Fails the writes of the files `when` names, as on a full disk, or
    // with `sync` their syncs, with `error`. Sets `refuses` or `sync`.
    void failFiles(std::function<bool(const QString &path)> when, bool failSync,
                   const QString &error = QStringLiteral("Input/output error"))
    {
        if (!failSync) {
            refuses = std::move(when);
            return;
        }
        sync = [when = std::move(when), error](File &real, const QString &path, bool metadata, QString *why) {
            if (when(path)) {
                *why = error;
                return false;
            }
            return real.sync(metadata, why);
        };
    }

    bool exists(const QString &path) override { return real()->exists(path); }
    bool makeDirectory(const QString &path, QString *error) override { return real()->makeDirectory(path, error); }
    std::unique_ptr<File> open(const QString &path, OpenMode mode, QString *error) override
    {
        std::unique_ptr<File> inner = opens ? opens(path, mode, error) : real()->open(path, mode, error);
        return inner ? std::make_unique<RefusingFile>(std::move(inner), *this, path) : nullptr;
    }
    bool rename(const QString &from, const QString &to, QString *error) override
    {
        return renames ? renames(from, to, error) : real()->rename(from, to, error);
    }
    bool remove(const QString &path, QString *error) override { return real()->remove(path, error); }
    bool syncDirectory(const QString &path, QString *error) override
    {
        return syncsDirectory ? syncsDirectory(path, error) : real()->syncDirectory(path, error);
    }
    std::unique_ptr<Lock> lock(const QString &path, QString *error) override { return real()->lock(path, error); }

private:
    class RefusingFile : public File
    {
    public:
        RefusingFile(std::unique_ptr<File> inner, const RefusingFileSystem &files, const QString &path)
            : m_inner(std::move(inner)), m_files(files), m_path(path)
        {
        }
        qint64 size(QString *error) override { return m_inner->size(error); }
        bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error) override
        {
            return m_inner->read(offset, data, n, got, error);
        }
        bool write(qint64 offset, const char *data, qint64 n, QString *error) override
        {
            if (m_files.refuses && m_files.refuses(m_path)) {
                *error = QStringLiteral("No space left on device");
                return false;
            }
            return m_files.write ? m_files.write(*m_inner, m_path, offset, data, n, error)
                                 : m_inner->write(offset, data, n, error);
        }
        bool truncate(qint64 size, QString *error) override
        {
            return m_files.truncate ? m_files.truncate(*m_inner, m_path, size, error) : m_inner->truncate(size, error);
        }
        bool sync(bool metadata, QString *error) override
        {
            return m_files.sync ? m_files.sync(*m_inner, m_path, metadata, error) : m_inner->sync(metadata, error);
        }

    private:
        std::unique_ptr<File> m_inner;
        const RefusingFileSystem &m_files;
        QString m_path;
    };

    static BoxFileSystem *real() { return BoxFileSystem::standard(); }
};
