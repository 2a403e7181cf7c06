/*
 * Turns records into box bytes and back, and checks stored bytes without building a record. A
 * record is written as a count byte followed by pairs of a field-number byte and a box value.
 * read() fills the members from such bytes, while checkPlain() and check() walk them in place and
 * leave views of each field's text in `texts` for the adapters' digestOf(). recordKinds() is the
 * one registry tying each record class to its schema, factory and adapter; adapters are registered
 * and boxes opened from it.
 */
#include "models/recordadapters.h"

#include "models/salesdigest.h"

#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/boxstore.h"
#include "store/bytes.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

namespace RecordBytes {

void write(ByteWriter &writer, const Record &record, const QList<std::pair<int, QString>> &fixed)
{
    const RecordSchema &schema = record.schema();
    // Check every field before the first byte goes out, so that a refused
    // record leaves nothing behind in the writer.
    const QString unset = record.firstUnsetField();
    if (!unset.isNull()) {
        throw BoxError(QStringLiteral("%1.%2 has not been set.").arg(schema.name, unset));
    }
    // The count goes out as one byte, so the fields plus the fixed values must stay within 255.
    const int count = int(schema.fields.size()) + int(fixed.size());
    writer.writeByte(std::uint8_t(count));
    for (int n = 0; n < schema.fields.size(); ++n) {
        // Fields go out in schema order, each through value(n), so a list field is written as a
        // list.
        writer.writeByte(std::uint8_t(n));
        writer.write(record.value(n));
    }
    // Fixed values follow the fields under their own numbers, such as the product marker.
    for (const auto &[number, text] : fixed) {
        writer.writeByte(std::uint8_t(number));
        writer.write(BoxValue(text));
    }
}

void read(ByteReader &reader, Record &record)
{
    const RecordSchema &schema = record.schema();
    const auto fields = std::size_t(schema.fields.size());
    // Opening a box reads every record this way, so a text for a text field
    // (nearly every value) goes straight into its member; any other value
    // waits for setValue, which takes it or finds it of the wrong kind. The
    // later of two values under one number wins either way, and numbers the
    // kind does not have are read and dropped.
    enum class Got : std::uint8_t { Nothing, Text, Other };
    // A field number is one byte, so 256 slots cover any number read.
    std::array<Got, 256> got{};
    std::vector<std::pair<std::size_t, BoxValue>> others;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const std::size_t number = reader.readByte();
        if (number < fields && reader.peekByte() == BoxFormat::Text) {
            // A text under a number with no text member takes the general path below and reaches
            // setValue.
            if (QString *member = record.textField(int(number))) {
                // Consumes the tag byte peeked above, then the 32-bit size and the text itself.
                reader.readByte();
                const std::uint32_t size = reader.readUint32();
                *member = reader.readUtf8(qsizetype(size));
                // A stored empty text must read back as set, never as unset.
                if (member->isNull()) {
                    *member = QStringLiteral("");
                }
                got[number] = Got::Text;
                continue;
            }
        }
        BoxValue value = reader.read();
        // A number the kind does not have was still read in full, keeping the reader in step, and
        // is then dropped.
        if (number < fields) {
            others.emplace_back(number, std::move(value));
            got[number] = Got::Other;
        }
    }
    for (std::size_t n = 0; n < fields; ++n) {
        if (got[n] == Got::Nothing) {
            // Every schema field must be present; extra numbers do not make up for a missing one.
            throw BoxError(QStringLiteral("%1.%2 (field %3) is missing.").arg(schema.name, schema.fields.at(n)).arg(n));
        }
        if (got[n] == Got::Text) {
            continue;
        }
        // Got::Other guarantees an entry under n, so last always points at one: the latest value
        // stored under that number.
        const auto last = std::find_if(others.rbegin(), others.rend(), [n](const auto &o) { return o.first == n; });
        if (!record.setValue(int(n), last->second)) {
            throw BoxError(QStringLiteral("%1.%2 (field %3) holds a value of the wrong kind.")
                               .arg(schema.name, schema.fields.at(n))
                               .arg(n));
        }
    }
}

