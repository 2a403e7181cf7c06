#pragma once

#include "sync/pendingreplacement.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

// Names the preferences' file while a download is replacing the boxes, for
// a RefusingFileSystem to refuse it there; `before` keeps the file as the
// first refusal found it:
//
//     const PreferencesDuringReplacement prefsFile(fx->prefs.filePath());
//     files.failFiles(prefsFile, sync, error);
//     ... QCOMPARE(fileBytes, **prefsFile.before);
struct PreferencesDuringReplacement {
    explicit PreferencesDuringReplacement(QString path)
        : file(std::move(path))
    {
    }

    bool operator()(const QString &path) const
    {
        if (!path.startsWith(file) || !PendingReplacement::isPending()) {
            return false;
        }
        if (!*before) {
            QFile read(file);
            *before = read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
        }
        return true;
    }

    QString file;
    std::shared_ptr<std::optional<QByteArray>> before = std::make_shared<std::optional<QByteArray>>();
};
