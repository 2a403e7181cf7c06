#include "models/recordadapters.h"

#include "store/boxerror.h"
#include "store/boxstore.h"
#include "store/bytes.h"

#include <map>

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
    const int count = int(schema.fields.size()) + int(fixed.size());
    writer.writeByte(std::uint8_t(count));
    for (int n = 0; n < schema.fields.size(); ++n) {
        writer.writeByte(std::uint8_t(n));
        writer.write(record.value(n));
    }
    for (const auto &[number, text] : fixed) {
        writer.writeByte(std::uint8_t(number));
        writer.write(BoxValue(text));
    }
}

void read(ByteReader &reader, Record &record)
{
    const RecordSchema &schema = record.schema();
    const int count = reader.readByte();
    std::map<int, BoxValue> values;
    for (int i = 0; i < count; ++i) {
        const int number = reader.readByte();
        values[number] = reader.read();
    }
    for (int n = 0; n < schema.fields.size(); ++n) {
        const auto found = values.find(n);
        if (found == values.end()) {
            throw BoxError(QStringLiteral("%1.%2 (field %3) is missing.").arg(schema.name, schema.fields.at(n)).arg(n));
        }
        if (!record.setValue(n, found->second)) {
            throw BoxError(QStringLiteral("%1.%2 (field %3) holds a value of the wrong kind.")
                               .arg(schema.name, schema.fields.at(n))
                               .arg(n));
        }
    }
}

} // namespace RecordBytes

void AllProductAdapter::write(ByteWriter &writer, const BoxObject &object) const
{
    static const QList<std::pair<int, QString>> marker{{10, QStringLiteral("01")}};
    RecordBytes::write(writer, static_cast<const AllProduct &>(object), marker);
}

namespace {

template <typename T, typename A> RecordKind kind()
{
    return RecordKind{T::recordSchema(), typeid(T), []() -> std::shared_ptr<Record> { return std::make_shared<T>(); },
                      []() -> std::shared_ptr<RecordAdapter> { return std::make_shared<A>(); }};
}

} // namespace

const std::vector<RecordKind> &recordKinds()
{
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
        if (kind.schema.box == box) {
            return &kind;
        }
    }
    return nullptr;
}

void registerRecordAdapters(BoxStore &store)
{
    for (const RecordKind &kind : recordKinds()) {
        store.registerAdapter(kind.createAdapter());
    }
}

void openRecordBoxes(BoxStore &store)
{
    for (const RecordKind &kind : recordKinds()) {
        store.openBox(kind.schema.box, &kind.type);
    }
}
