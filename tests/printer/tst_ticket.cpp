/*
 * Checks the ticket bytes from two sides. Each named sale is built by TicketBuilder with the test
 * stamp and the network trailer, compared byte for byte with its golden file, and read back
 * through EscPosDecoder so that the expected lines can be found in order. The other tests pin down
 * EscPosGenerator's pieces: how many characters a cell holds, how text is encoded to single bytes,
 * which style commands are sent again, and how a picture becomes bit-image bands. The screen tests
 * also use sale(), stamp() and goldenPath().
 */
#include "builtpath.h"
#include "escposdecoder.h"
#include "tst_ticket.h"

#include "platform/printer/escposgenerator.h"
#include "platform/printer/ticketbuilder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TicketData)

namespace {
// The bytes of a literal, NULs included.
template <std::size_t N> QByteArray bytesOf(const char (&text)[N])
{
    // N - 1 drops only the literal's final NUL. Embedded NULs stay, whereas a plain const char *
    // constructor would stop at the first one.
    return QByteArray(text, N - 1);
}

TicketData cashSale()
{
    TicketData d;
    d.shopName = u"Boutique Awa"_s;
    d.shopAddress = u"Rue 10, Dakar"_s;
    d.seller = u"Moussa"_s;
    d.shopPhone = u"77 123 45 67"_s;
    d.vid = u"1718010000000"_s;
    d.type = u"1"_s;
    d.montant = u"1500"_s;
    d.tva = u"0"_s;
    d.recu = u"2000"_s;
    d.mode = u"Cash"_s;
    d.lines = {TicketLine{u"01"_s, u"Riz parfume 5kg"_s, u"1 500"_s}};
    // The same moment the screen tests fix their clock to, so the printed times agree.
    d.printedAt = QDateTime(QDate(2024, 6, 10), QTime(9, 5));
    return d;
}
} // namespace

QImage TestTicket::stamp()
{
    // A ring 30 dots wide, drawn pixel by pixel so that it never depends on
    // the painter's smoothing; transparent outside.
    QImage image(30, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // d2 is four times the squared distance to the centre (14.5, 14.5), kept in integers.
            // Example: (1, 14) gives 729 + 1 = 730, which is inside the ring and dark. (0, 14)
            // gives 842, which is outside and transparent.
            const int d2 = (2 * x - 29) * (2 * x - 29) + (2 * y - 29) * (2 * y - 29);
            if (d2 >= 20 * 20 && d2 <= 28 * 28) {
                image.setPixel(x, y, qRgb(20, 20, 20));
            } else if (d2 < 20 * 20) {
                image.setPixel(x, y, qRgb(230, 230, 230)); // light: does not print
            }
        }
    }
    return image;
}

QString TestTicket::goldenPath(const QString &name)
{
    // Golden files live in a directory fixed at build time, with one .bin file per sale name.
    return builtPath(VUNO_PRINTER_DATA_DIR) + u'/' + name + u".bin";
}

