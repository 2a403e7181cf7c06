// Flattens the picture onto white, converts it to 8-bit grey and passes the pixels to ZXing with
// only the linear formats enabled and the slower, rotated search turned on. No result, an invalid
// result or any thrown std::exception all give a null string.
#define ZX_USE_UTF8 1
#include "platform/scanner/barcodedecoder.h"

#include <ZXing/BarcodeFormat.h>
#include <QPainter>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include <exception>

QString BarcodeDecoder::decode(const QImage &image)
{
    if (image.isNull()) {
        return {};
    }
    // A transparent pixel counts as white paper, not as the black its colour
    // channels may hold.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        // bytesPerLine is passed as the row stride because Qt pads each scan line to a multiple of
        // four bytes.
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) {
            return {};
        }
        return QString::fromStdString(result.text());
    } catch (const std::exception &) {
        return {};
    }
}
