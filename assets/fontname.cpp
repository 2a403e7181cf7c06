// vuno-fontname <in.ttf> <out.ttf> <family> <style>
//
// Rewrites the naming of one static font file so that every weight of a family
// carries the same family name. The web-font builds we take the files from name
// each weight as its own family ("Poppins Light", "Poppins Medium") or keep the
// name of the variable master ("Merriweather Light 18pt"), so QFont("Poppins")
// with a light weight would fall back to the regular face. Only the Windows
// (platform 3) family, style, full and PostScript names change; the glyphs, the
// metrics and the weight class are left as they are.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

namespace {

// Reads the big-endian 16-bit value that starts at byte at; the caller has to check beforehand
// that bytes at and at + 1 exist.
quint16 u16(const QByteArray &d, qsizetype at)
{
    return quint16((quint8(d.at(at)) << 8) | quint8(d.at(at + 1)));
}

quint32 u32(const QByteArray &d, qsizetype at)
{
    // Joins two big-endian 16-bit reads, high half first, so four bytes 00 01 00 02 give
    // 0x00010002.
    return (quint32(u16(d, at)) << 16) | u16(d, at + 2);
}

// Appends v in big-endian order, high byte first, which is the byte order of every field written
// below.
void put16(QByteArray &d, quint16 v)
{
    d.append(char(v >> 8));
    d.append(char(v & 0xff));
}

void put32(QByteArray &d, quint32 v)
{
    put16(d, quint16(v >> 16));
    put16(d, quint16(v & 0xffff));
}

// Overwrites four existing bytes in place, big-endian, without growing d, so at + 3 must already
// lie inside it.
void set32(QByteArray &d, qsizetype at, quint32 v)
{
    d[at] = char(v >> 24);
    d[at + 1] = char((v >> 16) & 0xff);
    d[at + 2] = char((v >> 8) & 0xff);
    d[at + 3] = char(v & 0xff);
}

// Adds the data up as big-endian 32-bit words, wrapping modulo 2^32; a tail shorter than four
// bytes is padded with zeros, so 5 bytes give word(bytes 0..3) + (byte 4 << 24).
quint32 checksum(const QByteArray &d)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        quint32 word = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < d.size() ? quint8(d.at(i + k)) : 0u);
        }
        sum += word;
    }
    return sum;
}

// One directory entry with its own copy of the table's bytes, kept in the input's directory order.
struct Table {
    QByteArray tag;
    QByteArray data;
};

// One name record with its text as the raw bytes of its encoding; the record's length and offset
// are recomputed when the table is rewritten.
struct NameRecord {
    quint16 platform, encoding, language, nameId;
    QByteArray text;
};

// Writes each UTF-16 code unit of s as two big-endian bytes, so "Aé" becomes 00 41 00 E9; a
// character outside the BMP comes out as its two surrogate units.
QByteArray utf16be(const QString &s)
{
    QByteArray out;
    for (const QChar c : s) {
        put16(out, c.unicode());
    }
    return out;
}

