#pragma once

#include <QString>

// The notes the synchronisation keeps beside the box files are files of
// ours; a folder found in a note's place would block it for good.
namespace NoteFolder {

// Clears a folder at `path`: an empty one is removed, another is kept under
// the name `<name>.aside-<nowMs>`. Each step is logged under `who`. True
// when nothing is left in the way (or nothing was).
bool moveAside(const QString &path, qint64 nowMs, const char *who);

} // namespace NoteFolder
