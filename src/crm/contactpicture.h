#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// A contact's picture as the contact screens draw it: the drawn avatar for
// "default.png", otherwise the record's base64 text decoded.
namespace ContactPicture {

enum class Fit {
    Stretch, // the picture stretched to the shape
    Cover,   // scaled to cover the shape, the overflow cut off
};

// The picture of a record's `avatar`; null when the text does not decode
// to a picture.
QImage image(const QString &avatar);
// The picture of a file; null when it cannot be read as one.
QImage fileImage(const QString &path);

// `picture` clipped to an ellipse filling `size`, with a ring of `ringWidth`
// in `ring` when that is valid. An empty (transparent) ellipse when the
// picture is null.
QPixmap oval(const QImage &picture, QSize size, Fit fit, const QColor &ring = QColor(), int ringWidth = 0);

} // namespace ContactPicture
