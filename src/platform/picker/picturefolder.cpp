#include "platform/picker/picturefolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

QString PictureFolder::path()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vuno-pictures-XXXXXX"));
        if (dir->isValid()) {
            QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return dir;
    }();
    return folder->isValid() ? folder->path() : QString();
}

QString PictureFolder::writePng(const QString &name, const QImage &image, QString *error)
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
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    // QSaveFile writes through a link to its target: replace the link itself.
    if (QFileInfo(file).isSymLink() && !QFile::remove(file)) {
        *error = QStringLiteral("cannot replace the link %1").arg(file);
        return {};
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = out.errorString();
        return {};
    }
    return file;
}
