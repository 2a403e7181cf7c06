#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class BoxFileSystem;

// The one road of the files the program replaces whole (the preferences,
// the credential file, the notes beside the boxes), through a BoxFileSystem
// so that tests can fail any step of it.
//
// The new text goes to `<path>.tmp`, made anew (a symbolic link or a folder
// found there is moved aside to `<path>.tmp.aside-<ms>`, never followed nor
// written into); every write, then the sync, is checked before the rename
// over `path`, and the folder is synced after it. On any failure the
// temporary is removed, `path` holds what it held before (a refused folder
// sync puts the earlier text back) and the caller gets the file system's
// message: a refused disk never leaves a file emptied or cut short, and
// never passes for success.
//
// Only when the folder's sync and then the putting back both fail does
// `path` keep the new text after a false: `holds` says so, and a caller
// that keeps the text in memory too keeps the new one, as the file does.
//
//     QString error;
//     WholeFile::Holds holds;
//     if (!WholeFile::replace(files, path, text, &error, &holds)) ... // say `error`; `holds` is in the file
namespace WholeFile {

// What the file holds once replace() has returned.
enum class Holds {
    Earlier, // what it held before (or still nothing)
    New,     // the new text: written, though a cut may bring the earlier one back if false
};

bool replace(BoxFileSystem &files, const QString &path, QByteArrayView bytes, QString *error, Holds *holds = nullptr);

// The whole file at `path`. A symbolic link or a folder there is not read
// (nullopt, with why in `error`); nor is a missing file (`error` empty).
std::optional<QByteArray> read(BoxFileSystem &files, const QString &path, QString *error);

// A plain file at `path`: not missing, not a folder, not a symbolic link.
bool isPlainFile(const QString &path);

} // namespace WholeFile
