#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A small ESC/POS reader written for the tests from the printer's command
// set, sharing nothing with the generator: it renders a ticket as the paper
// would show it, 48 columns wide, and fails on any byte it does not know.
//
// Rendering: ESC $ places the next characters at column round(dots / 11.625);
// centred text (ESC a 1) written at position 0 is centred on the line; a
// character printed at double width fills its column and the next. A barcode renders as "[EAN13 <digits>]", a bit image as
// "[IMAGE <width>x<height>]", a cut as "[CUT]".
class EscPosDecoder
{
public:
    // Returns false and sets error() on an unknown or truncated command.
    bool decode(const QByteArray &bytes);

    // The paper, column for column (a double-width character and a blank).
    QStringList lines() const;
    // Each line's words as read: double-width characters read as one, runs
    // of blanks as one, no blanks at the ends.
    QStringList words() const;
    QString error() const { return m_error; }
    // Every ESC * band's column data, for picture checks: bit (x, y) set.
    bool imageDot(int x, int y) const;
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }

private:
    void put(char c);
    void endLine();
    bool fail(const QString &why, int at);

    QStringList m_lines;
    QString m_error;
    QString m_line;       // characters of the line being built
    int m_column = 0;     // where the next character goes
    bool m_positioned = false;
    int m_align = 0;      // 0 left, 1 centre, 2 right
    int m_width = 1;
    int m_height = 1;
    QByteArray m_image;   // column data, 3 bytes per column per band
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};
