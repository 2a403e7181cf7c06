#include "store/boxfilesystem.h"

#include "store/posixfilesystem.h"

#include <QDateTime>

#include <cstdio>

qint64 BoxFileSystem::nowMs()
{
    // The store sits below the program's Clock; tests pin time through this seam.
    return QDateTime::currentMSecsSinceEpoch();
}

void BoxFileSystem::print(const QString &line)
{
    const QByteArray text = line.toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

BoxFileSystem *BoxFileSystem::standard()
{
    static PosixFileSystem fileSystem;
    return &fileSystem;
}
