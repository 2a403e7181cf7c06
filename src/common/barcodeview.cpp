/*
 * Encodes a text as Code 128 modules through ZXing and paints them as a widget. setText()
 * recomputes the module list, which both sizeHint() and paintEvent() read. The module width and
 * bar height only shape the size hint; paintEvent() sizes modules from the actual contents width,
 * keeping the quiet zone on each side. toImage() renders the widget at pixel ratio 1 into an image
 * of the widget's size.
 */
#include "common/barcodeview.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDebug>
#include <QPainter>

#include <cmath>
#include <exception>
#include <string>

namespace {
// Longest text the encoder takes.
constexpr qsizetype kMaxLength = 80;
} // namespace

BarcodeView::BarcodeView(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("barcodeView"));
    setText(text);
}

void BarcodeView::setText(const QString &text)
{
    m_text = text;
    m_modules = code128(text);
    updateGeometry();
    update();
}

QList<bool> BarcodeView::code128(const QString &text)
{
    // An empty or over-long text gives no modules, so the widget shows the text alone.
    if (text.isEmpty() || text.size() > kMaxLength) {
        return {};
    }
    // Printable ASCII only: the encoder reads some code points above 0xF0 as
    // function characters, and anything else it cannot encode.
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126) {
            return {};
        }
    }
    try {
        const ZXing::BitMatrix matrix
            = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(text.toStdString(), 0, 1);
        QList<bool> modules;
        modules.reserve(matrix.width());
        for (int x = 0; x < matrix.width(); ++x) {
            modules.append(matrix.get(x, 0));
        }
        return modules;
    } catch (const std::exception &e) {
        qDebug().noquote() << "barcode not encoded:" << e.what();
        return {};
    }
}

void BarcodeView::setModuleWidth(int px)
{
    // At least one pixel, so the size hint never asks for zero-width bars.
    m_moduleWidth = qMax(1, px);
    updateGeometry();
}

void BarcodeView::setBarHeight(int px)
{
    m_barHeight = qMax(1, px);
    updateGeometry();
}

void BarcodeView::setQuietZone(int modules)
{
    m_quietZone = qMax(0, modules);
    updateGeometry();
    update();
}

void BarcodeView::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

QSize BarcodeView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_text);
    if (m_modules.isEmpty()) {
        return {textWidth, metrics.height()};
    }
    // Example: 68 modules with a quiet zone of 10 at width 2 ask for (68 + 20) * 2 = 176 pixels,
    // widened to the text if the text is wider.
    const int barsWidth = int(m_modules.size() + 2 * m_quietZone) * m_moduleWidth;
    return {qMax(barsWidth, textWidth), m_barHeight + kTextGap + metrics.height()};
}

QSize BarcodeView::minimumSizeHint() const
{
    // One text line high and no width, so layouts may squeeze the bars; paintEvent() then shrinks
    // them or drops them.
    return {0, QFontMetrics(font()).height()};
}

QImage BarcodeView::toImage()
{
    // Logical size at ratio 1, so a high-density screen does not change the image's pixel count.
    QImage image(size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void BarcodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    if (m_background.isValid()) {
        painter.fillRect(rect(), m_background);
    }
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font());
    if (m_modules.isEmpty()) {
        painter.drawText(area, Qt::AlignCenter, m_text);
        return;
    }

    const int textHeight = metrics.height();
    // The bars take whatever height is left above the text line and the gap; when none is left,
    // only the text is drawn.
    const int barsHeight = area.height() - textHeight - kTextGap;
    if (barsHeight > 0 && area.width() > 0) {
        // Work in device pixels so that each module is a whole number of them.
        const qreal ratio = painter.device()->devicePixelRatioF();
        const qsizetype total = m_modules.size() + 2 * qsizetype(m_quietZone);
        const int deviceWidth = int(std::floor(area.width() * ratio));
        const int deviceHeight = qMax(1, int(std::floor(barsHeight * ratio)));
        // Whole device pixels per module, rounded down. Example: a 234-pixel area at ratio 1 with
        // 68 modules gives 3 per module, so 204 pixels of bars and 15 blank on each side.
        const int module = int(deviceWidth / total);

        // One pixel row, stretched vertically when drawn; quiet-zone columns stay transparent.
        // When module is 0, the row still gets one pixel per module so that it can be scaled down.
        QImage bars(int(total) * qMax(1, module), 1, QImage::Format_ARGB32);
        bars.fill(Qt::transparent);
        const int step = qMax(1, module);
        for (qsizetype i = 0; i < m_modules.size(); ++i) {
            if (m_modules[i]) {
                const int left = int(i + m_quietZone) * step;
                for (int x = left; x < left + step; ++x) {
                    bars.setPixel(x, 0, qRgba(0, 0, 0, 255));
                }
            }
        }

        painter.save();
        // Undoes the device ratio so that the rectangles below are in device pixels.
        painter.scale(1 / ratio, 1 / ratio);
        const int deviceLeft = int(std::floor(area.left() * ratio));
        const int deviceTop = int(std::floor(area.top() * ratio));
        // Whole-pixel modules are drawn unsmoothed and centred; otherwise the one-pixel-per-module
        // row is smoothly shrunk to the full width, which only approximates the bars.
        if (module >= 1) {
            const int x = deviceLeft + (deviceWidth - bars.width()) / 2;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRect(x, deviceTop, bars.width(), deviceHeight), bars);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRect(deviceLeft, deviceTop, deviceWidth, deviceHeight), bars);
        }
        painter.restore();
    }
    // The text sits on the bottom line of the contents area, under the bars and the gap.
    const QRect textArea(area.left(), area.bottom() + 1 - textHeight, area.width(), textHeight);
    painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop, m_text);
}
