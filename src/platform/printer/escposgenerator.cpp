/*
 * Turns receipt content into ESC/POS bytes for a 558-dot, 48-character line. Text lines and row
 * cells each start with an absolute print position and a style change, followed by text from
 * encode. Row cells are placed in dots on a 12-column grid, so columns line up whatever the
 * character width. styleChange compares each style with m_align, m_height and m_width and sends
 * only what changed, so one generator's bytes must reach the printer in the order they were made.
 */
#include "platform/printer/escposgenerator.h"

#include <QImage>
#include <QStringView>

#include <cmath>

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;

constexpr double columnDots = double(EscPosGenerator::paperDots) / EscPosGenerator::rowColumns; // 46.5
constexpr double charDots = double(EscPosGenerator::paperDots) / EscPosGenerator::charsPerLine; // 11.625

double columnStart(int column)
{
    // Left edge of a grid column in dots. Every column but the first starts one dot early: column
    // 3 starts at 46.5 * 3 - 1 = 138.5.
    return column == 0 ? 0.0 : columnDots * column - 1;
}

double cellEnd(int startColumn, int columns)
{
    // The usable end is the next cell's start less cellGapDots, so neighbouring texts never touch.
    // A one-column cell at column 0 ends at 45.5 - 5 = 40.5.
    return columnStart(startColumn + columns) - EscPosGenerator::cellGapDots;
}

QByteArray position(long dots)
{
    QByteArray bytes;
    bytes.append(ESC).append('$');
    // The low byte comes first: 300 dots gives 44, then 1.
    bytes.append(char(dots % 256)).append(char(dots / 256));
    return bytes;
}

bool isDark(QRgb pixel)
{
    // Transparent pixels never print, whatever their colour.
    return qAlpha(pixel) >= 128 && qGray(pixel) < 128;
}
} // namespace

QByteArray EscPosGenerator::encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F) {
            // A name from outside must never reach the printer as a command.
            out.append(' ');
        } else if (c == U'\u2019' || c == U'\u00B4') {
            out.append('\'');
        } else if (c == U'\u00BB') {
            out.append('"');
        } else if (c == U'\u00A0') {
            out.append(' ');
        } else if (c == U'\u2022') {
            out.append('.');
        } else if (c <= 0xFF) {
            // U+00A0, U+00B4 and U+00BB are tested above because, being under 0x100, they would
            // otherwise pass through here unchanged as single bytes.
            out.append(char(c));
        } else if (QChar::isSpace(c)) {
            // Narrow and other Unicode blanks, as amount fields group digits.
            out.append(' ');
        } else {
            out.append('?');
        }
    }
    return out;
}

int EscPosGenerator::cellCharacters(int startColumn, int columns, int charWidth)
{
    // For example, cellCharacters(4, 4) spans 185 to 366 dots, which is 181 dots. 181 / 11.625
    // gives 15 characters at normal width and 7 at double width.
    const double span = cellEnd(startColumn, columns) - columnStart(startColumn);
    return span <= 0 ? 0 : int(std::floor(span / (charDots * charWidth)));
}

QByteArray EscPosGenerator::styleChange(const Style &style)
{
    QByteArray bytes;
    // A fresh generator assumes left alignment, so a first left-aligned style sends no alignment
    // command.
    if (style.align != m_align) {
        const char n = style.align == Align::Left ? '0' : style.align == Align::Center ? '1' : '2';
        bytes.append(ESC).append('a').append(n);
        m_align = style.align;
    }
    const int height = qBound(1, style.height, 8);
    const int width = qBound(1, style.width, 8);
    if (height != m_height || width != m_width) {
        // Height goes in the low nibble and width in the high one, each less one: double height
        // and double width gives 1 + 16 = 17.
        bytes.append(GS).append('!').append(char((height - 1) + 16 * (width - 1)));
        m_height = height;
        m_width = width;
    }
    bytes.append(FS).append('.');
    return bytes;
}

