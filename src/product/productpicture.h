#pragma once

#include <QPixmap>
#include <QString>

// The round pictures of products: a record's `image` (the Base64 text of a
// picture file, or "default.png" for none) or a picture file, cut to a circle.
namespace ProductPicture {

// `image` decoded into a circle of `diameter`; `asset` (a resource path)
// when `image` is "default.png" or cannot be read as a picture.
QPixmap ofImage(const QString &image, int diameter, const QString &asset);
// The picture file at `path` in a circle; `asset` when it cannot be read.
QPixmap ofFile(const QString &path, int diameter, const QString &asset);

} // namespace ProductPicture
