/*
 * An in-memory BoxFileSystem for tests that can fail on demand and simulate power loss. Each file
 * is a shared Node holding its visible data, its durable bytes and a log of unsynced changes.
 * MemoryFile writes update the data and log the change, and sync moves changes into the durable
 * bytes. syncDirectory fixes which names a directory holds in m_durableFiles. crash makes every
 * call fail. reboot raises the epoch, so handles and locks from before it are dead, and restores
 * the listing and every file's data to their durable state.
 */
#include "memoryfilesystem.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {
QString parentOf(const QString &path)
{
    return QFileInfo(path).path();
}
QString injected(const char *what)
{
    return QStringLiteral("Injected %1 failure").arg(QLatin1String(what));
}
} // namespace

class MemoryFile : public BoxFileSystem::File
{
public:
    // Records the epoch at opening, so the handle stops working after a reboot.
    MemoryFile(MemoryFileSystem &fs, std::shared_ptr<MemoryFileSystem::Node> node)
        : m_fs(fs)
        , m_node(std::move(node))
        , m_epoch(fs.m_epoch)
    {
    }

    qint64 size(QString *error) override
    {
        if (!alive(error)) {
            return -1;
        }
        return m_node->data.size();
    }

    bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error) override
    {
        *got = 0;
        if (!alive(error)) {
            return false;
        }
        // With shortReads set, a read returns no bytes, as if the file ended here.
        if (m_fs.shortReads) {
            return true; // as if the file ended here
        }
        // Reading past the end gives fewer bytes: in a 10-byte file, offset 8 with n 5 gives got
        // 2.
        const qint64 available = std::max<qint64>(0, m_node->data.size() - offset);
        *got = std::min(n, available);
        std::memcpy(data, m_node->data.constData() + offset, std::size_t(*got));
        return true;
    }

    bool write(qint64 offset, const char *data, qint64 n, QString *error) override
    {
        if (!alive(error)) {
            return false;
        }
        qint64 landing = n;
        bool fail = false;
        QString failure = injected("write");
        // failWriteAfter is one-shot. The next write lands at most that many bytes, then reports
        // failure, and the setting returns to -1.
        if (m_fs.failWriteAfter >= 0) {
            landing = std::min(n, m_fs.failWriteAfter);
            fail = true;
            m_fs.failWriteAfter = -1;
        }
        // spaceLeft is charged only for growth past the current end; overwriting existing bytes
        // costs nothing. In a 100-byte file with spaceLeft 4, writing 20 bytes at offset 90 wants
        // 10 bytes of growth. Only 14 bytes land, the write fails with no space left, and
        // spaceLeft becomes 0.
        if (m_fs.spaceLeft >= 0) {
            const qint64 growth = std::max<qint64>(0, offset + landing - m_node->data.size());
            if (growth > m_fs.spaceLeft) {
                landing -= growth - m_fs.spaceLeft;
                fail = true;
                failure = QStringLiteral("No space left on device");
            }
            m_fs.spaceLeft -= std::max<qint64>(0, offset + landing - m_node->data.size());
        }
        if (m_node->data.size() < offset + landing) {
            m_node->data.resize(offset + landing, '\0');
        }
        std::memcpy(m_node->data.data() + offset, data, std::size_t(landing));
        // The part that landed is applied and logged even when the write then reports failure,
        // like a partial write on a real disk.
        m_node->unsynced.push_back({offset, QByteArray(data, landing)});
        m_fs.bytesWritten += landing;
        if (fail) {
            *error = failure;
            return false;
        }
        return true;
    }

    bool truncate(qint64 size, QString *error) override
    {
        if (!alive(error)) {
            return false;
        }
        if (m_fs.failTruncate) {
            *error = injected("truncate");
            return false;
        }
        if (m_fs.spaceLeft >= 0 && size < m_node->data.size()) {
            // Truncation returns the freed bytes to spaceLeft.
            m_fs.spaceLeft += m_node->data.size() - size; // a file cut short gives its space back
        }
        m_node->cut(size);
        return true;
    }

    bool sync(bool, QString *error) override
    {
        if (!alive(error)) {
            return false;
        }
        if (m_fs.failSync) {
            // With dropFailedSyncs, a failed sync discards the pending changes. evictDropped also
            // resets the visible data to the durable bytes, padded with zeros to the current size.
            if (m_fs.dropFailedSyncs) {
                m_node->unsynced.clear();
                if (m_fs.evictDropped) {
                    QByteArray held = m_node->durable;
                    held.resize(m_node->data.size(), '\0');
                    m_node->data = held;
                }
            }
            ++m_fs.failedSyncCount;
            *error = injected("sync");
            return false;
        }
        ++m_fs.syncCount;
        // Without dropFailedSyncs, a sync makes the whole current data durable. With it, the
        // logged changes are replayed in order onto the durable bytes. An entry with a size of 0
        // or more is a truncation logged by cut.
        if (!m_fs.dropFailedSyncs) {
            m_node->durable = m_node->data;
        } else {
            for (const MemoryFileSystem::Change &change : m_node->unsynced) {
                if (change.size >= 0) {
                    m_node->durable.resize(change.size, '\0');
                    continue;
                }
                if (m_node->durable.size() < change.offset + change.bytes.size()) {
                    m_node->durable.resize(change.offset + change.bytes.size(), '\0');
                }
                std::memcpy(m_node->durable.data() + change.offset, change.bytes.constData(),
                            std::size_t(change.bytes.size()));
            }
        }
        m_node->unsynced.clear();
        return true;
    }