TicketData TestTicket::sale(const QString &name)
{
    TicketData d = cashSale();
    // Every variant starts from the cash sale and changes only what it is about, and each has its
    // own vid, so each barcode differs.
    if (name == u"cash_without_vat") {
        return d;
    }
    if (name == u"two_modes") {
        d.vid = u"1718020000000"_s;
        d.lines = {TicketLine{u"02"_s, u"Huile 1L"_s, u"2 500"_s}, TicketLine{u"01"_s, u"Sucre 1kg"_s, u"5 000"_s}};
        // 10000 plus 1800 tva is 11800, exactly the 5000 recu plus the 6800 mtc, so nothing is
        // given back.
        d.montant = u"10000"_s;
        d.tva = u"1800"_s;
        d.recu = u"5000"_s;
        d.mode = u"Wave"_s;
        d.cpar = u"OrangeMoney"_s;
        d.mtc = u"6800"_s;
        return d;
    }
    if (name == u"credit_with_customer") {
        d.vid = u"1718030000000"_s;
        d.type = u"2"_s;
        d.lines = {TicketLine{u"04"_s, u"Savon"_s, u"2000"_s}};
        // 8000 is due, 5000 is received and 3000 sits under mtc, so the ticket shows 3000 owed.
        d.montant = u"8000"_s;
        d.tva = u"0"_s;
        d.recu = u"5000"_s;
        d.mode = u"Wave"_s;
        d.cpar = u"Crédit"_s;
        d.mtc = u"3000"_s;
        d.customerName = u"Awa Ndiaye"_s;
        d.customerPhone = u"771234567"_s;
        return d;
    }
    if (name == u"empty_tva") {
        d.vid = u"1718040000000"_s;
        d.tva.clear();
        return d;
    }
    if (name == u"long_name_and_grouped_recu") {
        d.vid = u"1718050000000"_s;
        // The name is 30 characters long and an item line's name cell holds 27 (see cellCapacity),
        // so the read line keeps "Lait en poudre entier 400g" plus a blank that reading drops.
        d.lines = {TicketLine{u"01"_s, u"Lait en poudre entier 400g x"_s + u"12"_s, u"10 000"_s}};
        d.montant = u"10000"_s;
        // A grouped recu must still count as 12500.
        d.recu = u"12 500"_s;
        d.mode = u"OrangeMoney"_s;
        return d;
    }
    if (name == u"accents_and_replaced") {
        d.vid = u"1718060000000"_s;
        d.shopName = u"Épicerie d\u2019Aïcha"_s;
        d.shopAddress = u"Marché\u00A0Tilène \u2022 Dakar"_s;
        d.seller = u"Ndèye \u00BBFa\u00B4\u00BB"_s;
        d.lines = {TicketLine{u"01"_s, u"Crème brûlée 20\u202F€"_s, u"1500"_s}};
        return d;
    }
    if (name == u"escape_in_names") {
        // A downloaded name holding printer commands: ESC p (drawer kick),
        // GS V (cut), a line feed and DEL.
        d.vid = u"1718070000000"_s;
        d.shopName = u"Shop\x1Bp\x00\x19\x7F"_s;
        // Control characters become blanks, so the names print as text and the decoder meets no
        // stray command.
        d.lines = {TicketLine{u"01"_s, u"Lait\x1D" u"V0\nfin"_s, u"1500"_s}};
        return d;
    }
    if (name == u"downloaded_id") {
        d.vid = u"64f1c2a9e4b0"_s;
        return d;
    }
    // An unknown name fails in debug builds and gives the plain cash sale otherwise.
    Q_ASSERT(false);
    return d;
}

