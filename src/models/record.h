#pragma once

#include "store/boxobject.h"
#include "store/boxvalue.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>

// What the program knows of one record kind: its type id, the box that holds
// it and its field names in field-number order. Adapters, record maps and the
// download are written once against this. A product's fixed marker (field 10)
// is not among its fields: nothing but its adapter ever sees it.
struct RecordSchema
{
    int typeId;
    QString box;
    QStringList fields;
    QString name; // the record class, for error messages ("AllVente")
};

class ByteReader;
class Record;

namespace RecordBytes {
void read(ByteReader &reader, Record &record);
bool check(ByteReader &reader, Record &probe, QByteArrayView *texts, std::uint32_t listFields);
std::uint32_t textFields(Record &probe);
}

// Base of every stored record. Fields are public QString members of the
// derived class; a field that was never set is a null QString, an empty one
// is a non-null empty QString. A record with a null field cannot be written
// to its box.
class Record : public BoxObject
{
public:
    ~Record() override = default;

    virtual const RecordSchema &schema() const = 0;
    int fieldCount() const { return int(schema().fields.size()); }
    // Field number of `name`, or -1.
    int fieldNumber(const QString &name) const { return int(schema().fields.indexOf(name)); }

    // Text of field n; null when unset, when n is out of range or when the
    // field is not a text (AllUpdate.data).
    virtual QString field(int n) const;
    // Sets text field n; other numbers are ignored.
    virtual void setField(int n, const QString &value);
    QString field(const QString &name) const { return field(fieldNumber(name)); }
    void setField(const QString &name, const QString &value) { setField(fieldNumber(name), value); }

    // Field n as a box value: a text, a list (AllUpdate.data) or null when
    // unset. This is what the adapters store.
    virtual BoxValue value(int n) const;
    // Sets field n from a stored value; false when the value is not of the
    // field's kind (the field is then unchanged).
    virtual bool setValue(int n, const BoxValue &value);
    // Whether field n holds a value.
    virtual bool isSet(int n) const;

    // Name of the first field that was never set, or a null QString.
    QString firstUnsetField() const;

    // The box key the record was added under, -1 while it is in no box.
    qint64 boxKey() const { return intKey(); }

protected:
    Record() = default;
    // The member holding text field n, or nullptr when n is not a text field.
    virtual QString *textField(int n) = 0;

private:
    // Opening a box moves each stored text straight into its field.
    friend void RecordBytes::read(ByteReader &reader, Record &record);
    friend bool RecordBytes::check(ByteReader &reader, Record &probe, QByteArrayView *texts,
                                   std::uint32_t listFields);
    friend std::uint32_t RecordBytes::textFields(Record &probe);
};

// The member table of a record class: `fieldTable(this, kFields, n)` gives
// the member of field n. A null entry marks a field that is not a text.
template <typename T, std::size_t N>
QString *fieldTable(T *self, QString T::*const (&members)[N], int n)
{
    if (n < 0 || std::size_t(n) >= N || members[n] == nullptr) {
        return nullptr;
    }
    return &(self->*members[n]);
}