namespace {

// Bit n set when `has(n)` for field n of the probe's kind; 0 for a kind of
// more than 32 fields.
template <typename F> std::uint32_t fieldBits(const Record &probe, F &&has)
{
    const int fields = probe.fieldCount();
    // One bit per field in a uint32_t, so a kind with more fields gets no bits at all.
    if (fields > 32) {
        return 0;
    }
    std::uint32_t bits = 0;
    for (int n = 0; n < fields; ++n) {
        if (has(n)) {
            bits |= std::uint32_t(1) << n;
        }
    }
    return bits;
}

// The bytes of a text at `p`, or'ed together 8 at a time: a high bit set
// in the result means a byte that is not ASCII. `end` bounds what may be
// read.
inline std::uint64_t textBits(const char *p, qsizetype size, const char *end)
{
    const auto word = [](const char *at) { return qFromUnaligned<std::uint64_t>(at); };
    if (size >= 8) {
        // Reading the last 8 bytes covers a tail shorter than a word. Bytes it shares with the
        // loop's words are or'ed twice, which does not change the result.
        std::uint64_t any = word(p + size - 8); // the tail, overlapping
        for (qsizetype i = 0; i + 8 <= size; i += 8) {
            any |= word(p + i);
        }
        return any;
    }
    // The whole word may run past the text, but never past `end`.
    if (std::endian::native == std::endian::little && end - p >= 8) {
        // The text's bytes are the word's low ones.
        return size == 0 ? 0 : word(p) & (~std::uint64_t(0) >> (64 - 8 * size));
    }
    std::uint64_t any = 0;
    for (qsizetype i = 0; i < size; ++i) {
        any |= static_cast<unsigned char>(p[i]);
    }
    return any;
}

} // namespace

// Fast check for a record stored entirely as ASCII texts. Each entry is a number byte, the text
// tag, a 4-byte little-endian size and the bytes. On success it fills texts[] with views into the
// reader's buffer and moves the reader past the record. On anything else it returns false and
// leaves the reader where it was, so a slower path can start over.
bool checkPlain(ByteReader &reader, std::size_t fields, std::uint32_t textFields, QByteArrayView *texts)
{
    const char *const start = reader.here();
    const char *p = start;
    const char *const end = p + reader.available();
    if (p == end) {
        return false;
    }
    const int count = static_cast<unsigned char>(*p++);
    std::uint32_t given = 0;
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i) {
        // Six header bytes must be readable before the size is taken.
        if (end - p < 6 || static_cast<unsigned char>(p[1]) != BoxFormat::Text) {
            return false;
        }
        const std::size_t number = static_cast<unsigned char>(p[0]);
        const qsizetype size = qFromLittleEndian<std::uint32_t>(p + 2);
        p += 6;
        // A size running past the buffer refuses the record instead of reading beyond it.
        if (size > end - p) {
            return false;
        }
        bits |= textBits(p, size, end);
        // Numbers outside the schema are skipped unviewed but still count in the ASCII test.
        if (number < fields) {
            // A field whose member is not a text cannot take this path.
            if ((textFields >> number & 1U) == 0) {
                return false;
            }
            texts[number] = QByteArrayView(p, size);
            given |= std::uint32_t(1) << number;
        }
        p += size;
    }
    // A mask of the low `fields` bits: three fields give 0b111. 32 is handled apart because
    // shifting 1 by 32 is undefined.
    const std::uint32_t all = fields == 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << fields) - 1;
    // Every field must be given and no byte may have its high bit set. Text that is all ASCII is
    // valid UTF-8 as it stands.
    if (given != all || (bits & 0x8080808080808080ULL) != 0) {
        return false;
    }
    reader.skip(p - start);
    return true;
}

std::uint32_t textFields(Record &probe)
{
    return fieldBits(probe, [&probe](int n) { return probe.textField(n) != nullptr; });
}

std::uint32_t listFields(Record &probe)
{
    // Probes each field by storing an empty list in it, so the probe's fields that take lists are
    // changed. Only a scratch probe should be passed.
    return fieldBits(probe, [&probe](int n) { return probe.setValue(n, BoxValue(BoxValue::List{})); });
}

bool check(ByteReader &reader, Record &probe, QByteArrayView *texts, std::uint32_t listFields)
{
    const RecordSchema &schema = probe.schema();
    const auto fields = std::size_t(schema.fields.size());
    enum class Got : std::uint8_t { Nothing, Text, List, Other };
    constexpr std::size_t kMaxFields = 32;
    if (fields > kMaxFields) {
        return false; // read() judges it
    }
    // read() above, step by step, with the texts checked in place.
    std::array<Got, kMaxFields> got{};
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const std::size_t number = reader.readByte();
        if (number < fields && reader.peekByte() == BoxFormat::Text && probe.textField(int(number)) != nullptr) {
            reader.readByte();
            const std::uint32_t size = reader.readUint32();
            // The text is checked as UTF-8 in place and only viewed, so texts[] points into the
            // reader's buffer and is valid only as long as that buffer.
            const char *at = reader.checkUtf8(qsizetype(size));
            texts[number] = QByteArrayView(at, qsizetype(size));
            got[number] = Got::Text;
            continue;
        }
        // A list under a field known to take lists is checked but not kept.
        if (number < fields && (listFields >> number & 1U) != 0 && reader.peekByte() == BoxFormat::List) {
            BoxCodec::checkValue(reader); // a list such a field takes whatever it holds
            got[number] = Got::List;
            continue;
        }
        // Any other value is read in full and marks the field as one only read() can decide.
        reader.read();
        if (number < fields) {
            got[number] = Got::Other;
        }
    }
    bool judged = true;
    for (std::size_t n = 0; n < fields; ++n) {
        if (got[n] == Got::Nothing) {
            throw BoxError(QStringLiteral("%1.%2 (field %3) is missing.").arg(schema.name, schema.fields.at(n)).arg(n));
        }
        judged = judged && got[n] != Got::Other;
    }
    // True only when every field was a text or an accepted list. False leaves the judgment to
    // read(), while a missing field has already thrown.
    return judged;
}

} // namespace RecordBytes