void TestTicket::goldenTickets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("mustRead"); // lines as read, in order
    QTest::newRow("cash without VAT") << u"cash_without_vat"_s
        << QStringList{u"BOUTIQUE AWA"_s, u"Rue 10, Dakar"_s, u"Vd: Moussa"_s, u"77 123 45 67"_s,
                       u"Qt Designation Prix Total"_s, u"01 Riz parfume 5kg 1 500 1500"_s,
                       u"SOUS TOTAL 1500CFA"_s, u"TVA 0CFA"_s, u"TOTAL 1500CFA"_s,
                       u"Montant 2000CFA"_s, u"A rendre 500CFA"_s, u"Reglee par Cash: 2000CFA"_s,
                       u"Merci \u00E0 bientot!"_s, u"[EAN13 1718010000000]"_s, u"10/06/2024 09:05"_s, u"[CUT]"_s};
    QTest::newRow("two modes") << u"two_modes"_s
        << QStringList{u"02 Huile 1L 2 500 5000"_s, u"01 Sucre 1kg 5 000 5000"_s, u"SOUS TOTAL 10000CFA"_s,
                       u"TVA 1800CFA"_s, u"TOTAL 11800CFA"_s, u"Montant 11800CFA"_s, u"A rendre 0CFA"_s,
                       u"Reglee par Wave: 5000CFA Orange: 6800CFA"_s};
    QTest::newRow("credit sale with customer and stamp") << u"credit_with_customer"_s
        << QStringList{u"04 Savon 2000 8000"_s, u"Montant 5000CFA"_s, u"Doit 3000CFA"_s,
                       u"Reglee par Wave: 5000CFA Cr\u00E9dit: 3000CFA"_s, u"[EAN13 1718030000000]"_s,
                       u"10/06/2024 09:05"_s, u"Awa Ndiaye Tel: 771234567"_s, u"A signer"_s, u"[IMAGE 30x48]"_s,
                       u"[CUT]"_s};
    QTest::newRow("empty tva") << u"empty_tva"_s
        << QStringList{u"SOUS TOTAL 1500CFA"_s, u"TVA CFA"_s, u"TOTAL 1500CFA"_s, u"A rendre 500CFA"_s};
    QTest::newRow("long name cut, grouped recu") << u"long_name_and_grouped_recu"_s
        << QStringList{u"01 Lait en poudre entier 400g 10 000 10000"_s, u"Montant 12500CFA"_s,
                       u"A rendre 2500CFA"_s, u"Reglee par OrangeMon: 12500CFA"_s};
    QTest::newRow("accents and replaced characters") << u"accents_and_replaced"_s
        << QStringList{u"\u00C9PICERIE D'A\u00CFCHA"_s, u"March\u00E9 Til\u00E8ne . Dakar"_s,
                       u"Vd: Nd\u00E8ye \"Fa'\""_s, u"01 Cr\u00E8me br\u00FBl\u00E9e 20 ? 1500 1500"_s};
    QTest::newRow("ESC byte in names") << u"escape_in_names"_s
        << QStringList{u"SHOP P"_s, u"01 Lait V0 fin 1500 1500"_s, u"[EAN13 1718070000000]"_s};
    // The id is no EAN-13, so only the lines around the missing barcode are required.
    QTest::newRow("id that is no EAN-13") << u"downloaded_id"_s
        << QStringList{u"Merci \u00E0 bientot!"_s, u"10/06/2024 09:05"_s};
}

void TestTicket::goldenTickets()
{
    QFETCH(QString, name);
    QFETCH(QStringList, mustRead);

    // Every golden file includes the network trailer, and the screen tests chop it off for
    // Bluetooth.
    const QByteArray ticket = TicketBuilder::build(sale(name), stamp()) + TicketBuilder::trailer(PrinterType::Network);
    const QString path = goldenPath(name);
    // With this variable set, the golden file is rewritten from the current output, so the
    // comparison below passes by construction.
    if (qEnvironmentVariableIsSet("VUNO_WRITE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ticket);
        qWarning("wrote %s", qPrintable(path));
    }
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(ticket, file.readAll());

    EscPosDecoder decoder;
    QVERIFY2(decoder.decode(ticket), qPrintable(decoder.error()));
    const QStringList read = decoder.words();
    qsizetype from = 0;
    for (const QString &line : mustRead) {
        // Searching from just after the previous match checks the order while still letting other
        // lines sit in between.
        const qsizetype at = read.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(u"missing or out of order: \"" + line + u"\" in\n" + read.join(u'\n')));
        from = at + 1;
    }
}

