#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class BoxFileSystem;

// The notes the synchronisation keeps beside the box files are files of
// ours; a folder found in a note's place would block it for good, and a
// symbolic link would lead its writes to a file that is not.
//
// The small notes that are replaced whole (the pending replacement, the
// pending creation) are read, written and removed here, through the store's
// file system so that tests can fail them.
namespace NoteFolder {

// A note at `path`: a file there, not a folder (nothing could ever have
// been renamed over a folder).
bool isNote(BoxFileSystem &files, const QString &path);
// Writes `text` to `<path>.tmp`, syncs it, renames it over `path` and syncs
// the folder `directory`: a cut leaves the old note or the new one, whole.
// False (with `error`) when a step failed.
bool writeWhole(BoxFileSystem &files, const QString &directory, const QString &path, const QByteArray &text,
                QString *error);
// The whole note, or nothing (with `error`) when it cannot be read.
std::optional<QByteArray> readWhole(BoxFileSystem &files, const QString &path, QString *error);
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

} // namespace NoteFolder
