/*
 * Keeps one private temporary folder for the run and writes PNG images into it. path() makes the
 * folder on its first call and returns a null string if that failed. writePng() checks the folder,
 * the name and the image, encodes the PNG in memory, and hands the bytes to MadeFile::write.
 */
#include "platform/picker/picturefolder.h"

#include "platform/picker/madefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

QString PictureFolder::path()
{
    // Made once, on the first call; QTemporaryDir's destructor removes it and its contents at
    // exit.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vuno-pictures-XXXXXX"));
        if (dir->isValid()) {
            QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return dir;
    }();
    return folder->isValid() ? folder->path() : QString();
}

QString PictureFolder::writePng(const QString &name, const QImage &image, QString *error, Written *written)
{
    const QString folder = path();
    if (folder.isNull()) {
        *error = QStringLiteral("no picture folder");
        return {};
    }
    // The name is a barcode text or an id; a slash would leave the folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..") {
        *error = QStringLiteral("not a file name: %1").arg(name);
        return {};
    }
    if (image.isNull()) {
        *error = QStringLiteral("no image");
        return {};
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            *error = QStringLiteral("PNG not encoded");
            return {};
        }
    }
    // Renamed over the old name: a link found there is replaced, never followed.
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!MadeFile::write(file, bytes, error)) {
        // Set only here, so a caller can tell that `error` holds the disk's words; the earlier
        // failures leave it false.
        if (written) {
            written->diskRefused = true;
        }
        return {};
    }
    if (written) {
        written->bytes = bytes;
    }
    return file;
}
