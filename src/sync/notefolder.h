#pragma once

#include "platform/net/jsontext.h"

#include <QByteArray>
#include <QString>

#include <optional>

class BoxFileSystem;

// The notes the synchronisation keeps beside the box files are files of
// ours; a folder found in a note's place would block it for good, and a
// symbolic link would lead its writes to a file that is not.
//
// The small notes that are replaced whole (the pending replacement, the
// pending creation) are written by WholeFile::replace and read by
// WholeFile::read, through the store's file system so that tests can fail
// them; a symbolic link in a note's place is never read.
namespace NoteFolder {

// A note at `path`: a plain file there, not a folder (nothing could ever
// have been renamed over a folder) nor a symbolic link (not ours to read).
bool isNote(BoxFileSystem &files, const QString &path);
// Removes the note and syncs its folder; true when there was none.
bool removeWhole(BoxFileSystem &files, const QString &directory, const QString &path, QString *error);

// Clears a folder at `path`: an empty one is removed, another is kept under
// the name `<name>.aside-<nowMs>`. Each step is logged under `who`. True
// when nothing is left in the way (or nothing was).
bool moveAside(const QString &path, qint64 nowMs, const char *who);

// Renames a symbolic link at `path` to `<name>.aside-<nowMs>`, never
// following it: what it points at (a file, a folder, nothing) is left as it
// was. Logged under `who`. True when no link is left in the way (or none
// was).
bool moveLinkAside(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who);

// Clears a note's place of a symbolic link (moveLinkAside) or a folder
// (moveAside). True when nothing is left in the way.
bool clearPlace(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who);

// Clears the places of the note at `path` and of its temporary file
// (clearPlace). True when nothing is left in the way of either.
bool clearBlockers(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who);

// The note at `path` as a JSON object, or nullopt when there is none, or
// it cannot be read or is no object (logged under `who`).
std::optional<Json> readObject(BoxFileSystem &files, const QString &path, const char *who);

} // namespace NoteFolder
