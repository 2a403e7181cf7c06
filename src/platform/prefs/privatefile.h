#pragma once

#include <QJsonObject>
#include <QString>

// A JSON object in a file that only its owner may read (mode 0600, in a
// 0700 directory), replaced atomically on every write.
namespace PrivateFile {
// A missing file reads as an empty object. False (with `error`) when the
// file cannot be read or is not a JSON object.
bool readObject(const QString &path, QJsonObject *object, QString *error);
bool writeObject(const QString &path, const QJsonObject &object, QString *error);
} // namespace PrivateFile
