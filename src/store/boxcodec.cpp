/*
 * Encodes and decodes the values and keys of the box file, where each value is a type byte
 * followed by its payload. Integers travel as doubles, texts as a 4-byte length plus UTF-8, and
 * records as a type byte offset by kFirstRecordByte, with the bytes written by the adapter the
 * reader's or writer's store has registered for that byte. readValue builds values, while
 * checkValue walks the same bytes the same way but builds nothing. Both bound the nesting through
 * DepthGuard on the reader's or writer's depth counter, and refuse counts with checkCount before
 * allocating. UTF-8 decoding is strict, with an ASCII fast path, and utf8Error rescans failing
 * bytes to name the first bad one.
 */
#include "store/boxcodec.h"

#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/boxobject.h"
#include "store/boxstore.h"
#include "store/bytes.h"
#include "store/recordadapter.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

using namespace BoxFormat;

namespace {

// Raises the nesting depth for the lifetime of one list, map or record.
class DepthGuard
{
public:
    // The counter is raised before the test and lowered again before throwing: a constructor that
    // throws never reaches the destructor, so without that decrement the shared depth would stay
    // one too high for the rest of the read or write.
    DepthGuard(int &depth, bool reading)
        : m_depth(depth)
    {
        if (++m_depth > kMaxNesting) {
            --m_depth;
            throw BoxError(reading ? QStringLiteral("Cannot read, values are nested too deeply.")
                                   : QStringLiteral("Cannot write, values are nested too deeply."));
        }
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &m_depth;
};

// A double read where an integer is stored. Damaged bytes can hold NaN or a
// value no integer has; both are read errors rather than undefined casts.
qint64 integerFromDouble(double d)
{
    // -2^63 is a valid qint64 and is accepted; 2^63 is not, so the upper bound is exclusive.
    // Converting an out-of-range double to an integer is undefined behaviour in C++, and NaN fails
    // isfinite. Within range the cast truncates toward zero, so 2.7 reads as 2.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        throw BoxError(QStringLiteral("Cannot read, integer value out of range."));
    }
    return qint64(d);
}

// Refuses a count of items of at least `itemSize` bytes each when the bytes
// left cannot hold them, before anything is allocated for them.
void checkCount(const ByteReader &reader, std::uint32_t count, qsizetype itemSize)
{
    // Dividing avoids the overflow that count * itemSize could reach. Example: with 10 bytes left
    // and 8-byte items, 10 / 8 = 1, so a count of 2 is refused. itemSize is the least an item
    // takes, so passing this test does not prove the items fit; later reads still check.
    if (qsizetype(count) > reader.available() / itemSize) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
}

// The limit counts characters, and Latin-1 is one byte per character, so the byte length fits the
// single length byte. toLatin1 replaces characters outside Latin-1, which the round trip
// comparison catches.
void writeLatin1Short(ByteWriter &writer, const QString &text, const char *what)
{
    if (text.size() > 255) {
        throw BoxError(QStringLiteral("Cannot write, %1 longer than 255 characters.").arg(QLatin1String(what)));
    }
    const QByteArray bytes = text.toLatin1();
    if (QString::fromLatin1(bytes) != text) {
        throw BoxError(QStringLiteral("Cannot write, %1 is not Latin-1 text.").arg(QLatin1String(what)));
    }
    writer.writeByte(std::uint8_t(bytes.size()));
    writer.writeBytes(bytes.constData(), bytes.size());
}

// A one-byte length, then that many bytes, with the bytes left checked first so no read runs past
// the end.
QString readLatin1Short(ByteReader &reader)
{
    const std::uint8_t n = reader.readByte();
    if (reader.available() < n) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        bytes[i] = char(reader.readByte());
    }
    // Zero bytes give an empty, not a null, QString, as decodeUtf8 does, so a written empty text
    // reads back as set.
    return n == 0 ? QStringLiteral("") : QString::fromLatin1(bytes);
}

// The 4-byte length counts UTF-8 bytes, not characters: "é" takes 2 bytes.
void writeText(ByteWriter &writer, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > qsizetype(0xFFFFFFFFU)) {
        throw BoxError(QStringLiteral("Cannot write, text too long."));
    }
    writer.writeUint32(std::uint32_t(utf8.size()));
    writer.writeBytes(utf8.constData(), utf8.size());
}

// The length is checked against the bytes left before readUtf8 is handed it.
QString readText(ByteReader &reader)
{
    const std::uint32_t n = reader.readUint32();
    if (qsizetype(n) > reader.available()) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    return reader.readUtf8(qsizetype(n));
}

