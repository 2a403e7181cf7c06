/*
 * Implements BoxFileSystem on POSIX descriptors. Paths go through native() for the file-name
 * encoding, and failures through fail(), which fills the optional error as "<what> <path>: <system
 * words>" and returns false. open() and lock() get their descriptors from openFd(), which retries
 * on EINTR, sets close-on-exec and, for writable files, narrows the rights to 0600. PosixFile and
 * PosixLock then own a descriptor and close it when destroyed. readAll() maps the file read-only
 * when it can and falls back to the base class's read.
 */
#include "store/posixfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

QString PosixFileSystem::systemWords(int err)
{
#if defined(__GLIBC__)
    // One C locale, made on the first call and kept for the process, so that strerror_l gives
    // English words whatever the user's locale; if it cannot be made, strerror gives the words of
    // the current locale.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (c != locale_t(nullptr)) {
        return QString::fromLocal8Bit(::strerror_l(err, c));
    }
#endif
    return QString::fromLocal8Bit(std::strerror(err));
}

namespace {

bool fail(QString *error, const QString &what, const QString &path, int err)
{
    if (error != nullptr) {
        *error = what % QStringLiteral(" ") % path % QStringLiteral(": ") % PosixFileSystem::systemWords(err);
    }
    return false;
}

// A read-only private mapping: the scan at opening reads the file in place,
// without copying it into the heap first.
class MappedContents : public BoxFileSystem::Contents
{
public:
    MappedContents(void *address, qint64 size)
        : m_address(address)
        , m_size(size)
    {
    }
    ~MappedContents() override { ::munmap(m_address, std::size_t(m_size)); }
    MappedContents(const MappedContents &) = delete;
    MappedContents &operator=(const MappedContents &) = delete;
    QByteArrayView bytes() const override { return QByteArrayView(static_cast<const char *>(m_address), m_size); }
    // The pages go back to the page cache; a read faults them in again from
    // the file, which the box's lock keeps unchanged meanwhile.
    void release(qint64 offset) override
    {
        // The page size is asked once. The end is clamped to the mapping and rounded down to a
        // page, so only whole pages are dropped: with 4096-byte pages, an offset of 10000 releases
        // up to 8192. m_released only grows, so a call with a smaller offset does nothing.
        static const qint64 page = ::sysconf(_SC_PAGESIZE);
        const qint64 end = std::min(offset, m_size) / page * page;
        if (page > 0 && end > m_released) {
            ::madvise(static_cast<char *>(m_address) + m_released, std::size_t(end - m_released), MADV_DONTNEED);
            m_released = end;
        }
    }

private:
    void *m_address;
    qint64 m_size;
    qint64 m_released = 0;
};

class PosixFile : public BoxFileSystem::File
{
public:
    PosixFile(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    ~PosixFile() override { ::close(m_fd); }
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    qint64 size(QString *error) override
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            fail(error, QStringLiteral("Could not read the size of"), m_path, errno);
            return -1;
        }
        return qint64(st.st_size);
    }

    bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error) override
    {
        // Loops until n bytes are in, retrying EINTR and going on after short reads; a zero return
        // is the end of the file, so got may be less than n. On an error, got still tells what was
        // read before it.
        qint64 done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, data + done, std::size_t(n - done), off_t(offset + done));
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *got = done;
                return fail(error, QStringLiteral("Could not read"), m_path, errno);
            }
            if (r == 0) {
                break;
            }
            done += r;
        }
        *got = done;
        return true;
    }

    std::unique_ptr<BoxFileSystem::Contents> readAll(qint64 size, QString *error) override
    {
        // A size of zero or less is not mapped; it goes to the base class's readAll with a size of
        // 0.
        if (size <= 0) {
            return File::readAll(0, error);
        }
        // MAP_POPULATE faults the pages in while mapping, so that the scan does not take one fault
        // per page.
        void *address = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_fd, 0);
        if (address == MAP_FAILED) {
            return File::readAll(size, error); // e.g. a file system that cannot map
        }
        return std::make_unique<MappedContents>(address, size);
    }

    bool write(qint64 offset, const char *data, qint64 n, QString *error) override
    {
        // Writes all n bytes, retrying EINTR and going on after short writes.
        qint64 done = 0;
        while (done < n) {
            const ssize_t w = ::pwrite(m_fd, data + done, std::size_t(n - done), off_t(offset + done));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail(error, QStringLiteral("Could not write"), m_path, errno);
            }
            done += w;
        }
        return true;
    }

    bool truncate(qint64 size, QString *error) override
    {
        while (::ftruncate(m_fd, off_t(size)) != 0) {
            if (errno != EINTR) {
                return fail(error, QStringLiteral("Could not truncate"), m_path, errno);
            }
        }
        return true;
    }

    bool sync(bool metadata, QString *error) override
    {
#if defined(__APPLE__)
        const int r = ::fcntl(m_fd, F_FULLFSYNC);
        Q_UNUSED(metadata)
#else
        const int r = metadata ? ::fsync(m_fd) : ::fdatasync(m_fd);
#endif
        if (r != 0) {
            return fail(error, QStringLiteral("Could not sync"), m_path, errno);
        }
        return true;
    }

