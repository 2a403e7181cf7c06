#include "sync/notefolder.h"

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