void TestTicket::goldenCreditTicketReadsAsTheReceipt()
{
    // The paper as the decoder draws it from the golden file alone, column
    // for column: double-width characters take two columns.
    QFile file(goldenPath(u"credit_with_customer"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    EscPosDecoder decoder;
    QVERIFY2(decoder.decode(file.readAll()), qPrintable(decoder.error()));
    const QStringList expected{
        u"            B O U T I Q U E   A W A"_s, // shop name, centred, 2 x 2
        QString(),
        u"                 Rue 10, Dakar"_s,
        u"                   Vd: Moussa"_s,
        u"                  77 123 45 67"_s,
        QString(48, u'-'),
        u"Qt  Designation                     Prix  Total"_s,
        u"04  Savon                           2000    8000"_s,
        QString(48, u'*'),
        u"SOUS TOTAL                               8000CFA"_s,
        u"TVA                                         0CFA"_s,
        u"T O T A L                        8 0 0 0 C F A"_s,
        QString(48, u'='),
        QString(),
        u"M o n t a n t                    5 0 0 0 C F A"_s,
        u"D o i t                          3 0 0 0 C F A"_s, // what is still owed
        QString(48, u'*'),
        QString(),
        u"Reglee par        Wave: 5000CFA  Cr\u00E9dit: 3000CFA"_s,
        QString(),
        QString(),
        u"                Merci \u00E0 bientot!"_s,
        QString(),
        u"[EAN13 1718030000000]"_s,
        u"                10/06/2024 09:05"_s,
        QString(),
        u"Awa Ndiaye                       Tel: 771234567"_s,
        u"                    A signer"_s,
        u"[IMAGE 30x48]"_s,
        QString(), // network trailer: a feed of two lines, five line feeds, the cut
        QString(),
        QString(),
        QString(),
        QString(),
        QString(),
        QString(),
        u"[CUT]"_s,
    };
    QCOMPARE(decoder.lines(), expected);
}

void TestTicket::noBarcodeForAnIdThatIsNoEan13_data()
{
    QTest::addColumn<QString>("vid");
    QTest::addColumn<bool>("barcode");
    QTest::newRow("13 digits") << u"1718000000000"_s << true;
    QTest::newRow("12 digits") << u"171800000000"_s << false;
    QTest::newRow("14 digits") << u"17180000000001"_s << false;
    QTest::newRow("letters") << u"17180000000a0"_s << false;
    // Digits outside ASCII do not count, so only 13 ASCII digits give a barcode.
    QTest::newRow("arabic-indic digits") << u"\u0661\u0667\u0661\u0668\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestTicket::noBarcodeForAnIdThatIsNoEan13()
{
    QFETCH(QString, vid);
    QFETCH(bool, barcode);
    TicketData d = sale(u"cash_without_vat"_s);
    d.vid = vid;
    const QByteArray ticket = TicketBuilder::build(d, QImage());
    // GS k 2 opens the barcode, so its presence is the whole check. Either way, the decoder must
    // still read the ticket.
    QCOMPARE(ticket.contains("\x1Dk\x02"), barcode);
    EscPosDecoder decoder;
    QVERIFY2(decoder.decode(ticket), qPrintable(decoder.error()));
}

void TestTicket::cellCapacity_data()
{
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<int>("charWidth");
    QTest::addColumn<QList<int>>("characters");
    // Widths are in twelfths of the line, and each row sums to 12. A double-width character halves
    // what fits, so 23 becomes 11.
    QTest::newRow("item lines") << QList<int>{1, 7, 2, 2} << 1 << QList<int>{3, 27, 7, 7};
    QTest::newRow("halves") << QList<int>{6, 6} << 1 << QList<int>{23, 23};
    QTest::newRow("halves, double width") << QList<int>{6, 6} << 2 << QList<int>{11, 11};
    QTest::newRow("payment") << QList<int>{6, 5, 1} << 1 << QList<int>{23, 19, 3};
    QTest::newRow("payment with complement") << QList<int>{4, 4, 4} << 1 << QList<int>{15, 15, 15};
}

void TestTicket::cellCapacity()
{
    QFETCH(QList<int>, columns);
    QFETCH(int, charWidth);
    QFETCH(QList<int>, characters);
    // start adds up the twelfths already used, because capacity is computed from where the cell
    // begins.
    int start = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QCOMPARE(EscPosGenerator::cellCharacters(start, columns.at(i), charWidth), characters.at(i));
        // A text one character too long loses exactly its last character.
        EscPosGenerator gen;
        QList<EscPosGenerator::Cell> cells;
        for (qsizetype k = 0; k < columns.size(); ++k) {
            // Only the cell under test gets text, and that text is one character over its
            // capacity.
            const QString text = k == i ? QString(characters.at(i) + 1, u'x') : QString();
            cells.append({text, columns.at(k), {EscPosGenerator::Align::Left, 1, charWidth}});
        }
        // The count shows that exactly one character was lost.
        QCOMPARE(gen.row(cells).count('x'), characters.at(i));
        start += columns.at(i);
    }
}

void TestTicket::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Typographic marks outside Latin-1 become ASCII look-alikes, and Latin-1 letters stay single
    // bytes. Anything else becomes one '?' per code point, even a surrogate pair. Control bytes
    // become blanks, so no text can issue a command.
    QTest::newRow("right quote") << u"l\u2019an"_s << QByteArray("l'an");
    QTest::newRow("acute accent") << u"l\u00B4an"_s << QByteArray("l'an");
    QTest::newRow("guillemet") << u"\u00BBok"_s << QByteArray("\"ok");
    QTest::newRow("no-break space") << u"1\u00A0500"_s << QByteArray("1 500");
    QTest::newRow("bullet") << u"a\u2022b"_s << QByteArray("a.b");
    QTest::newRow("latin-1 letters") << u"é à ç Ï"_s << QByteArray("\xE9 \xE0 \xE7 \xCF");
    QTest::newRow("outside latin-1") << u"20€ 漢"_s << QByteArray("20? ?");
    QTest::newRow("outside the basic plane") << u"a\U0001F600b"_s << QByteArray("a?b");
    QTest::newRow("ESC and GS") << u"a\x1B@b\x1DV"_s << QByteArray("a @b V");
    QTest::newRow("NUL, LF, DEL") << QString::fromUtf16(u"a\0b\nc\x7F", 6) << QByteArray("a b c ");
}

void TestTicket::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EscPosGenerator::encode(text), bytes);
}

