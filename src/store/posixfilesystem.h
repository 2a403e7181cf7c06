#pragma once

#include "store/boxfilesystem.h"

// The real file system, through POSIX calls: pread/pwrite at offsets,
// fdatasync, flock(LOCK_EX | LOCK_NB).
class PosixFileSystem : public BoxFileSystem
{
public:
    bool exists(const QString &path) override;
    bool makeDirectory(const QString &path, QString *error) override;
    std::unique_ptr<File> open(const QString &path, OpenMode mode, QString *error) override;
    bool rename(const QString &from, const QString &to, QString *error) override;
    bool remove(const QString &path, QString *error) override;
    bool syncDirectory(const QString &path, QString *error) override;
    std::unique_ptr<Lock> lock(const QString &path, QString *error) override;

    // The system's words for an errno that end its messages: English
    // whatever the user's locale, so that the log reads the same everywhere
    // and the program can tell the common ones in French.
    static QString systemWords(int err);
};
