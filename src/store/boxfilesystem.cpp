/*
 * Supplies the shared defaults behind the file-system interface: a whole-file read built on read()
 * into a buffer the returned object owns, the wall clock, console output, cutting a system message
 * down to its last part, and the one real file system for the process.
 */
#include "store/boxfilesystem.h"

#include "store/posixfilesystem.h"

#include <QDateTime>

#include <cstdio>

namespace {
class OwnedContents : public BoxFileSystem::Contents
{
public:
    explicit OwnedContents(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    QByteArrayView bytes() const override { return m_bytes; }

private:
    QByteArray m_bytes;
};
} // namespace

std::unique_ptr<BoxFileSystem::Contents> BoxFileSystem::File::readAll(qint64 size, QString *error)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    if (!read(0, bytes.data(), size, &got, error)) {
        return nullptr;
    }
    // A file shorter than `size` yields fewer bytes, so the buffer shrinks to what was read and
    // bytes() never shows the uninitialized tail.
    bytes.resize(got);
    return std::make_unique<OwnedContents>(std::move(bytes));
}

qint64 BoxFileSystem::nowMs()
{
    // The store sits below the program's Clock; tests pin time through this seam.
    return QDateTime::currentMSecsSinceEpoch();
}

void BoxFileSystem::print(const QString &line)
{
    const QByteArray text = line.toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString BoxFileSystem::systemError(const QString &message)
{
    // The real file system's messages end "<what> <path>: <strerror>", and
    // no system error holds ": ".
    const qsizetype colon = message.lastIndexOf(QStringLiteral(": "));
    // A message whose part before the last ": " has no '/' names no path and comes back whole;
    // "Could not open /x/b.box: Permission denied" gives "Permission denied".
    if (colon < 0 || !message.left(colon).contains(u'/')) {
        return message;
    }
    return message.mid(colon + 2);
}

BoxFileSystem *BoxFileSystem::standard()
{
    // A function-local static is built on the first call, and every caller gets that same
    // instance.
    static PosixFileSystem fileSystem;
    return &fileSystem;
}