// The adapter of a record's type byte; throws when none is registered.
const RecordAdapter *recordAdapter(const BoxStore &store, std::uint8_t type)
{
    // Bytes below kFirstRecordByte are the built-in kinds; one that reaches here matched no case
    // in the switch, so it is reported as unknown too.
    const RecordAdapter *adapter = type >= kFirstRecordByte ? store.adapterForByte(type) : nullptr;
    if (adapter == nullptr) {
        throw BoxError(QStringLiteral("Cannot read, unknown typeId: ") % QString::number(type)
                       % QStringLiteral(". Did you forget to register an adapter?"));
    }
    return adapter;
}

// Decides how a QStringList is encoded: TextList has no way to mark a null entry.
bool holdsNull(const QStringList &list)
{
    for (const QString &s : list) {
        if (s.isNull()) {
            return true;
        }
    }
    return false;
}

} // namespace

// An integer key is kKeyInt and 4 bytes; a text key is kKeyText, one length byte, then its UTF-8
// bytes, the limit being measured in bytes, not characters.
void BoxCodec::writeKey(ByteWriter &writer, const BoxKey &key)
{
    if (const auto *i = std::get_if<std::uint32_t>(&key)) {
        writer.writeByte(kKeyInt);
        writer.writeUint32(*i);
        return;
    }
    const QByteArray utf8 = std::get<QString>(key).toUtf8();
    if (utf8.size() > kMaxTextKeyBytes) {
        throw BoxError(QStringLiteral("Text keys are at most 255 bytes of UTF-8."));
    }
    writer.writeByte(kKeyText);
    writer.writeByte(std::uint8_t(utf8.size()));
    writer.writeBytes(utf8.constData(), utf8.size());
}

// Mirrors writeKey; any other leading byte means the frame is damaged.
BoxKey BoxCodec::readKey(ByteReader &reader)
{
    const std::uint8_t type = reader.readByte();
    if (type == kKeyInt) {
        return reader.readUint32();
    }
    if (type == kKeyText) {
        const std::uint8_t n = reader.readByte();
        if (reader.available() < n) {
            throw BoxError(notEnoughBytes());
        }
        return reader.readUtf8(n);
    }
    throw BoxError(QStringLiteral("Unsupported key type. Frame might be corrupted."));
}

