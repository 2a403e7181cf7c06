#include "sync/notefolder.h"

#include "store/boxfilesystem.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

bool NoteFolder::moveAside(const QString &path, qint64 nowMs, const char *who)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        return true;
    }
    QDir parent = info.dir();
    const QString name = info.fileName();
    if (parent.rmdir(name)) {
        qWarning().noquote() << who << "removed the empty folder" << path;
        return true;
    }
    // Not ours to delete: kept under another name.
    const QString aside = name + u".aside-"_s + QString::number(nowMs);
    if (parent.rename(name, aside)) {
        qWarning().noquote() << who << "moved the folder" << path << "aside to" << aside;
        return true;
    }
    return false;
}

bool NoteFolder::moveLinkAside(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who)
{
    const QFileInfo info(path);
    if (!info.isSymbolicLink()) {
        return true;
    }
    const QString target = info.symLinkTarget();
    // A rename moves the link itself, whatever it points at.
    const QString aside = path + u".aside-"_s + QString::number(nowMs);
    QString message;
    if (!files.rename(path, aside, &message)) {
        qWarning().noquote() << who << "the symbolic link" << path << "cannot be moved aside:" << message;
        return false;
    }
    qWarning().noquote() << who
                         << u"moved the symbolic link %1 (to %2) aside to %3"_s.arg(path, target,
                                                                                    QFileInfo(aside).fileName());
    return true;
}

bool NoteFolder::isNote(BoxFileSystem &files, const QString &path)
{
    return !path.isEmpty() && files.exists(path) && !QFileInfo(path).isDir();
}

bool NoteFolder::writeWhole(BoxFileSystem &files, const QString &directory, const QString &path, const QByteArray &text,
                            QString *error)
{
    const QString temporary = path + u".tmp"_s;
    QString message;
    auto file = files.open(temporary, BoxFileSystem::OpenMode::Truncate, &message);
    bool written = file && file->write(0, text.constData(), text.size(), &message) && file->sync(true, &message);
    file.reset();
    written = written && files.rename(temporary, path, &message) && files.syncDirectory(directory, &message);
    if (!written && error) {
        *error = message;
    }
    return written;
}

std::optional<QByteArray> NoteFolder::readWhole(BoxFileSystem &files, const QString &path, QString *error)
{
    QString message;
    auto file = files.open(path, BoxFileSystem::OpenMode::Existing, &message);
    const qint64 size = file ? file->size(&message) : -1;
    QByteArray text(qMax<qint64>(size, 0), '\0');
    qint64 got = 0;
    if (size < 0 || !file->read(0, text.data(), size, &got, &message)) {
        if (error) {
            *error = message;
        }
        return std::nullopt;
    }
    text.truncate(got);
    return text;
}

bool NoteFolder::removeWhole(BoxFileSystem &files, const QString &directory, const QString &path, QString *error)
{
    if (!isNote(files, path)) {
        return true;
    }
    QString message;
    if (!files.remove(path, &message) || !files.syncDirectory(directory, &message)) {
        if (error) {
            *error = message;
        }
        return false;
    }
    return true;
}
