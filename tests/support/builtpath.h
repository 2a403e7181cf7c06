#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// A path that the build gave relative to the folder of the test program
// (vuno_test_path in tests/CMakeLists.txt), made whole.
inline QString builtPath(const char *relativeToTheProgram)
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(relativeToTheProgram)));
}
