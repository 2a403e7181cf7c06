#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh private data directory for one test: sets VUNO_DATA_DIR to it for
// the test's lifetime and restores the previous value afterwards.
class TempDataDir
{
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir &) = delete;
    TempDataDir &operator=(const TempDataDir &) = delete;

    QString path() const;
    QString filePath(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
