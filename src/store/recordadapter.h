#pragma once

#include "store/boxobject.h"

#include <memory>
#include <typeinfo>

class ByteReader;
class ByteWriter;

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
