/*
 * Rebuilds a ticket's paper from its byte stream: decode() walks the commands, put() places each
 * printable byte at the current column and width in the line being built, and endLine() closes
 * that line, aligning it when needed. Style state outlives each line. Bit-image bands collect into
 * one buffer that imageDot() reads. Barcodes, images and cuts become bracketed lines, and any
 * malformed command stops decoding through fail().
 */
#include "escposdecoder.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// A private-use code point, so it can never equal a decoded byte, since every decoded byte is
// Latin-1.
constexpr QChar filler(0xE000); // the right half of a double-width character
constexpr int lineColumns = 48;
// 558 dots over 48 columns, which is 11.625 dots per column.
constexpr double dotsPerColumn = 558.0 / 48.0;
} // namespace

// Returns false so that decode() can record the error and stop in one statement.
bool EscPosDecoder::fail(const QString &why, int at)
{
    m_error = why + u" at byte " + QString::number(at);
    return false;
}

// Pads with blanks up to the end of the character, so a forward jump leaves blanks behind and a
// backward jump overwrites. Example: width 2 at column 3 on "ab" pads to five places, fills places
// 3 and 4, and moves to column 5.
void EscPosDecoder::put(char c)
{
    const QChar ch = QLatin1Char(c); // the bytes are Latin-1
    while (m_line.size() < m_column + m_width) {
        m_line.append(u' ');
    }
    m_line[m_column] = ch;
    for (int i = 1; i < m_width; ++i) {
        m_line[m_column + i] = filler;
    }
    m_column += m_width;
}

void EscPosDecoder::endLine()
{
    QString line = m_line;
    // Trailing fillers are chopped too, so a double-width character at the end keeps only its left
    // half.
    while (line.endsWith(u' ') || line.endsWith(filler)) {
        line.chop(1);
    }
    // Example: a centred 2 x 2 name of 12 characters spans 23 columns after the chop, so room is
    // 25 and pad is 12. A line wider than 48 columns gets no pad.
    if (!m_positioned && m_align != 0 && !line.isEmpty()) {
        qsizetype lead = 0;
        while (lead < line.size() && line.at(lead) == u' ') {
            ++lead;
        }
        const QString text = line.mid(lead);
        const int room = lineColumns - int(text.size());
        const int pad = m_align == 1 ? room / 2 : room;
        line = QString(qMax(0, pad), u' ') + text;
    }
    m_lines.append(line);
    m_line.clear();
    // The alignment carries over to the next line, but the position flag does not.
    m_column = 0;
    m_positioned = false;
}

QStringList EscPosDecoder::lines() const
{
    QStringList out;
    for (const QString &line : m_lines) {
        QString shown = line;
        shown.replace(filler, u' ');
        out.append(shown);
    }
    return out;
}

QStringList EscPosDecoder::words() const
{
    QStringList out;
    for (const QString &line : m_lines) {
        QString text = line;
        // Fillers are removed rather than blanked, so a double-width word reads as one word.
        text.remove(filler);
        out.append(text.simplified());
    }
    return out;
}

bool EscPosDecoder::imageDot(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_imageWidth || y >= m_imageHeight) {
        return false;
    }
    const int band = y / 24;
    const int inBand = y % 24;
    // Each band stores 3 bytes per column, with the top row in the high bit. Example: (2, 30) is
    // band 1, row 6, byte W*3 + 6, bit 1.
    const qsizetype at = qsizetype(band) * m_imageWidth * 3 + x * 3 + inBand / 8;
    return (uchar(m_image.at(at)) >> (7 - inBand % 8)) & 1;
}