// Dispatches on the alternative the value holds; each branch starts with its type byte, which
// readValue and checkValue switch on.
void BoxCodec::writeValue(ByteWriter &writer, const BoxValue &value)
{
    std::visit(
        [&writer](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writer.writeByte(Null);
            } else if constexpr (std::is_same_v<T, qint64>) {
                writer.writeByte(Int);
                // Read back through integerFromDouble, which refuses a double no qint64 can hold.
                writer.writeDouble(double(v));
            } else if constexpr (std::is_same_v<T, double>) {
                writer.writeByte(Double);
                writer.writeDouble(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                writer.writeByte(Bool);
                writer.writeByte(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QString>) {
                writer.writeByte(Text);
                writeText(writer, v);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                writer.writeByte(ByteList);
                writer.writeUint32(std::uint32_t(v.size()));
                writer.writeBytes(v.constData(), v.size());
            } else if constexpr (std::is_same_v<T, BoxIntList>) {
                writer.writeByte(IntList);
                writer.writeUint32(std::uint32_t(v.values.size()));
                for (qint64 i : v.values) {
                    writer.writeDouble(double(i));
                }
            } else if constexpr (std::is_same_v<T, BoxDoubleList>) {
                writer.writeByte(DoubleList);
                writer.writeUint32(std::uint32_t(v.values.size()));
                for (double d : v.values) {
                    writer.writeDouble(d);
                }
            } else if constexpr (std::is_same_v<T, BoxBoolList>) {
                writer.writeByte(BoolList);
                writer.writeUint32(std::uint32_t(v.values.size()));
                for (bool b : v.values) {
                    writer.writeByte(b ? 1 : 0);
                }
            } else if constexpr (std::is_same_v<T, QStringList>) {
                // With a null entry the strings go out as a plain List of Null and Text elements,
                // so they read back as a BoxValue::List, not a QStringList, and count toward
                // nesting like any list.
                if (holdsNull(v)) {
                    // A list holding a null is a plain list (type 10).
                    DepthGuard depth(writer.m_depth, false);
                    writer.writeByte(List);
                    writer.writeUint32(std::uint32_t(v.size()));
                    for (const QString &s : v) {
                        if (s.isNull()) {
                            writer.writeByte(Null);
                        } else {
                            writer.writeByte(Text);
                            writeText(writer, s);
                        }
                    }
                } else {
                    writer.writeByte(TextList);
                    writer.writeUint32(std::uint32_t(v.size()));
                    for (const QString &s : v) {
                        writeText(writer, s);
                    }
                }
            } else if constexpr (std::is_same_v<T, BoxValue::List>) {
                DepthGuard depth(writer.m_depth, false);
                writer.writeByte(List);
                writer.writeUint32(std::uint32_t(v.size()));
                for (const BoxValue &element : v) {
                    writeValue(writer, element);
                }
            } else if constexpr (std::is_same_v<T, OrderedMap>) {
                DepthGuard depth(writer.m_depth, false);
                writer.writeByte(Map);
                writer.writeUint32(std::uint32_t(v.size()));
                for (const auto &[key, element] : v.entries()) {
                    writeValue(writer, key);
                    writeValue(writer, element);
                }
            } else if constexpr (std::is_same_v<T, SharedReferences>) {
                // The count comes before the box name; readValue and checkValue read them in that
                // same order.
                writer.writeByte(References);
                writer.writeUint32(std::uint32_t(v->keys.size()));
                writeLatin1Short(writer, v->box, "a box name");
                for (const BoxKey &key : v->keys) {
                    writeKey(writer, key);
                }
            } else if constexpr (std::is_same_v<T, BoxLocalDateTime>) {
                writer.writeByte(LocalDateTime);
                writer.writeDouble(v.msSinceEpoch);
            } else if constexpr (std::is_same_v<T, BoxBigInt>) {
                writer.writeByte(BigInt);
                writeLatin1Short(writer, v.digits, "a big integer");
            } else if constexpr (std::is_same_v<T, BoxDateTime>) {
                writer.writeByte(DateTime);
                writer.writeDouble(v.msSinceEpoch);
                writer.writeByte(v.utc ? 1 : 0);
            } else if constexpr (std::is_same_v<T, BoxValue::Record>) {
                // A null record pointer is written as Null, so it reads back as an empty value.
                if (!v) {
                    writer.writeByte(Null);
                    return;
                }
                const RecordAdapter *adapter = writer.m_store.adapterFor(*v);
                if (adapter == nullptr) {
                    throw BoxError(QStringLiteral("Cannot write, unknown type: ") % typeName(typeid(*v))
                                   % QStringLiteral(". Did you forget to register an adapter?"));
                }
                DepthGuard depth(writer.m_depth, false);
                // readValue's record path maps this byte back through adapterForByte, so typeId 0
                // is written as kFirstRecordByte.
                writer.writeByte(std::uint8_t(adapter->typeId() + kFirstRecordByte));
                adapter->write(writer, *v);
            }
        },
        value.data());
}

// Built-in type bytes are handled in the switch; any other byte falls through to the record
// adapters below it.
BoxValue BoxCodec::readValue(ByteReader &reader)
{
    const std::uint8_t type = reader.readByte();
    switch (type) {
    case Null:
        return {};
    case Int:
        return BoxValue(integerFromDouble(reader.readDouble()));
    case Double:
        return BoxValue(reader.readDouble());
    case Bool:
        return BoxValue(reader.readByte() != 0);
    case Text:
        return BoxValue(readText(reader));
    case ByteList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 1);
        // The bytes are copied straight from the reader's buffer at its position; checkCount with
        // items of 1 byte has just shown that n of them are there.
        QByteArray bytes(reader.m_data + reader.m_pos, qsizetype(n));
        reader.m_pos += n;
        return BoxValue(bytes);
    }
    case IntList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 8);
        BoxIntList list;
        list.values.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            list.values.push_back(integerFromDouble(reader.readDouble()));
        }
        return BoxValue::of(std::move(list));
    }
    case DoubleList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 8);
        BoxDoubleList list;
        list.values.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            list.values.push_back(reader.readDouble());
        }
        return BoxValue::of(std::move(list));
    }
    case BoolList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 1);
        BoxBoolList list;
        list.values.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            list.values.push_back(reader.readByte() != 0);
        }
        return BoxValue::of(std::move(list));
    }
    case TextList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 4);
        QStringList list;
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            list.append(readText(reader));
        }
        return BoxValue(list);
    }
    case List: {
        const std::uint32_t n = reader.readUint32();
        // Each element is at least its type byte, hence 1; a map entry is at least two type bytes,
        // hence 2.
        checkCount(reader, n, 1);
        DepthGuard depth(reader.m_depth, true);
        BoxValue::List list;
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            list.push_back(readValue(reader));
        }
        return BoxValue(std::move(list));
    }
    case Map: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 2);
        DepthGuard depth(reader.m_depth, true);
        OrderedMap map;
        for (std::uint32_t i = 0; i < n; ++i) {
            BoxValue key = readValue(reader);
            BoxValue value = readValue(reader);
            map.append(key, value);
        }
        return BoxValue(std::move(map));
    }
    case References: {
        const std::uint32_t n = reader.readUint32();
        BoxReferences refs;
        // The name is read before the count is checked, so that the test measures only the bytes
        // left for the keys. 2 bytes is the shortest key: kKeyText and a zero length.
        refs.box = readLatin1Short(reader);
        checkCount(reader, n, 2); // the shortest key: a text key of 0 bytes
        refs.keys.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            refs.keys.push_back(readKey(reader));
        }
        return BoxValue::of(std::move(refs));
    }
    case LocalDateTime:
        return BoxValue::of(BoxLocalDateTime{reader.readDouble()});
    case BigInt:
        return BoxValue::of(BoxBigInt{readLatin1Short(reader)});
    case DateTime: {
        const double ms = reader.readDouble();
        const bool utc = reader.readByte() != 0;
        return BoxValue::of(BoxDateTime{ms, utc});
    }
    default:
        break;
    }
    const RecordAdapter *adapter = recordAdapter(reader.m_store, type);
    // The guard spans the adapter's read, so values nested inside records count toward the same
    // depth limit.
    DepthGuard depth(reader.m_depth, true);
    std::shared_ptr<BoxObject> record = adapter->read(reader);
    // A null from an adapter is a read error; a null record is stored as the Null type instead.
    if (!record) {
        throw BoxError(QStringLiteral("Cannot read, the adapter of typeId ") % QString::number(adapter->typeId())
                       % QStringLiteral(" gave no record."));
    }
    return BoxValue(std::move(record));
}

