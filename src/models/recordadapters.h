#pragma once

#include "models/records.h"
#include "store/boxstore.h"
#include "store/bytes.h"
#include "store/recordadapter.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

// The bytes of one record after its type byte: a count byte, then for every
// field its number byte and its value. Reading keeps the later of two values
// under one number, drops numbers the kind does not have and fails when a
// field is missing or of the wrong kind.
namespace RecordBytes {
// Throws BoxError naming the first field that was never set; nothing is
// written to `writer` then. `fixed` are extra (number, text) fields written
// after the record's own.
void write(ByteWriter &writer, const Record &record, const QList<std::pair<int, QString>> &fixed = {});
// Throws BoxError on short data, a missing field or a field of the wrong kind.
void read(ByteReader &reader, Record &record);
// Reads the same bytes as read() and throws what it would for every field
// stored as a text, or as a list in a field that takes one (`listFields`),
// building nothing: `texts` (one per field of the probe's kind) gets the
// UTF-8 bytes each text field would hold. Returns false when a field holds
// a value of another kind: only read() can judge that one. For the records
// checkPlain() refuses.
bool check(ByteReader &reader, Record &probe, QByteArrayView *texts, std::uint32_t listFields);
// The common record, parsed in place: every value a text of plain ASCII
// under a field number of a text field (`textFields`), or under a number
// past the kind's `fields` (read and dropped), and every field given. On
// true the reader has passed the record and `texts` holds every field; on
// false the reader is where it was, and check() must judge the record.
bool checkPlain(ByteReader &reader, std::size_t fields, std::uint32_t textFields, QByteArrayView *texts);
// Bit n set when field n of the probe's kind is a text field; 0 for a kind
// of more than 32 fields.
std::uint32_t textFields(Record &probe);
// Bit n set when field n of the probe's kind takes a list, whatever it
// holds (a queued change's `data`); 0 for a kind of more than 32 fields.
// Sets those fields of the probe.
std::uint32_t listFields(Record &probe);
} // namespace RecordBytes

// The adapter of record class T, driven by T's schema.
template <typename T> class SchemaRecordAdapter : public TypedRecordAdapter<T>
{
public:
    SchemaRecordAdapter() : TypedRecordAdapter<T>(T::recordSchema().typeId) {}

    void write(ByteWriter &writer, const BoxObject &object) const override
    {
        RecordBytes::write(writer, static_cast<const T &>(object));
    }
    std::shared_ptr<BoxObject> read(ByteReader &reader) const override
    {
        auto record = std::make_shared<T>();
        RecordBytes::read(reader, *record);
        return record;
    }

    bool buildsLazily() const override { return true; }
    void check(ByteReader &reader, RecordDigest *digest) const override
    {
        constexpr qsizetype kMaxFields = 16;
        struct Layout
        {
            std::size_t fields;
            std::uint32_t textFields;
            std::uint32_t listFields;
        };
        static const Layout layout = [] {
            T probe;
            return Layout{std::size_t(probe.fieldCount()), RecordBytes::textFields(probe),
                          RecordBytes::listFields(probe)};
        }();
        QByteArrayView texts[kMaxFields];
        if (layout.fields <= std::size_t(kMaxFields)
            && RecordBytes::checkPlain(reader, layout.fields, layout.textFields, texts)) {
            digestOf(texts, digest);
            return;
        }
        thread_local T probe; // only its field table is used
        const ByteReader start = reader;
        if (layout.fields > std::size_t(kMaxFields) || !RecordBytes::check(reader, probe, texts, layout.listFields)) {
            ByteReader again = start;
            T record;
            RecordBytes::read(again, record);
            digest->lookup = this->lookupWord(record); // judged in full; the rest stays zero
            return;
        }
        digestOf(texts, digest);
    }

protected:
    // Notes what queries may learn of a record without building it.
    virtual void digestOf(const QByteArrayView *texts, RecordDigest *digest) const
    {
        Q_UNUSED(texts)
        Q_UNUSED(digest)
    }
};

// Writes field 10 as "01" whatever the record holds; reads it back as "01".
class AllProductAdapter : public SchemaRecordAdapter<AllProduct>
{
public:
    void write(ByteWriter &writer, const BoxObject &object) const override;
};

class AllStockAdapter : public SchemaRecordAdapter<AllStock> {};
class AllUserAdapter : public SchemaRecordAdapter<AllUser> {};
// Sales and their lines are looked up by `vid` (SalesDigest::idWord).
class AllVenteAdapter : public SchemaRecordAdapter<AllVente>
{
public:
    bool hasLookup() const override { return true; }
    std::uint64_t lookupWord(const BoxObject &object) const override;

protected:
    void digestOf(const QByteArrayView *texts, RecordDigest *digest) const override;
};
class AllItemAdapter : public SchemaRecordAdapter<AllItem>
{
public:
    bool hasLookup() const override { return true; }
    std::uint64_t lookupWord(const BoxObject &object) const override;

protected:
    void digestOf(const QByteArrayView *texts, RecordDigest *digest) const override;
};
class AllReglementAdapter : public SchemaRecordAdapter<AllReglement> {};
class AllUpdateAdapter : public SchemaRecordAdapter<AllUpdate> {};
class AllIndateAdapter : public SchemaRecordAdapter<AllIndate> {};
class AllConfigAdapter : public SchemaRecordAdapter<AllConfig> {};
class AllInventoryAdapter : public SchemaRecordAdapter<AllInventory> {};
class AllAbimeAdapter : public SchemaRecordAdapter<AllAbime> {};
class AllTabaleAdapter : public SchemaRecordAdapter<AllTabale> {};
class AllVentabAdapter : public SchemaRecordAdapter<AllVentab> {};
class AllLastAdapter : public SchemaRecordAdapter<AllLast> {};
class AllTeamAdapter : public SchemaRecordAdapter<AllTeam> {};
class AllCaisseAdapter : public SchemaRecordAdapter<AllCaisse> {};
class AllValidcaisseAdapter : public SchemaRecordAdapter<AllValidcaisse> {};

// One record kind as generic code needs it: its schema, its class, a new
// empty record and a new adapter.
struct RecordKind
{
    const RecordSchema &schema;
    const std::type_info &type;
    std::shared_ptr<Record> (*create)();
    std::shared_ptr<RecordAdapter> (*createAdapter)();
};

// The seventeen kinds in type-id order (0 to 5, 7 to 17).
const std::vector<RecordKind> &recordKinds();
// The kind stored in `box` (lower case), or nullptr.
const RecordKind *recordKindForBox(const QString &box);

// Registers the seventeen adapters in type-id order. Throws BoxError when one
// is registered already.
void registerRecordAdapters(BoxStore &store);
// The seventeen typed boxes in type-id order, for BoxStore::openBoxes.
std::vector<BoxStore::BoxRequest> recordBoxRequests();
// Opens the seventeen typed boxes as one after the other in type-id order
// (their files decoded concurrently). Throws BoxError from the first box
// that cannot be opened; the boxes before it stay open.
void openRecordBoxes(BoxStore &store);
