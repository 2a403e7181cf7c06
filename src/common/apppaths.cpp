/*
 * Resolves the program's data directory from VUNO_DATA_DIR, or else the platform's application
 * data location, and creates it restricted to its owner before returning its cleaned path.
 */
#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace AppPaths {

QString dataDir()
{
    QString dir = qEnvironmentVariable("VUNO_DATA_DIR");
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    ensurePrivateDir(dir);
    return QDir::cleanPath(dir);
}

bool ensurePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path)) {
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace AppPaths
