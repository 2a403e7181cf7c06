#pragma once

#include "store/boxerror.h"
#include "store/bytes.h"
#include "store/recordadapter.h"

#include <map>

// A two-field record, stored like the program's records: a count byte, then
// field number and text value for each field. Registered under type id 14
// its bytes are those of a one-field-pair record such as the last-batch id.
class Note : public BoxObject
{
public:
    Note() = default;
    Note(QString title, QString body)
        : title(std::move(title))
        , body(std::move(body))
    {
    }
    QString title;
    QString body;
};

class NoteAdapter : public TypedRecordAdapter<Note>
{
public:
    using TypedRecordAdapter::TypedRecordAdapter;

    void write(ByteWriter &writer, const BoxObject &object) const override
    {
        const auto &note = static_cast<const Note &>(object);
        if (note.title.isNull()) {
            throw BoxError(QStringLiteral("Field title was never set."));
        }
        writer.writeByte(2);
        writer.writeByte(0);
        writer.write(note.title);
        writer.writeByte(1);
        writer.write(note.body);
    }

    std::shared_ptr<BoxObject> read(ByteReader &reader) const override
    {
        const int count = reader.readByte();
        std::map<int, BoxValue> fields;
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            fields[number] = reader.read();
        }
        if (!fields[0].isText() || !fields[1].isText()) {
            throw BoxError(QStringLiteral("A note field is not a text."));
        }
        return std::make_shared<Note>(fields[0].toText(), fields[1].toText());
    }
};

// Records without fields, one class per type id.
template <int N> class Tag : public BoxObject
{
};

template <int N> class TagAdapter : public TypedRecordAdapter<Tag<N>>
{
public:
    TagAdapter()
        : TypedRecordAdapter<Tag<N>>(N)
    {
    }
    void write(ByteWriter &writer, const BoxObject &) const override { writer.writeByte(0); }
    std::shared_ptr<BoxObject> read(ByteReader &reader) const override
    {
        reader.readByte();
        return std::make_shared<Tag<N>>();
    }
};