bool EscPosDecoder::decode(const QByteArray &b)
{
    const int n = int(b.size());
    auto need = [&](int i, int count) { return i + count <= n; };
    int i = 0;
    while (i < n) {
        const uchar c = uchar(b.at(i));
        if (c == 0x0A) {
            endLine();
            ++i;
        } else if (c == 0x1B) {
            if (!need(i, 2)) {
                return fail(u"truncated ESC"_s, i);
            }
            const char cmd = b.at(i + 1);
            if (cmd == '$') {
                if (!need(i, 4)) {
                    return fail(u"truncated ESC $"_s, i);
                }
                // The dot count is little-endian. Example: 0xFA 0x01 is 506 dots, and 506 / 11.625
                // + 0.5 = 44.03, so the column is 44. Only a nonzero position cancels alignment.
                const int dots = uchar(b.at(i + 2)) + 256 * uchar(b.at(i + 3));
                m_column = int(std::floor(dots / dotsPerColumn + 0.5));
                if (dots != 0) {
                    m_positioned = true;
                }
                i += 4;
            } else if (cmd == 'a') {
                if (!need(i, 3) || b.at(i + 2) < '0' || b.at(i + 2) > '2') {
                    return fail(u"bad ESC a"_s, i);
                }
                m_align = b.at(i + 2) - '0';
                i += 3;
            } else if (cmd == 'd') {
                if (!need(i, 3)) {
                    return fail(u"truncated ESC d"_s, i);
                }
                endLine();
                // A count of n gives the current line plus n - 1 blank lines, so a count of 0 and
                // a count of 1 both only end the line.
                for (int k = 1; k < uchar(b.at(i + 2)); ++k) {
                    m_lines.append(QString());
                }
                i += 3;
            } else if (cmd == '3') {
                if (!need(i, 3)) {
                    return fail(u"truncated ESC 3"_s, i);
                }
                i += 3;
            } else if (cmd == '2') {
                i += 2;
            } else if (cmd == '*') {
                // Mode 33 is the only mode accepted. Each band is 24 dots high, holds width times
                // 3 bytes, and must end in a line feed.
                if (!need(i, 5) || uchar(b.at(i + 2)) != 33) {
                    return fail(u"bad ESC *"_s, i);
                }
                const int width = uchar(b.at(i + 3)) + 256 * uchar(b.at(i + 4));
                if (!need(i + 5, width * 3 + 1) || b.at(i + 5 + width * 3) != '\n') {
                    return fail(u"truncated bit image band"_s, i);
                }
                if (m_imageHeight > 0 && width != m_imageWidth) {
                    return fail(u"bands of different widths"_s, i);
                }
                m_imageWidth = width;
                m_imageHeight += 24;
                m_image += b.mid(i + 5, width * 3);
                i += 5 + width * 3 + 1;
                // One text line stands for the whole picture.
                if (m_imageHeight == 24) {
                    m_lines.append(QString());
                }
                m_lines.last() = u"[IMAGE " + QString::number(m_imageWidth) + u'x' + QString::number(m_imageHeight) + u']';
            } else {
                return fail(u"unknown ESC command"_s, i);
            }
        } else if (c == 0x1D) {
            if (!need(i, 3)) {
                return fail(u"truncated GS"_s, i);
            }
            const char cmd = b.at(i + 1);
            if (cmd == '!') {
                const uchar size = uchar(b.at(i + 2));
                m_width = (size >> 4) + 1;
                m_height = (size & 0x0F) + 1;
                i += 3;
            } else if (cmd == 'V') {
                if (uchar(b.at(i + 2)) != 48) {
                    return fail(u"unexpected cut mode"_s, i);
                }
                m_lines.append(u"[CUT]"_s);
                i += 3;
            } else if (cmd == 'H') {
                i += 3;
            } else if (cmd == 'k') {
                if (uchar(b.at(i + 2)) != 2) {
                    return fail(u"not an EAN-13"_s, i);
                }
                // The digits run up to the first NUL, and that NUL is consumed too.
                const int end = int(b.indexOf('\0', i + 3));
                if (end < 0) {
                    return fail(u"unterminated barcode"_s, i);
                }
                m_lines.append(u"[EAN13 " + QString::fromLatin1(b.mid(i + 3, end - i - 3)) + u']');
                i = end + 1;
            } else {
                return fail(u"unknown GS command"_s, i);
            }
        } else if (c == 0x1C) {
            if (!need(i, 2) || b.at(i + 1) != '.') {
                return fail(u"unknown FS command"_s, i);
            }
            i += 2;
        } else if (c < 0x20 || c == 0x7F) {
            return fail(u"stray control byte"_s, i);
        } else {
            put(char(c));
            ++i;
        }
    }
    // A trailing line feed has already ended the line, so it adds no empty line.
    if (!m_line.isEmpty()) {
        endLine();
    }
    return true;
}
