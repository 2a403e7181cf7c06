#include "store/wholefile.h"

#include "store/boxfilesystem.h"

#include <QDebug>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

void tell(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
}

// The temporary's name is ours; what a cut left there is a temporary of
// ours and goes. A symbolic link or a folder is not: renamed aside (a
// rename moves the link itself, or the folder with what it holds).
bool clearTemporary(BoxFileSystem &files, const QString &temporary, QString *error)
{
    const QFileInfo info(temporary);
    if (info.isSymbolicLink() || info.isDir()) {
        const QString aside = temporary + u".aside-"_s + QString::number(files.nowMs());
        if (!files.rename(temporary, aside, error)) {
            return false;
        }
        qWarning().noquote() << "moved" << temporary << "aside to" << QFileInfo(aside).fileName()
                             << "(not a file of ours)";
        return true;
    }
    return !info.exists() || files.remove(temporary, error);
}

// The text in `<path>.tmp`, written and synced, ready to be renamed. On
// failure nothing is left at the temporary's place.
bool writeTemporary(BoxFileSystem &files, const QString &temporary, QByteArrayView bytes, QString *error)
{
    if (!clearTemporary(files, temporary, error)) {
        return false;
    }
    std::unique_ptr<BoxFileSystem::File> file = files.open(temporary, BoxFileSystem::OpenMode::Fresh, error);
    if (!file) {
        return false;
    }
    const bool written = file->write(0, bytes.data(), bytes.size(), error) && file->sync(true, error);
    file.reset();
    if (!written) {
        if (QString why; !files.remove(temporary, &why)) {
            qWarning().noquote() << "the temporary file stays:" << why;
        }
    }
    return written;
}

// The text written to the temporary, then renamed over `path`. On failure
// nothing is left at the temporary's place and `path` is as it was.
bool install(BoxFileSystem &files, const QString &path, QByteArrayView bytes, QString *error)
{
    const QString temporary = path + u".tmp"_s;
    if (!writeTemporary(files, temporary, bytes, error)) {
        return false;
    }
    if (!files.rename(temporary, path, error)) {
        if (QString why; !files.remove(temporary, &why)) {
            qWarning().noquote() << "the temporary file stays:" << why;
        }
        return false;
    }
    return true;
}

} // namespace

bool WholeFile::isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymbolicLink() && info.isFile();
}

std::optional<QByteArray> WholeFile::read(BoxFileSystem &files, const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.isSymbolicLink() && !info.exists()) {
        tell(error, QString());
        return std::nullopt;
    }
    if (!isPlainFile(path)) {
        tell(error, u"Not a file of ours (a folder or a symbolic link): "_s + path);
        return std::nullopt;
    }
    QString message;
    std::unique_ptr<BoxFileSystem::File> file = files.open(path, BoxFileSystem::OpenMode::Read, &message);
    const qint64 size = file ? file->size(&message) : -1;
    QByteArray text(qMax<qint64>(size, 0), '\0');
    qint64 got = 0;
    if (size < 0 || !file->read(0, text.data(), size, &got, &message)) {
        tell(error, message);
        return std::nullopt;
    }
    text.truncate(got);
    return text;
}

bool WholeFile::replace(BoxFileSystem &files, const QString &path, QByteArrayView bytes, QString *error, Holds *holds)
{
    auto left = [holds](Holds what) {
        if (holds) {
            *holds = what;
        }
    };
    left(Holds::Earlier);
    const QString folder = QFileInfo(path).absolutePath();
    // What `path` holds now, to put back should the folder refuse its sync.
    // A symbolic link there cannot be put back: it is replaced, not followed.
    const bool absent = !QFileInfo(path).isSymbolicLink() && !QFileInfo::exists(path);
    const std::optional<QByteArray> before = absent ? std::nullopt : read(files, path, nullptr);

    QString message;
    if (!install(files, path, bytes, &message)) {
        tell(error, message);
        return false;
    }
    if (files.syncDirectory(folder, &message)) {
        left(Holds::New);
        return true;
    }
    // The new name may not outlive a cut, and the caller hears of a
    // failure: the file goes back to what it was, so that neither this run
    // nor the next start trusts a text whose write was refused.
    tell(error, message);
    QString why;
    bool restored = false;
    if (absent) {
        restored = files.remove(path, &why);
    } else if (before) {
        restored = install(files, path, *before, &why);
    } else {
        why = u"its earlier text could not be read"_s;
    }
    if (!restored) {
        left(Holds::New);
        qWarning().noquote() << path << "keeps its new text after its folder's sync failed:" << why;
    } else if (!files.syncDirectory(folder, &why)) {
        qWarning().noquote() << path << "was put back, but its folder's sync failed again:" << why;
    }
    return false;
}
