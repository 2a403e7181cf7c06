#pragma once

#include "platform/net/jsontext.h"
#include "store/wholefile.h"

#include <QString>

class BoxFileSystem;

// A JSON object in a file that only its owner may read (mode 0600, in a
// 0700 directory), replaced whole on every write by WholeFile::replace
// through `files`: a write the disk refuses leaves the file as it was and
// returns false with the file system's message; `holds` (when given) says
// what the file holds then, the new text only when the earlier could not be
// put back after a failed folder sync. Read and written by
// JsonText: keys stay in the order written, and a text keeps a leading
// U+FEFF (QJsonDocument, which wrote these files before, drops it on reading).
namespace PrivateFile {
// A missing or blank file reads as an empty object. False (with `error`)
// when the file cannot be read or is not a JSON object.
bool readObject(const QString &path, Json *object, QString *error);
bool writeObject(BoxFileSystem &files, const QString &path, const Json &object, QString *error,
                 WholeFile::Holds *holds = nullptr);
} // namespace PrivateFile
