#pragma once

#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/bytes.h"
#include "store/recordadapter.h"

#include <QByteArrayView>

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

// What LazyNoteAdapter notes of a note it leaves in its frame: a hash of
// each field's UTF-8 bytes, so that a test can tell whose digest an entry
// holds.
inline RecordDigest noteDigest(QByteArrayView title, QByteArrayView body)
{
    const auto hash = [](QByteArrayView bytes) {
        std::uint64_t h = 14695981039346656037ULL; // FNV-1a
        for (const char c : bytes) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        return h | 1U; // never zero, the digest of a built record
    };
    return {hash(title), hash(body)};
}

// Notes in the same bytes, left in their frames when the box is opened and
// built on first read. check() reads what read() reads and throws what it
// throws, decoding no text.
class LazyNoteAdapter : public NoteAdapter
{
public:
    using NoteAdapter::NoteAdapter;

    bool buildsLazily() const override { return true; }
    void check(ByteReader &reader, RecordDigest *digest) const override
    {
        const int count = reader.readByte();
        QByteArrayView texts[2];
        bool isText[2] = {false, false};
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            QByteArrayView text;
            bool textValue = false;
            if (reader.peekByte() == BoxFormat::Text) {
                reader.readByte();
                const std::uint32_t size = reader.readUint32();
                text = QByteArrayView(reader.checkUtf8(qsizetype(size)), qsizetype(size));
                textValue = true;
            } else {
                reader.read();
            }
            if (number < 2) {
                texts[number] = text;
                isText[number] = textValue;
            }
        }
        if (!isText[0] || !isText[1]) {
            throw BoxError(QStringLiteral("A note field is not a text."));
        }
        *digest = noteDigest(texts[0], texts[1]);
    }
};

// The word FiledNoteAdapter files a note under: its title's digest word.
inline std::uint64_t titleWord(const QString &title)
{
    return noteDigest(title.toUtf8(), {}).a;
}

// Lazy notes that the box files under their title in its lookup index.
class FiledNoteAdapter : public LazyNoteAdapter
{
public:
    using LazyNoteAdapter::LazyNoteAdapter;

    bool hasLookup() const override { return true; }
    std::uint64_t lookupWord(const BoxObject &object) const override
    {
        return titleWord(static_cast<const Note &>(object).title);
    }
    void check(ByteReader &reader, RecordDigest *digest) const override
    {
        LazyNoteAdapter::check(reader, digest);
        digest->lookup = digest->a; // the title's hash, as titleWord gives it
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
