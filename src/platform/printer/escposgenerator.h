#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QImage;

// Builds ESC/POS command bytes for an 80 mm receipt printer (558 dots, 48
// characters per line). Pure code: every call returns the bytes it adds; the
// generator only remembers the alignment and size it last sent, so that a
// style change is sent when it differs. No printer initialisation and no code
// page command are ever sent.
class EscPosGenerator
{
public:
    enum class Align { Left, Center, Right };

    struct Style
    {
        Align align = Align::Left;
        int height = 1; // 1 to 8
        int width = 1;  // 1 to 8
    };

    // One cell of a row: `columns` of the 12 the paper is divided into.
    struct Cell
    {
        QString text;
        int columns = 1;
        Style style;
    };

    static constexpr int paperDots = 558;
    static constexpr int charsPerLine = 48;
    static constexpr int rowColumns = 12;
    static constexpr int cellGapDots = 5;

    // Print position 0, the style, the text, then linesAfter + 1 line feeds.
    QByteArray text(const QString &text, const Style &style, int linesAfter = 0);
    // Each cell at its own print position; a text longer than its cell is cut.
    // The cells' columns must add up to 12.
    QByteArray row(const QList<Cell> &cells);
    // 48 times `ch`, left-aligned at normal size.
    QByteArray rule(QChar ch, int linesAfter = 0);
    QByteArray feed() const;
    QByteArray cut() const;
    // Empty when `digits` is not exactly 13 ASCII digits.
    QByteArray ean13(const QString &digits);
    // 24-dot column bit image, centred; dark pixels print. Wider pictures are
    // scaled down to the paper.
    QByteArray picture(const QImage &image);

    // The text as the printer gets it: typographic quotes, no-break spaces and
    // bullets replaced, control characters as blanks, Latin-1, '?' for the rest.
    static QByteArray encode(const QString &text);
    // How many characters a cell of `columns` starting at `startColumn` holds.
    static int cellCharacters(int startColumn, int columns, int charWidth = 1);

private:
    QByteArray styleChange(const Style &style);

    Align m_align = Align::Left;
    int m_height = 1;
    int m_width = 1;
};
