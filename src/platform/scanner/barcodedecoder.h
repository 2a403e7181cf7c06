#pragma once

#include <QImage>
#include <QString>

// Reads the first barcode of a picture: image in, text out. Barcodes only
// (the linear symbologies: Code 128, EAN, UPC, Code 39 and the like); QR
// codes and the other matrix codes are not looked for. Used by the camera
// scanner on each frame, and by anyone who needs to read a saved picture.
namespace BarcodeDecoder {

// The text of the barcode found, or a null QString when there is none.
QString decode(const QImage &image);

} // namespace BarcodeDecoder