QByteArray EscPosGenerator::text(const QString &text, const Style &style, int linesAfter)
{
    QByteArray bytes = position(0);
    bytes += styleChange(style);
    bytes += encode(text);
    // A negative linesAfter counts as 0, so at least one line feed ends the text.
    bytes.append(QByteArray(qMax(0, linesAfter) + 1, LF));
    return bytes;
}

QByteArray EscPosGenerator::row(const QList<Cell> &cells)
{
    QByteArray bytes;
    int column = 0;
    for (const Cell &cell : cells) {
        Q_ASSERT(column + cell.columns <= rowColumns);
        if (column >= rowColumns) {
            break;
        }
        // A cell is cut to the columns still free: a 4-column cell starting at column 10 gets 2.
        const int columns = qBound(1, cell.columns, rowColumns - column);
        const int charWidth = qBound(1, cell.style.width, 8);
        const QByteArray content = encode(cell.text).left(cellCharacters(column, columns, charWidth));
        const double start = columnStart(column);
        const double end = cellEnd(column, columns);
        const double length = content.size() * charDots * charWidth;
        double from = start;
        if (cell.style.align == Align::Right) {
            // Right aligned, the text ends at the cell's end. "1500" in a 2-column cell at column
            // 10 is 46.5 dots long, and 552 - 46.5 = 505.5, which lround makes 506.
            from = end - length;
        } else if (cell.style.align == Align::Center) {
            from = start + (end - start) / 2 - length / 2;
        }
        bytes += position(std::lround(qMax(0.0, from)));
        bytes += styleChange(cell.style);
        bytes += content;
        column += columns;
    }
    Q_ASSERT(column == rowColumns);
    bytes.append(LF);
    return bytes;
}

QByteArray EscPosGenerator::rule(QChar ch, int linesAfter)
{
    return text(QString(charsPerLine, ch), Style{}, linesAfter);
}

QByteArray EscPosGenerator::feed() const
{
    return QByteArray().append(ESC).append('d').append(char(2));
}

QByteArray EscPosGenerator::cut() const
{
    return QByteArray(5, LF).append(GS).append('V').append(char(48));
}

QByteArray EscPosGenerator::ean13(const QString &digits)
{
    // Any other length, or any character that is not an ASCII digit, gives empty bytes and no
    // barcode.
    if (digits.size() != 13) {
        return {};
    }
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return {};
        }
    }
    QByteArray bytes = styleChange(Style{Align::Center, 1, 1});
    bytes.append(GS).append('H').append(char(2));
    bytes.append(GS).append('k').append(char(2));
    bytes += digits.toLatin1();
    bytes.append('\0');
    return bytes;
}

QByteArray EscPosGenerator::picture(const QImage &source)
{
    if (source.isNull()) {
        return {};
    }
    QImage image = source.width() > paperDots ? source.scaledToWidth(paperDots, Qt::SmoothTransformation) : source;
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();

    QByteArray bytes = styleChange(Style{Align::Center, 1, 1});
    bytes.append(ESC).append('3').append(char(16));
    // A 100-row picture gives bands starting at rows 0, 24, 48, 72 and 96; the last band holds 4
    // rows.
    for (int top = 0; top < height; top += 24) {
        bytes.append(ESC).append('*').append(char(33));
        bytes.append(char(width % 256)).append(char(width / 256));
        for (int x = 0; x < width; ++x) {
            for (int slice = 0; slice < 3; ++slice) {
                unsigned char byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    // The topmost row of each slice is the most significant bit. Rows below the
                    // picture stay 0 and print nothing.
                    const int y = top + slice * 8 + bit;
                    if (y < height && isDark(image.pixel(x, y))) {
                        byte |= static_cast<unsigned char>(0x80 >> bit);
                    }
                }
                bytes.append(char(byte));
            }
        }
        bytes.append(LF);
    }
    bytes.append(ESC).append('2');
    return bytes;
}