private:
    bool alive(QString *error) const
    {
        // A handle opened before the last reboot counts as dead even though the system is running
        // again.
        if (m_fs.m_dead || m_epoch != m_fs.m_epoch) {
            *error = QStringLiteral("The machine is off");
            return false;
        }
        return true;
    }

    MemoryFileSystem &m_fs;
    std::shared_ptr<MemoryFileSystem::Node> m_node;
    int m_epoch;
};

class MemoryLock : public BoxFileSystem::Lock
{
public:
    MemoryLock(MemoryFileSystem &fs, QString path)
        : m_fs(fs)
        , m_path(std::move(path))
        , m_epoch(fs.m_epoch)
    {
    }
    ~MemoryLock() override
    {
        // The lock is released only if no reboot came in between. reboot has already cleared
        // m_locked, and the path may since have been locked again.
        if (m_epoch == m_fs.m_epoch) {
            m_fs.m_locked.erase(m_path);
        }
    }
    MemoryLock(const MemoryLock &) = delete;
    MemoryLock &operator=(const MemoryLock &) = delete;

private:
    MemoryFileSystem &m_fs;
    QString m_path;
    int m_epoch;
};

bool MemoryFileSystem::checkAlive(QString *error) const
{
    if (m_dead) {
        *error = QStringLiteral("The machine is off");
        return false;
    }
    return true;
}

bool MemoryFileSystem::exists(const QString &path)
{
    return m_files.count(path) != 0;
}

bool MemoryFileSystem::makeDirectory(const QString &, QString *error)
{
    return checkAlive(error);
}

std::unique_ptr<BoxFileSystem::File> MemoryFileSystem::open(const QString &path, OpenMode mode, QString *error)
{
    if (!checkAlive(error)) {
        return nullptr;
    }
    auto it = m_files.find(path);
    if (it == m_files.end()) {
        // Existing and Read need the file to exist and Fresh needs it absent. Truncate empties an
        // existing file, and a missing file is created in any mode but Existing and Read.
        if (mode == OpenMode::Existing || mode == OpenMode::Read) {
            *error = QStringLiteral("No such file: ") + path;
            return nullptr;
        }
        it = m_files.emplace(path, std::make_shared<Node>()).first;
    } else if (mode == OpenMode::Fresh) {
        *error = QStringLiteral("File exists: ") + path;
        return nullptr;
    } else if (mode == OpenMode::Truncate) {
        it->second->cut(0);
    }
    return std::make_unique<MemoryFile>(*this, it->second);
}

