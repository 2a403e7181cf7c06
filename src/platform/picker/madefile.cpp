#include "platform/picker/madefile.h"

#include "store/boxfilesystem.h"
#include "store/wholefile.h"

#include <QDebug>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
BoxFileSystem *&override()
{
    static BoxFileSystem *files = nullptr;
    return files;
}
} // namespace

bool MadeFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    BoxFileSystem &files = override() ? *override() : *BoxFileSystem::standard();
    if (!WholeFile::replace(files, path, bytes, error)) {
        return false;
    }
    // A system may take every write and its sync and still hold less; what
    // is handed over is what the disk gives back.
    QString message;
    const std::unique_ptr<BoxFileSystem::File> file = files.open(path, BoxFileSystem::OpenMode::Read, &message);
    const qint64 size = file ? file->size(&message) : -1;
    if (size != bytes.size()) {
        *error = size < 0 ? message : u"the file holds %1 of its %2 bytes"_s.arg(size).arg(bytes.size());
        if (QString why; size >= 0 && !files.remove(path, &why)) {
            qWarning().noquote() << "a cut file stays:" << why;
        }
        return false;
    }
    return true;
}

void MadeFile::setFileSystem(BoxFileSystem *files)
{
    override() = files;
}
