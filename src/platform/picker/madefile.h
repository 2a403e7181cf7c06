#pragma once

#include <QByteArray>
#include <QString>

class BoxFileSystem;

// The files the program makes for something else to read: a label picture
// sent to the service, a label sheet handed to a viewer. A file is handed
// over only once it is whole on disk: written to a temporary, synced,
// renamed over the old one (WholeFile::replace), then its size checked. A
// full disk must never pass an empty or cut picture to the service as the
// label ordered.
//
//     QString error;
//     if (!MadeFile::write(path, png, &error)) ... say Startup::writeFailureText(error) ...
namespace MadeFile {

// False (and the file system's words in `error`) when any step is refused,
// leaving the file as it was, or when the file then holds another number
// of bytes than `bytes`, which is then removed.
bool write(const QString &path, const QByteArray &bytes, QString *error);

// The file system they are written through: the real one unless a test
// set its own (nullptr: back to the real one). It must outlive its use.
void setFileSystem(BoxFileSystem *files);

} // namespace MadeFile
