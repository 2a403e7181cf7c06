#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The folder where the program puts the pictures it makes (barcode PNGs,
// camera stills): a folder of its own under the system's temporary
// directory, made once per run with a random name and mode 0700, so that no
// other local user can put a link or a file of their own where a picture is
// written. It goes away when the program ends.
namespace PictureFolder {

// The folder's path; a null QString when it could not be made.
QString path();

// What writePng() did, for a caller that hands the file on.
struct Written {
    QByteArray bytes;         // the PNG the file holds
    bool diskRefused = false; // on failure: the disk's refusal, `error` in its words
};

// Writes `image` as PNG to path()/name + ".png", replacing an earlier file
// of that name in one step, whole on disk (MadeFile::write). Returns the
// file's path, or a null QString (and `error`) on failure.
QString writePng(const QString &name, const QImage &image, QString *error, Written *written = nullptr);

} // namespace PictureFolder
