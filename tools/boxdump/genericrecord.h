#pragma once

#include "store/bytes.h"
#include "store/recordadapter.h"

#include <map>

// A record decoded without knowing its class: its type id and its fields by
// number, as every record of the program is laid out (a count byte, then a
// number byte and a value per field).
class GenericRecord : public BoxObject
{
public:
    int typeId = 0;
    std::map<int, BoxValue> fields; // a number given twice keeps the later value
};

class GenericRecordAdapter : public TypedRecordAdapter<GenericRecord>
{
public:
    using TypedRecordAdapter::TypedRecordAdapter;

    void write(ByteWriter &writer, const BoxObject &object) const override
    {
        const auto &record = static_cast<const GenericRecord &>(object);
        writer.writeByte(std::uint8_t(record.fields.size()));
        for (const auto &[number, value] : record.fields) {
            writer.writeByte(std::uint8_t(number));
            writer.write(value);
        }
    }

    std::shared_ptr<BoxObject> read(ByteReader &reader) const override
    {
        auto record = std::make_shared<GenericRecord>();
        record->typeId = typeId();
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            record->fields[number] = reader.read();
        }
        return record;
    }
};
