#pragma once

#include <QString>

class BoxFileSystem;

// The notes the synchronisation keeps beside the box files are files of
// ours; a folder found in a note's place would block it for good, and a
// symbolic link would lead its writes to a file that is not.
namespace NoteFolder {

// Clears a folder at `path`: an empty one is removed, another is kept under
// the name `<name>.aside-<nowMs>`. Each step is logged under `who`. True
// when nothing is left in the way (or nothing was).
bool moveAside(const QString &path, qint64 nowMs, const char *who);

// Renames a symbolic link at `path` to `<name>.aside-<nowMs>`, never
// following it: what it points at (a file, a folder, nothing) is left as it
// was. Logged under `who`. True when no link is left in the way (or none
// was).
bool moveLinkAside(BoxFileSystem &files, const QString &path, qint64 nowMs, const char *who);

} // namespace NoteFolder