private:
    int m_fd;
    QString m_path;
};

class PosixLock : public BoxFileSystem::Lock
{
public:
    explicit PosixLock(int fd)
        : m_fd(fd)
    {
    }
    ~PosixLock() override { ::close(m_fd); } // closing releases the flock
    PosixLock(const PosixLock &) = delete;
    PosixLock &operator=(const PosixLock &) = delete;

private:
    int m_fd;
};

// The 0600 given to open applies only when O_CREAT makes the file. The fchmod that follows also
// narrows a file that already exists, unless restrictMode is false.
int openFd(const QString &path, int flags, QString *error, bool restrictMode = true)
{
    int fd;
    do {
        fd = ::open(native(path).constData(), flags | O_CLOEXEC, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(error, QStringLiteral("Could not open"), path, errno);
        return -1;
    }
    // A file left by an older build or copied in keeps no wider rights.
    if (restrictMode && ::fchmod(fd, kFileMode) != 0) {
        // errno is saved before close, which may change it.
        const int err = errno;
        ::close(fd);
        fail(error, QStringLiteral("Could not restrict"), path, err);
        return -1;
    }
    return fd;
}

} // namespace

bool PosixFileSystem::exists(const QString &path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0;
}

bool PosixFileSystem::makeDirectory(const QString &path, QString *error)
{
    // Makes the path and any missing parents. An existing directory counts as success, and
    // anything else already at the path fails with ENOTDIR.
    const QString clean = QDir::cleanPath(path);
    struct stat st;
    if (::stat(native(clean).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return true;
        }
        return fail(error, QStringLiteral("Not a directory:"), clean, ENOTDIR);
    }
    const QString parent = QFileInfo(clean).path();
    // The recursion stops where QFileInfo gives back the same path: at the root, or at "." for a
    // relative path.
    if (parent != clean && !makeDirectory(parent, error)) {
        return false;
    }
    // EEXIST is accepted because another process may have made the directory after the stat.
    if (::mkdir(native(clean).constData(), kDirMode) != 0 && errno != EEXIST) {
        return fail(error, QStringLiteral("Could not create the directory"), clean, errno);
    }
    return true;
}

std::unique_ptr<BoxFileSystem::File> PosixFileSystem::open(const QString &path, OpenMode mode, QString *error)
{
    if (mode == OpenMode::Read) {
        // What is only read is not ours to restrict.
        const int fd = openFd(path, O_RDONLY | O_NOFOLLOW, error, false);
        return fd < 0 ? nullptr : std::make_unique<PosixFile>(fd, path);
    }
    // Create opens the file or makes it, Truncate also empties it, and Fresh fails when anything,
    // a symbolic link included, is already there. Any other mode opens only an existing file.
    int flags = O_RDWR;
    if (mode == OpenMode::Create) {
        flags |= O_CREAT;
    } else if (mode == OpenMode::Truncate) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode == OpenMode::Fresh) {
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    const int fd = openFd(path, flags, error);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd, path);
}

bool PosixFileSystem::rename(const QString &from, const QString &to, QString *error)
{
    // rename replaces an existing target in one step; the error names only the source path.
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        return fail(error, QStringLiteral("Could not rename"), from, errno);
    }
    return true;
}

bool PosixFileSystem::remove(const QString &path, QString *error)
{
    if (::unlink(native(path).constData()) != 0) {
        return fail(error, QStringLiteral("Could not delete"), path, errno);
    }
    return true;
}

bool PosixFileSystem::syncDirectory(const QString &path, QString *error)
{
    // Syncing the directory makes its entries durable: a creation, rename or removal done inside
    // it.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return fail(error, QStringLiteral("Could not open the directory"), path, errno);
    }
    const bool ok = ::fsync(fd) == 0;
    // errno is taken before close can change it.
    const int err = errno;
    ::close(fd);
    if (!ok) {
        return fail(error, QStringLiteral("Could not sync the directory"), path, err);
    }
    return true;
}

std::unique_ptr<BoxFileSystem::Lock> PosixFileSystem::lock(const QString &path, QString *error)
{
    // The holder deletes the lock file when it closes its box. Should that
    // happen between our open and our flock, we would hold a lock on a file
    // nobody else can see; check that the path still names our file.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = openFd(path, O_RDWR | O_CREAT | O_TRUNC, error);
        if (fd < 0) {
            return nullptr;
        }
        int r;
        do {
            // LOCK_NB makes a lock held through another descriptor fail at once instead of
            // waiting.
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int err = errno;
            ::close(fd);
            fail(error, QStringLiteral("Could not lock"), path, err);
            return nullptr;
        }
        struct stat held;
        struct stat named;
        // The same device and inode mean the path still names the locked file. Otherwise, or when
        // the stat fails, the file was removed or replaced after our open, and the attempt starts
        // over with a new descriptor.
        if (::fstat(fd, &held) == 0 && ::stat(native(path).constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            return std::make_unique<PosixLock>(fd);
        }
        ::close(fd);
    }
    // Five attempts lost this way end the call with EAGAIN.
    fail(error, QStringLiteral("Could not lock"), path, EAGAIN);
    return nullptr;
}