void TestTicket::styleIsSentOnlyWhenItChanges()
{
    EscPosGenerator gen;
    const EscPosGenerator::Style big{EscPosGenerator::Align::Center, 2, 2};
    // The first text sends the position, the alignment, the size and FS . before its characters.
    QCOMPARE(gen.text(u"A"_s, big), bytesOf("\x1B$\x00\x00\x1B" "a1\x1D!\x11\x1C.A\n"));
    // With the same style, only the position and FS . go out again, and a feed of 2 adds two line
    // feeds after the line's own.
    QCOMPARE(gen.text(u"B"_s, big, 2), bytesOf("\x1B$\x00\x00\x1C.B\n\n\n"));
    // A rule returns to left alignment and normal size, and both are sent again because they
    // changed.
    QCOMPARE(gen.rule(u'-').left(10), bytesOf("\x1B$\x00\x00\x1B" "a0\x1D!\x00"));
    // In the left cell the alignment is already left after the rule, so only the size 0x10, double
    // width, goes out. In the right cell only the alignment changes. The decoder puts 506 dots at
    // column 44, so "cd" fills the last four columns.
    const QByteArray row = gen.row({{u"ab"_s, 6, {EscPosGenerator::Align::Left, 1, 2}},
                                    {u"cd"_s, 6, {EscPosGenerator::Align::Right, 1, 2}}});
    // Right cell: ends at 46.5 * 12 - 1 - 5 = 552 dots, two characters of
    // 23.25 dots before that: 505.5, rounded to 506 = 0x01FA.
    QCOMPARE(row, bytesOf("\x1B$\x00\x00\x1D!\x10\x1C." "ab" "\x1B$\xFA\x01\x1B" "a2\x1C." "cd\n"));
}

void TestTicket::pictureDotsAreTheDarkPixels()
{
    const QImage image = stamp();
    EscPosGenerator gen;
    const QByteArray bytes = gen.picture(image);
    // ESC 3 sets a line spacing for the bands, and ESC 2 at the end restores the default.
    QVERIFY(bytes.startsWith(bytesOf("\x1B" "a1\x1C.\x1B" "3\x10")));
    QVERIFY(bytes.endsWith(QByteArray("\x1B" "2")));
    EscPosDecoder decoder;
    QVERIFY2(decoder.decode(bytes), qPrintable(decoder.error()));
    QCOMPARE(decoder.imageWidth(), 30);
    QCOMPARE(decoder.imageHeight(), 48); // two bands of 24 dots
    int dark = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Rows 30 to 47 only pad the second band and must stay blank. A dot prints where a
            // pixel is opaque and darker than mid-grey, so the light centre does not print.
            const bool expected = y < 30 && qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128;
            dark += expected ? 1 : 0;
            QVERIFY2(decoder.imageDot(x, y) == expected, qPrintable(QString::asprintf("dot %d,%d", x, y)));
        }
    }
    // Guards against a check that all-blank output would pass.
    QVERIFY(dark > 100);
}
