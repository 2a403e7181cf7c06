#pragma once

#include <QString>

// Where the program keeps its files: the application's private data
// directory (QStandardPaths::AppDataLocation), or VUNO_DATA_DIR when set so
// that a test or a demo shop is one directory. Created with mode 0700.
namespace AppPaths {
QString dataDir();
// Creates `path` (and parents) when missing and restricts it to the owner.
bool ensurePrivateDir(const QString &path);
} // namespace AppPaths
