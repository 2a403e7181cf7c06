/*
 * Clears what stands where a note file must go, tests for a note, removes one for good and reads
 * one as a JSON object. A directory in the way is removed when empty, or else renamed to its name
 * plus ".aside-" and `nowMs`; a symbolic link is renamed aside itself through BoxFileSystem. Every
 * helper answers with a bool or an optional and logs under the caller's `who`.
 */
#include "sync/notefolder.h"

#include "store/boxfilesystem.h"
#include "store/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

bool NoteFolder::moveAside(const QString &path, qint64 nowMs, const char *who)
{
    const QFileInfo info(path);
    // Only a directory is handled here: nothing there, or a plain file, counts as clear.
    if (!info.isDir()) {
        return true;
    }
    QDir parent = info.dir();
    const QString name = info.fileName();
    // rmdir removes only an empty directory.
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

bool NoteFolder::clearPlace(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who)
{
    // Tested first because QFileInfo::isDir follows a link, so a link to a directory would
    // otherwise have its target renamed.
    if (QFileInfo(path).isSymbolicLink()) {
        return moveLinkAside(files, path, nowMs, who);
    }
    return moveAside(path, nowMs, who);
}

bool NoteFolder::isNote(BoxFileSystem &files, const QString &path)
{
    // A note is a plain file that exists at a non-empty path.
    return !path.isEmpty() && files.exists(path) && WholeFile::isPlainFile(path);
}

bool NoteFolder::removeWhole(BoxFileSystem &files, const QString &directory, const QString &path, QString *error)
{
    // Nothing to remove counts as removed.
    if (!isNote(files, path)) {
        return true;
    }
    QString message;
    // The directory is synced after the remove so that the removal itself reaches the disk; either
    // failure returns the message.
    if (!files.remove(path, &message) || !files.syncDirectory(directory, &message)) {
        if (error) {
            *error = message;
        }
        return false;
    }
    return true;
}

bool NoteFolder::clearBlockers(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who)
{
    if (path.isEmpty()) {
        return true;
    }
    bool clear = true;
    for (const QString &blocked : QStringList{path, path + u".tmp"_s}) {
        // clearPlace comes first so the ".tmp" place is cleared even when the path itself could
        // not be.
        clear = clearPlace(files, blocked, nowMs, who) && clear;
    }
    return clear;
}

// Nothing for a path that is absent or no plain file, silently, and for one unreadable, not JSON
// or not an object, with a warning.
std::optional<Json> NoteFolder::readObject(BoxFileSystem &files, const QString &path, const char *who)
{
    if (!isNote(files, path)) {
        return std::nullopt;
    }
    QString message;
    const std::optional<QByteArray> text = WholeFile::read(files, path, &message);
    if (!text) {
        qWarning().noquote() << who << "unreadable:" << message;
        return std::nullopt;
    }
    std::optional<Json> object = JsonText::read(*text);
    if (!object || !object->is_object()) {
        qWarning().noquote() << who << "not a note, ignored";
        return std::nullopt;
    }
    return object;
}