bool MemoryFileSystem::rename(const QString &from, const QString &to, QString *error)
{
    if (!checkAlive(error)) {
        return false;
    }
    if (failRename) {
        *error = injected("rename");
        return false;
    }
    const auto it = m_files.find(from);
    if (it == m_files.end()) {
        *error = QStringLiteral("No such file: ") + from;
        return false;
    }
    // The node itself moves, so handles already open keep writing to the same file under its new
    // name. The new name becomes durable only through syncDirectory.
    auto node = it->second;
    m_files.erase(it);
    m_files[to] = node;
    return true;
}

bool MemoryFileSystem::remove(const QString &path, QString *error)
{
    if (!checkAlive(error)) {
        return false;
    }
    const auto it = m_files.find(path);
    if (it == m_files.end()) {
        *error = QStringLiteral("No such file: ") + path;
        return false;
    }
    if (spaceLeft >= 0) {
        // A removed file returns all its bytes to spaceLeft.
        spaceLeft += it->second->data.size();
    }
    m_files.erase(it);
    return true;
}

bool MemoryFileSystem::syncDirectory(const QString &path, QString *error)
{
    if (!checkAlive(error)) {
        return false;
    }
    // Only direct children of path are affected. Their durable entries are dropped, then re-added
    // from the current listing, so removed names disappear and new ones become durable.
    for (auto it = m_durableFiles.begin(); it != m_durableFiles.end();) {
        it = parentOf(it->first) == path ? m_durableFiles.erase(it) : std::next(it);
    }
    for (const auto &[name, node] : m_files) {
        if (parentOf(name) == path) {
            m_durableFiles[name] = node;
        }
    }
    return true;
}

std::unique_ptr<BoxFileSystem::Lock> MemoryFileSystem::lock(const QString &path, QString *error)
{
    if (!checkAlive(error)) {
        return nullptr;
    }
    if (m_locked.count(path) != 0) {
        *error = QStringLiteral("Could not lock ") + path + QStringLiteral(": Resource temporarily unavailable");
        return nullptr;
    }
    // A missing lock file is created, and the file is always emptied, so lock files hold no bytes.
    auto &node = m_files[path];
    if (!node) {
        node = std::make_shared<Node>();
    }
    node->cut(0);
    m_locked.insert(path);
    return std::make_unique<MemoryLock>(*this, path);
}

QByteArray MemoryFileSystem::contents(const QString &path) const
{
    const auto it = m_files.find(path);
    return it == m_files.end() ? QByteArray() : it->second->data;
}

void MemoryFileSystem::setContents(const QString &path, const QByteArray &bytes)
{
    // The file is durable at once, in both its bytes and the directory listing, so it survives a
    // reboot without any sync.
    auto node = std::make_shared<Node>();
    node->data = bytes;
    node->durable = bytes;
    m_files[path] = node;
    m_durableFiles[path] = node;
}

QStringList MemoryFileSystem::fileNames() const
{
    QStringList names;
    for (const auto &[name, node] : m_files) {
        // Only base names are returned, from all directories together.
        names.append(QFileInfo(name).fileName());
    }
    return names;
}

void MemoryFileSystem::crash()
{
    m_dead = true;
}

void MemoryFileSystem::reboot()
{
    ++m_epoch;
    m_dead = false;
    m_locked.clear();
    // The listing returns to the last syncDirectory state. Each node's data then returns to its
    // durable bytes, with no pending changes left.
    m_files = m_durableFiles;
    for (auto &[name, node] : m_files) {
        node->data = node->durable;
        node->unsynced.clear();
    }
}

void MemoryFileSystem::Node::cut(qint64 size)
{
    data.resize(size, '\0');
    // The cut is logged, so a sync that replays changes applies it in its proper order.
    unsynced.push_back({0, {}, size});
}
