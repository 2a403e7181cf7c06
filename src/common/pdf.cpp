/*
 * Builds, saves and opens the label sheet. generateTable() chains the steps: copies() parses the
 * count, buildDocument() renders the PNG into PDF bytes in memory, and saveDocument() writes them
 * only after both succeeded, so a refused count or picture leaves the earlier file untouched. The
 * documents folder and the opener sit in function-local statics shared by all callers, which tests
 * replace through the setters.
 */
#include "common/pdf.h"

#include "platform/picker/madefile.h"

#include <QBuffer>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The grid, in points (1/72 inch) of the page's content area.
constexpr double kMarginMm = 20.0;
// Space in points between neighbouring cells, across and down.
constexpr double kGap = 10.0;
// Inset in points of the grid from the content area's left and top edges.
constexpr double kPadding = 20.0;

QString &documentsOverride()
{
    static QString path;
    return path;
}

PdfApi::Opener &opener()
{
    static PdfApi::Opener o;
    return o;
}
} // namespace

int PdfApi::copies(const QString &quant)
{
    bool ok = false;
    const qlonglong n = quant.toLongLong(&ok, 10);
    // Examples: "50" gives 50, "-3" gives 0, while "5401" (over 100 pages of 54), "abc" or empty
    // text give -1.
    if (!ok || n > kMaxCopies) {
        return -1;
    }
    return n <= 0 ? 0 : int(n);
}

QByteArray PdfApi::buildDocument(const QByteArray &picture, int copies, QString *error)
{
    QImage label;
    if (!label.loadFromData(picture, "PNG") || label.isNull()) {
        *error = u"the label picture cannot be read"_s;
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this scope, so both are done with the buffer before the bytes
        // are returned.
        QPdfWriter writer(&buffer);
        writer.setCreator(u"Vuno"_s);
        writer.setTitle(u"etiquette"_s);
        writer.setResolution(72 * 8); // device units are 1/8 point
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer)) {
            *error = u"the PDF cannot be written"_s;
            return {};
        }
        // Nearest-neighbour scaling keeps the label's pixels sharp-edged when enlarged.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Work in points from the content area's top left.
        const double unit = writer.resolution() / 72.0;
        painter.scale(unit, unit);
        const QRectF content = writer.pageLayout().paintRect(QPageLayout::Point);
        // Six cells and five gaps fill the width less the padding on both sides; with A4 content
        // about 482 points wide, a cell is about 65 points.
        const double cell = (content.width() - 2 * kPadding - (kColumns - 1) * kGap) / kColumns;
        const QSizeF fitted = QSizeF(label.size()).scaled(cell, cell, Qt::KeepAspectRatio);

        // With zero copies the loop is skipped and the document is a single empty page.
        for (int i = 0; i < copies; ++i) {
            // Example: copy 13 lands on the first page at row 2, column 1; copy 54 starts the
            // second page.
            const int onPage = i % kPerPage;
            if (i > 0 && onPage == 0) {
                writer.newPage();
            }
            const int row = onPage / kColumns;
            const int column = onPage % kColumns;
            const QRectF box(kPadding + column * (cell + kGap), kPadding + row * (cell + kGap), cell, cell);
            const QRectF place(box.left() + (cell - fitted.width()) / 2, box.top() + (cell - fitted.height()) / 2,
                               fitted.width(), fitted.height());
            painter.drawImage(place, label);
        }
        painter.end();
    }
    return bytes;
}

QString PdfApi::generateTable(const QByteArray &picture, const QString &quant, QString *error, bool *diskRefused)
{
    const int n = copies(quant);
    if (n < 0) {
        *error = u"not a number of copies: "_s + quant;
        return {};
    }
    const QByteArray document = buildDocument(picture, n, error);
    if (document.isEmpty()) {
        return {};
    }
    return saveDocument(document, error, diskRefused);
}

QString PdfApi::saveDocument(const QByteArray &document, QString *error, bool *diskRefused)
{
    const QString folder = documentsPath();
    // A folder path that is empty or cannot be created fails without touching diskRefused.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = u"no documents folder"_s;
        return {};
    }
    const QString file = QDir(folder).filePath(u"etiquette"_s);
    if (!MadeFile::write(file, document, error)) {
        // diskRefused marks only the write itself failing, so the caller can tell it from a
        // missing folder or bad input.
        if (diskRefused) {
            *diskRefused = true;
        }
        return {};
    }
    return file;
}

bool PdfApi::openFile(const QString &file)
{
    // By path, without a shell: the sheet has no extension, the desktop
    // finds its application from the content.
    const bool opened = opener() ? opener()(file) : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    if (!opened) {
        qDebug().noquote() << "label sheet not opened:" << file;
    }
    return opened;
}

QString PdfApi::documentsPath()
{
    if (!documentsOverride().isEmpty()) {
        return documentsOverride();
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void PdfApi::setDocumentsPath(const QString &path)
{
    documentsOverride() = path;
}

void PdfApi::setOpener(Opener o)
{
    opener() = std::move(o);
}

void PdfApi::resetOpener()
{
    opener() = {};
}
