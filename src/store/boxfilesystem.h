#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// The file operations the box store needs, behind a thin interface so that
// tests can fail a write after N bytes or drop everything not yet synced.
// standard() is the real file system; files are created 0600 and
// directories 0700, since box files hold credentials and customers' data.
class BoxFileSystem
{
public:
    // The whole content of a file, valid while this object lives.
    class Contents
    {
    public:
        virtual ~Contents() = default;
        virtual QByteArrayView bytes() const = 0;
        // The bytes before `offset` will not be read again soon: they may
        // leave memory, and a later read gets them back unchanged.
        virtual void release(qint64 offset) { Q_UNUSED(offset) }
    };

    // An open file, read and written at explicit offsets.
    class File
    {
    public:
        virtual ~File() = default;
        // The first `size` bytes of the file (fewer when it is shorter), or
        // nullptr on error. Reads through read() unless a file system does
        // better (the real one maps the file).
        virtual std::unique_ptr<Contents> readAll(qint64 size, QString *error);
        virtual qint64 size(QString *error) = 0; // -1 on error
        // Reads up to n bytes at offset; *got is what was read (less at the end).
        virtual bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error) = 0;
        // Writes all n bytes at offset or fails; part of them may have landed.
        virtual bool write(qint64 offset, const char *data, qint64 n, QString *error) = 0;
        virtual bool truncate(qint64 size, QString *error) = 0;
        // Forces the file's data to disk (fdatasync); `metadata` also its
        // other attributes (fsync).
        virtual bool sync(bool metadata, QString *error) = 0;
    };

    // An exclusive lock on a whole file, held until destroyed.
    class Lock
    {
    public:
        virtual ~Lock() = default;
    };

    enum class OpenMode {
        Existing, // fails when missing
        Create,   // created when missing
        Truncate, // created when missing, emptied when present
        // Created; fails when anything is in its place, a symbolic link
        // included, which is never followed.
        Fresh,
        // For reading only; fails when missing or a symbolic link, which is
        // never followed. Its mode stays as it is.
        Read,
    };

    virtual ~BoxFileSystem() = default;

    virtual bool exists(const QString &path) = 0;
    // Creates the directory and its missing parents.
    virtual bool makeDirectory(const QString &path, QString *error) = 0;
    virtual std::unique_ptr<File> open(const QString &path, OpenMode mode, QString *error) = 0;
    // Replaces `to` when it exists.
    virtual bool rename(const QString &from, const QString &to, QString *error) = 0;
    virtual bool remove(const QString &path, QString *error) = 0;
    // Makes creations, renames and removals in the directory durable.
    virtual bool syncDirectory(const QString &path, QString *error) = 0;
    // Creates or empties the file and locks it without waiting; fails when
    // another process holds it.
    virtual std::unique_ptr<Lock> lock(const QString &path, QString *error) = 0;

    // Milliseconds since the epoch, for the names of backup copies.
    virtual qint64 nowMs();
    // A line for the console (standard output).
    virtual void print(const QString &line);

    static BoxFileSystem *standard();

    // The system's own words at the end of one of the file system's
    // messages, without the path before them ("Could not write
    // /data/a.tmp: No space left on device" gives "No space left on
    // device"); a message that names no path is given back as it is.
    static QString systemError(const QString &message);
};