std::optional<QByteArray> renameTable(const QByteArray &name, const QString &family, const QString &style)
{
    // The first field is the table format, then the record count and the offset of the string
    // storage.
    if (name.size() < 6 || u16(name, 0) != 0) {
        return std::nullopt; // only format 0 (no language tags) is expected here
    }
    const int count = u16(name, 2);
    const int storage = u16(name, 4);
    // Six header bytes plus twelve per record: 3 records need at least 42 bytes.
    if (name.size() < 6 + 12 * count) {
        return std::nullopt;
    }
    // The name IDs rewritten: family, subfamily, full name, PostScript name, typographic family
    // and typographic subfamily.
    const QList<quint16> replaced{1, 2, 4, 6, 16, 17};
    QList<NameRecord> records;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 12 * i;
        NameRecord r{u16(name, at), u16(name, at + 2), u16(name, at + 4), u16(name, at + 6), {}};
        const int length = u16(name, at + 8);
        const int offset = u16(name, at + 10);
        // The record's string must lie wholly inside the table; any record pointing past the end
        // rejects the whole table.
        if (storage + offset + length > name.size()) {
            return std::nullopt;
        }
        // The old Macintosh names would still carry the per-weight family.
        if (r.platform == 1 || (r.platform == 3 && replaced.contains(r.nameId))) {
            continue;
        }
        r.text = name.mid(storage + offset, length);
        records.append(r);
    }
    // Family "Poppins" and style "Semi Bold" give "Poppins-SemiBold": every space is removed after
    // the hyphen is joined in.
    QString postscript = family + u'-' + style;
    postscript.remove(u' ');
    // The full name leaves out the style only when the style is exactly "Regular": "Poppins" stays
    // "Poppins", while "Poppins" with "Light" gives "Poppins Light".
    const QString full = style == QLatin1String("Regular") ? family : family + u' ' + style;
    const QList<std::pair<quint16, QString>> names{{1, family},     {2, style},   {4, full},
                                                   {6, postscript}, {16, family}, {17, style}};
    for (const auto &[id, text] : names) {
        // Platform 3, encoding 1 (Unicode BMP), language 0x409 (US English), with UTF-16BE text as
        // Windows names require.
        records.append({3, 1, 0x409, id, utf16be(text)});
    }
    // The name table requires its records sorted by platform, encoding, language and name ID;
    // appending the new records at the end and sorting places them among the kept ones.
    std::sort(records.begin(), records.end(), [](const NameRecord &a, const NameRecord &b) {
        return std::tie(a.platform, a.encoding, a.language, a.nameId)
            < std::tie(b.platform, b.encoding, b.language, b.nameId);
    });

    QByteArray out;
    QByteArray strings;
    put16(out, 0);
    put16(out, quint16(records.size()));
    // The string storage starts right after the record array: 10 records put it at 6 + 120 = 126.
    put16(out, quint16(6 + 12 * records.size()));
    for (const NameRecord &r : records) {
        put16(out, r.platform);
        put16(out, r.encoding);
        put16(out, r.language);
        put16(out, r.nameId);
        put16(out, quint16(r.text.size()));
        // Each record's offset is counted from the start of the storage; strings are written one
        // after another and never shared.
        put16(out, quint16(strings.size()));
        strings.append(r.text);
    }
    out.append(strings);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    // Exit code 2 is used for wrong usage and 1 for every read, parse or write failure.
    if (argc != 5) {
        err << "usage: vuno-fontname <in.ttf> <out.ttf> <family> <style>\n";
        return 2;
    }
    const QString family = QString::fromUtf8(argv[3]);
    const QString style = QString::fromUtf8(argv[4]);

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        err << "cannot read " << in.fileName() << '\n';
        return 1;
    }
    const QByteArray font = in.readAll();
    if (font.size() < 12) {
        err << in.fileName() << ": not a font file\n";
        return 1;
    }
    // The sfnt version is carried over unchanged and written back first.
    const quint32 version = u32(font, 0);
    const int numTables = u16(font, 4);
    // The table directory is a 12-byte header followed by 16 bytes per table.
    if (font.size() < 12 + 16 * numTables) {
        err << in.fileName() << ": truncated table directory\n";
        return 1;
    }

    QList<Table> tables;
    bool renamed = false;
    for (int i = 0; i < numTables; ++i) {
        const qsizetype at = 12 + 16 * i;
        const QByteArray tag = font.mid(at, 4);
        // The entry's checksum at byte 4 is not read, because every checksum is recomputed when
        // the file is written.
        const quint32 offset = u32(font, at + 8);
        const quint32 length = u32(font, at + 12);
        // The sum is taken in qsizetype so that two large 32-bit values cannot wrap around and
        // pass the check.
        if (qsizetype(offset) + qsizetype(length) > font.size()) {
            err << in.fileName() << ": table " << tag << " runs past the end\n";
            return 1;
        }
        Table t{tag, font.mid(offset, length)};
        if (tag == "name") {
            const auto name = renameTable(t.data, family, style);
            if (!name) {
                err << in.fileName() << ": unexpected name table\n";
                return 1;
            }
            t.data = *name;
            renamed = true;
        } else if (tag == "head" && t.data.size() >= 12) {
            set32(t.data, 8, 0); // checkSumAdjustment, recomputed below
        }
        tables.append(t);
    }
    if (!renamed) {
        err << in.fileName() << ": no name table\n";
        return 1;
    }

    // Same directory order and header fields; table data re-laid out on 4-byte boundaries.
    QByteArray out;
    // Bytes 4 to 11 (table count and the three search fields) are copied unchanged; this is valid
    // because the number of tables does not change.
    put32(out, version);
    out.append(font.mid(4, 8));
    // The first table starts right after the directory: 12 tables give 12 + 192 = 204.
    qsizetype offset = 12 + 16 * tables.size();
    QByteArray body;
    qsizetype headAt = -1;
    for (const Table &t : tables) {
        out.append(t.tag);
        put32(out, checksum(t.data));
        // Every offset is a multiple of 4, because 12 + 16n is one and the body is padded to 4
        // after each table. The recorded length excludes the padding.
        put32(out, quint32(offset + body.size()));
        put32(out, quint32(t.data.size()));
        if (t.tag == "head") {
            // The position of head in the output is remembered so its adjustment can be patched
            // once the whole file exists.
            headAt = offset + body.size();
        }
        body.append(t.data);
        while (body.size() % 4 != 0) {
            body.append('\0');
        }
    }
    out.append(body);
    if (headAt >= 0) {
        // Whole-file sum: padding bytes are zero, so each padded table adds the same amount as its
        // checksum.
        set32(out, headAt + 8, 0xB1B0AFBAu - checksum(out));
    }

    QFile file(QString::fromLocal8Bit(argv[2]));
    // A short write counts as a failure just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        err << "cannot write " << file.fileName() << '\n';
        return 1;
    }
    return 0;
}
