#pragma once

#include "platform/prefs/preferences.h"

#include <QFile>
#include <QString>
#include <QStringList>

// The program's preferences in a test's data directory
// ("preferences.json"), with its secrets in memory, loaded and installed as
// the program's preferences for the fixture's lifetime.
class TempPreferences : public Preferences
{
public:
    explicit TempPreferences(const QString &directory);
    ~TempPreferences();
};

// What a store holds, as the program reads it: each key in order, "key=value".
inline QStringList preferencesSeen(const Preferences &prefs)
{
    QStringList out;
    for (const QString &key : prefs.keys()) {
        out << key + u'=' + prefs.getString(key);
    }
    return out;
}

// A file's bytes, or nothing when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
