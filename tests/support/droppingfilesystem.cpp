/*
 * Wraps the real file system so that a simulated power cut undoes every change not yet synced. Per
 * path a shared Disk keeps the durable bytes and a queue of unsynced changes; writes and
 * truncations reach the real file at once and are also queued, and a successful sync replays the
 * queue into the durable copy. cut bumps an epoch that makes every earlier file fail, then
 * rewrites each known real file with its durable bytes.
 */
#include "droppingfilesystem.h"

#include <cstring>

class DroppingFileSystem::DroppingFile : public BoxFileSystem::File
{
public:
    DroppingFile(std::unique_ptr<File> inner, DroppingFileSystem &files, std::shared_ptr<Disk> disk, QString path)
        : m_inner(std::move(inner))
        , m_files(files)
        , m_disk(std::move(disk))
        , m_path(std::move(path))
        , m_epoch(files.m_epoch)
    {
    }
    qint64 size(QString *error) override { return alive(error) ? m_inner->size(error) : -1; }
    bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error) override
    {
        *got = 0;
        return alive(error) && m_inner->read(offset, data, n, got, error);
    }
    std::unique_ptr<Contents> readAll(qint64 size, QString *error) override
    {
        return alive(error) ? m_inner->readAll(size, error) : nullptr;
    }
    bool write(qint64 offset, const char *data, qint64 n, QString *error) override
    {
        if (!alive(error) || !m_inner->write(offset, data, n, error)) {
            return false;
        }
        // A size of -1 marks a write; truncations, including opens that empty the file, carry the
        // new size instead.
        m_disk->unsynced.push_back({offset, QByteArray(data, n), -1});
        return true;
    }
    bool truncate(qint64 size, QString *error) override
    {
        if (!alive(error) || !m_inner->truncate(size, error)) {
            return false;
        }
        m_disk->unsynced.push_back({0, {}, size});
        return true;
    }
    bool sync(bool metadata, QString *error) override
    {
        if (!alive(error)) {
            return false;
        }
        // A failed sync drops the queue as well, so those changes never reach the durable copy and
        // a later cut loses them.
        if (m_files.failsSync && m_files.failsSync(m_path)) {
            m_disk->unsynced.clear();
            *error = QStringLiteral("Input/output error");
            return false;
        }
        if (!m_inner->sync(metadata, error)) {
            return false;
        }
        QByteArray &durable = m_disk->durable;
        // Replayed in order: durable "abcd" with a truncation to 0 then "xy" written at 0 becomes
        // "xy"; a write past the end fills the gap with zero bytes.
        for (const Disk::Change &change : m_disk->unsynced) {
            if (change.size >= 0) {
                durable.resize(change.size, '\0');
                continue;
            }
            if (durable.size() < change.offset + change.bytes.size()) {
                durable.resize(change.offset + change.bytes.size(), '\0');
            }
            std::memcpy(durable.data() + change.offset, change.bytes.constData(), std::size_t(change.bytes.size()));
        }
        m_disk->unsynced.clear();
        return true;
    }

private:
    bool alive(QString *error) const
    {
        // Any file opened before the last cut fails every call, as a handle would after power
        // loss.
        if (m_epoch != m_files.m_epoch) {
            *error = QStringLiteral("The power was cut");
            return false;
        }
        return true;
    }

    std::unique_ptr<File> m_inner;
    DroppingFileSystem &m_files;
    std::shared_ptr<Disk> m_disk;
    QString m_path;
    int m_epoch;
};

std::unique_ptr<BoxFileSystem::File> DroppingFileSystem::open(const QString &path, OpenMode mode, QString *error)
{
    // The first open of a path takes what the real file holds as already durable; a missing file
    // leaves it empty, and errors of that read are discarded.
    std::shared_ptr<Disk> &disk = m_disks[path];
    if (!disk) {
        disk = std::make_shared<Disk>();
        QString missing;
        if (auto before = real()->open(path, OpenMode::Existing, &missing)) {
            const auto contents = before->readAll(before->size(&missing), &missing);
            if (contents) {
                disk->durable = contents->bytes().toByteArray();
            }
        }
    }
    std::unique_ptr<File> inner = real()->open(path, mode, error);
    if (!inner) {
        return nullptr;
    }
    // Emptying on open is queued like any truncation, so a cut before the next sync brings the old
    // bytes back.
    if (mode == OpenMode::Truncate || mode == OpenMode::Fresh) {
        disk->unsynced.push_back({0, {}, 0});
    }
    return std::make_unique<DroppingFile>(std::move(inner), *this, disk, path);
}

bool DroppingFileSystem::rename(const QString &from, const QString &to, QString *error)
{
    if (!real()->rename(from, to, error)) {
        return false;
    }
    const auto it = m_disks.find(from);
    if (it == m_disks.end()) {
        m_disks.erase(to); // what it holds now was never seen
    } else {
        m_disks[to] = it->second;
        m_disks.erase(it);
    }
    return true;
}

bool DroppingFileSystem::remove(const QString &path, QString *error)
{
    if (!real()->remove(path, error)) {
        return false;
    }
    m_disks.erase(path);
    return true;
}

void DroppingFileSystem::cut()
{
    ++m_epoch;
    for (auto &[path, disk] : m_disks) {
        disk->unsynced.clear();
        QString error;
        // Each known path is rewritten with its durable bytes; a path that no longer opens is
        // skipped and errors are ignored.
        auto file = real()->open(path, OpenMode::Existing, &error);
        if (file && file->truncate(0, &error)) {
            file->write(0, disk->durable.constData(), disk->durable.size(), &error);
        }
    }
}