void AllVenteAdapter::digestOf(const QByteArrayView *texts, RecordDigest *digest) const
{
    *digest = SalesDigest::make(texts);
    digest->lookup = SalesDigest::idWord(texts[0]); // vid
}

std::uint64_t AllVenteAdapter::lookupWord(const BoxObject &object) const
{
    return SalesDigest::idWord(static_cast<const AllVente &>(object).vid);
}

void AllItemAdapter::digestOf(const QByteArrayView *texts, RecordDigest *digest) const
{
    // Items get no sales digest, only the lookup word from the vid in field 1.
    digest->lookup = SalesDigest::idWord(texts[1]); // vid
}

std::uint64_t AllItemAdapter::lookupWord(const BoxObject &object) const
{
    return SalesDigest::idWord(static_cast<const AllItem &>(object).vid);
}

void AllProductAdapter::write(ByteWriter &writer, const BoxObject &object) const
{
    // Built once; field 10 is the fixed marker that no schema lists.
    static const QList<std::pair<int, QString>> marker{{10, QStringLiteral("01")}};
    RecordBytes::write(writer, static_cast<const AllProduct &>(object), marker);
}

namespace {

template <typename T, typename A> RecordKind kind()
{
    // Each kind pairs the schema and type_info with factories for a fresh record and a fresh
    // adapter.
    return RecordKind{T::recordSchema(), typeid(T), []() -> std::shared_ptr<Record> { return std::make_shared<T>(); },
                      []() -> std::shared_ptr<RecordAdapter> { return std::make_shared<A>(); }};
}

} // namespace

const std::vector<RecordKind> &recordKinds()
{
    // Built on first use and kept for the program's life, so the pointers recordKindForBox and
    // recordBoxRequests hand out stay valid.
    static const std::vector<RecordKind> kinds{
        kind<AllProduct, AllProductAdapter>(),
        kind<AllStock, AllStockAdapter>(),
        kind<AllUser, AllUserAdapter>(),
        kind<AllVente, AllVenteAdapter>(),
        kind<AllItem, AllItemAdapter>(),
        kind<AllReglement, AllReglementAdapter>(),
        kind<AllUpdate, AllUpdateAdapter>(),
        kind<AllIndate, AllIndateAdapter>(),
        kind<AllConfig, AllConfigAdapter>(),
        kind<AllInventory, AllInventoryAdapter>(),
        kind<AllAbime, AllAbimeAdapter>(),
        kind<AllTabale, AllTabaleAdapter>(),
        kind<AllVentab, AllVentabAdapter>(),
        kind<AllLast, AllLastAdapter>(),
        kind<AllTeam, AllTeamAdapter>(),
        kind<AllCaisse, AllCaisseAdapter>(),
        kind<AllValidcaisse, AllValidcaisseAdapter>(),
    };
    return kinds;
}

const RecordKind *recordKindForBox(const QString &box)
{
    for (const RecordKind &kind : recordKinds()) {
        // The first kind whose box matches; nullptr for a box no kind names.
        if (kind.schema.box == box) {
            return &kind;
        }
    }
    return nullptr;
}

void registerRecordAdapters(BoxStore &store)
{
    for (const RecordKind &kind : recordKinds()) {
        // Each call creates new adapters, one per kind.
        store.registerAdapter(kind.createAdapter());
    }
}

std::vector<BoxStore::BoxRequest> recordBoxRequests()
{
    std::vector<BoxStore::BoxRequest> requests;
    for (const RecordKind &kind : recordKinds()) {
        requests.push_back({kind.schema.box, &kind.type});
    }
    return requests;
}

void openRecordBoxes(BoxStore &store)
{
    std::optional<BoxError> error;
    // A non-negative result from openBoxes counts as failure, and the error it filled in is
    // thrown.
    if (store.openBoxes(recordBoxRequests(), &error) >= 0) {
        throw *error;
    }
}
