#pragma once

#include "platform/net/jsontext.h"

#include <QString>

// A JSON object in a file that only its owner may read (mode 0600, in a
// 0700 directory), replaced atomically on every write. Read and written by
// JsonText: keys stay in the order written, and a text keeps a leading
// U+FEFF (QJsonDocument, which wrote these files before, drops it on reading).
namespace PrivateFile {
// A missing or blank file reads as an empty object. False (with `error`)
// when the file cannot be read or is not a JSON object.
bool readObject(const QString &path, Json *object, QString *error);
bool writeObject(const QString &path, const Json &object, QString *error);
} // namespace PrivateFile
