#pragma once

#include "store/boxobject.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <typeinfo>

class ByteReader;
class ByteWriter;

// Two words an adapter may note of a record it checks without building it
// (see RecordAdapter::check). The store keeps them beside the entry and
// never reads them: what they mean is the adapter's and its queries' affair.
//
// `lookup` is the word the box's lookup index files the record under (see
// RecordAdapter::lookupWord); unlike a and b it stays with the entry once
// the record is built.
struct RecordDigest
{
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t lookup = 0;
    bool operator==(const RecordDigest &) const = default;
};

// Turns one kind of record into the bytes after its type byte and back.
class RecordAdapter
{
public:
    explicit RecordAdapter(int typeId) : m_typeId(typeId) {}
    virtual ~RecordAdapter() = default;

    int typeId() const { return m_typeId; }
    // The exact class this adapter serves.
    virtual const std::type_info &recordType() const = 0;
    // Whether the object belongs to the class (or derives from it).
    virtual bool accepts(const BoxObject &object) const = 0;
    virtual void write(ByteWriter &writer, const BoxObject &object) const = 0;
    virtual std::shared_ptr<BoxObject> read(ByteReader &reader) const = 0;

    // Whether the records of this kind may stay in their frames when their
    // box is opened, each built the first time it is read.
    virtual bool buildsLazily() const { return false; }
    // Reads the bytes of one record exactly as read() would, throwing what
    // read() would throw, but builds nothing; may note a digest. The
    // default reads the record and drops it.
    virtual void check(ByteReader &reader, RecordDigest *digest) const;

    // Whether the box keeps a lookup index of these records: each record
    // is filed under a word (0: none) that stands for one of its fields, for
    // instance a sale's id. check() notes the same word in digest->lookup
    // as lookupWord() gives for the built record. Two records whose field
    // texts are equal get the same word; equal words prove nothing more
    // unless the adapter's callers know how the word was made.
    virtual bool hasLookup() const { return false; }
    virtual std::uint64_t lookupWord(const BoxObject &object) const
    {
        Q_UNUSED(object)
        return 0;
    }

private:
    int m_typeId;
};

// Convenience base for an adapter of the record class T.
template <typename T> class TypedRecordAdapter : public RecordAdapter
{
public:
    using RecordAdapter::RecordAdapter;
    const std::type_info &recordType() const override { return typeid(T); }
    bool accepts(const BoxObject &object) const override { return dynamic_cast<const T *>(&object) != nullptr; }
};