namespace {

void checkText(ByteReader &reader)
{
    const std::uint32_t n = reader.readUint32();
    if (qsizetype(n) > reader.available()) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    reader.checkUtf8(qsizetype(n));
}

void checkLatin1Short(ByteReader &reader)
{
    const std::uint8_t n = reader.readByte();
    if (reader.available() < n) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    reader.skip(n);
}

void checkDoubles(ByteReader &reader, std::uint32_t n, bool integers)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        const double d = reader.readDouble();
        if (integers) {
            integerFromDouble(d);
        }
    }
}

} // namespace

// Must stay in step with readValue: a type byte handled differently here would let a check pass on
// bytes that a read then refuses, or the other way round.
void BoxCodec::checkValue(ByteReader &reader)
{
    // readValue() above, case by case, with nothing kept.
    const std::uint8_t type = reader.readByte();
    switch (type) {
    case Null:
        return;
    case Int:
        integerFromDouble(reader.readDouble());
        return;
    case Double:
    // A local date-time is a bare double, like Double, and any double is accepted for both.
    case LocalDateTime:
        reader.readDouble();
        return;
    case Bool:
        reader.readByte();
        return;
    case Text:
        checkText(reader);
        return;
    case ByteList:
    // Bool lists are one byte per item and readValue accepts any byte value, so they are skipped
    // like byte lists.
    case BoolList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 1);
        reader.skip(qsizetype(n));
        return;
    }
    case IntList:
    case DoubleList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 8);
        // Only integer lists test each double, as readValue's integerFromDouble would.
        checkDoubles(reader, n, type == IntList);
        return;
    }
    case TextList: {
        const std::uint32_t n = reader.readUint32();
        checkCount(reader, n, 4);
        for (std::uint32_t i = 0; i < n; ++i) {
            checkText(reader);
        }
        return;
    }
    case List:
    case Map: {
        const std::uint32_t n = reader.readUint32();
        const int perItem = type == Map ? 2 : 1; // a key and its value
        checkCount(reader, n, perItem);
        DepthGuard depth(reader.m_depth, true);
        // A map is walked as 2n values, key then value, in 64 bits so that n * 2 cannot wrap:
        // 0xFFFFFFFF entries give 0x1FFFFFFFE steps.
        for (std::uint64_t i = 0; i < std::uint64_t(n) * perItem; ++i) {
            checkValue(reader);
        }
        return;
    }
    case References: {
        const std::uint32_t n = reader.readUint32();
        checkLatin1Short(reader);
        checkCount(reader, n, 2);
        for (std::uint32_t i = 0; i < n; ++i) {
            readKey(reader); // short: a text key is at most 255 bytes
        }
        return;
    }
    case BigInt:
        checkLatin1Short(reader);
        return;
    case DateTime:
        reader.readDouble();
        reader.readByte();
        return;
    default:
        break;
    }
    const RecordAdapter *adapter = recordAdapter(reader.m_store, type);
    DepthGuard depth(reader.m_depth, true);
    // The adapter fills a digest, which a plain value check has no use for.
    RecordDigest ignored;
    adapter->check(reader, &ignored);
}

// Short inputs OR their bytes one by one. Longer ones OR 8-byte words, copied with memcpy so no
// aligned load is needed, and then test the high bit of every byte at once.
bool BoxCodec::isAscii(const char *data, qsizetype size)
{
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    if (size < 8) {
        unsigned char any = 0;
        for (qsizetype i = 0; i < size; ++i) {
            any |= static_cast<unsigned char>(data[i]);
        }
        return any < 0x80;
    }
    quint64 any = 0;
    quint64 word;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::memcpy(&word, data + i, 8);
        any |= word;
    }
    // Example: for 13 bytes the loop reads bytes 0 to 7 and this reads 5 to 12; the overlap is
    // harmless, since OR-ing a byte twice changes nothing.
    std::memcpy(&word, data + size - 8, 8); // the tail, overlapping
    any |= word;
    return (any & kHighBits) == 0;
}

QString BoxCodec::decodeUtf8(const char *data, qsizetype size)
{
    if (size == 0) {
        return QStringLiteral(""); // empty, not null: null means "never set"
    }
    // ASCII bytes mean the same in Latin-1 and UTF-8, so the cheaper Latin-1 conversion gives the
    // same text.
    if (isAscii(data, size)) {
        return QString::fromLatin1(data, size); // most of the program's texts
    }
    // Qt's decoder is strict: overlongs, surrogates and cut sequences are
    // errors. A leading U+FEFF is text like any other, not a mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Stateless means a sequence cut at the end is an error here, not state held for a later call.
    QString text = decoder.decode(QByteArrayView(data, size));
    if (!decoder.hasError()) {
        return text;
    }
    // The decoder says only that something failed; utf8Error scans again to say what and where.
    throw BoxError(utf8Error(data, size));
}

// The type byte is skipped unread, since the caller has chosen the adapter; the depth is raised as
// readValue raises it for a record.
void BoxCodec::checkRecord(ByteReader &reader, const RecordAdapter &adapter, RecordDigest *digest)
{
    reader.readByte();
    DepthGuard depth(reader.m_depth, true);
    adapter.check(reader, digest);
}

void BoxCodec::checkUtf8(const char *data, qsizetype size)
{
    // ASCII is always valid UTF-8, so only other bytes need the decoder.
    if (!isAscii(data, size)) {
        decodeUtf8(data, size); // rare: the decoder itself decides
    }
}

// Walks one sequence at a time. Lead bytes C0 and C1 are left out because they could only encode
// overlongs, and F5 to FF because they would pass U+10FFFF. Examples: E0 80 80 decodes to 0, below
// 0x800, which makes it overlong; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000,
// out of range.
QString BoxCodec::utf8Error(const char *data, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    const auto error = [](const char *why, qsizetype at) {
        return QStringLiteral("Invalid UTF-8: %1 at byte %2.").arg(QLatin1String(why)).arg(at);
    };
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1FU;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0FU;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07U;
            minimum = 0x10000;
        } else if (c >= 0x80 && c <= 0xBF) {
            return error("unexpected continuation byte", i);
        } else {
            return error("invalid byte", i);
        }
        // Example: 3 bytes with E2 at index 2 need 2 more bytes, but only 0 follow, so 3 - 2 = 1
        // <= 2 gives an unfinished sequence.
        if (size - i <= extra) {
            return error("unfinished sequence", i);
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0U) != 0x80U) {
                return error("missing continuation byte", i);
            }
            // Each continuation byte adds its low 6 bits under the bits gathered so far.
            cp = (cp << 6U) | (cc & 0x3FU);
        }
        if (cp < minimum) {
            return error("overlong encoding", i);
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            return error("encoded surrogate", i);
        }
        if (cp > 0x10FFFF) {
            return error("code point out of range", i);
        }
        i += 1 + extra;
    }
    // A default QString is null, which is how the header marks bytes with nothing wrong.
    return {};
}

// With GCC or Clang the ABI demangler gives the readable name; its buffer is allocated with
// malloc, hence std::free as the deleter. When demangling fails, the compiler's own name is used.
QString BoxCodec::typeName(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name) {
        return QString::fromLatin1(name.get());
    }
#endif
    return QString::fromLatin1(type.name());
}

// Integer keys become their decimal digits, and text keys are returned as they are.
QString BoxCodec::keyText(const BoxKey &key)
{
    if (const auto *i = std::get_if<std::uint32_t>(&key)) {
        return QString::number(*i);
    }
    return std::get<QString>(key);
}
