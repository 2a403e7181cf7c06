#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class BoxObject;
class BoxValue;

// A key of a box: an integer (0..4294967295) or a text of at most 255 UTF-8
// bytes. std::variant orders integers before texts, and texts by UTF-16 code
// units (QString's operator<), which is the box key order.
using BoxKey = std::variant<std::uint32_t, QString>;

// A map that keeps its entries in insertion order, as the box file stores
// them. Keys are values too (the program's maps use text keys).
class OrderedMap
{
public:
    using Entry = std::pair<BoxValue, BoxValue>;

    int size() const;
    bool isEmpty() const;
    const std::vector<Entry> &entries() const;
    // Sets the value of the text key `key`, appending it when absent.
    void insert(const QString &key, const BoxValue &value);
    void append(const BoxValue &key, const BoxValue &value);
    void append(BoxValue &&key, BoxValue &&value);
    void reserve(std::size_t count);
    bool contains(const QString &key) const;
    // The value under the text key, or null when absent.
    BoxValue value(const QString &key) const;
    bool operator==(const OrderedMap &other) const;

private:
    std::vector<Entry> m_entries;
};

struct BoxReferences // type 12: keys of entries of one box
{
    QString box;
    std::vector<BoxKey> keys;
    bool operator==(const BoxReferences &) const = default;
};

// References as a value holds them: behind a pointer, since they are rare
// and every value of a box's index is as large as its largest kind.
class SharedReferences
{
public:
    SharedReferences(BoxReferences references) // implicit: BoxValue::of(BoxReferences{...})
        : m_references(std::make_shared<const BoxReferences>(std::move(references)))
    {
    }
    const BoxReferences &operator*() const { return *m_references; }
    const BoxReferences *operator->() const { return m_references.get(); }
    bool operator==(const SharedReferences &other) const { return *m_references == *other.m_references; }

private:
    std::shared_ptr<const BoxReferences> m_references;
};

struct BoxLocalDateTime // type 16: a date-time without time zone
{
    double msSinceEpoch = 0;
    bool operator==(const BoxLocalDateTime &) const = default;
};

struct BoxBigInt // type 17: kept as its decimal text
{
    QString digits;
    bool operator==(const BoxBigInt &) const = default;
};

struct BoxDateTime // type 18
{
    double msSinceEpoch = 0;
    bool utc = false;
    bool operator==(const BoxDateTime &) const = default;
};

struct BoxIntList // type 6: a list declared to hold integers
{
    std::vector<qint64> values;
    bool operator==(const BoxIntList &) const = default;
};
struct BoxDoubleList // type 7
{
    std::vector<double> values;
    bool operator==(const BoxDoubleList &) const = default;
};
struct BoxBoolList // type 8
{
    std::vector<bool> values;
    bool operator==(const BoxBoolList &) const = default;
};

// One decoded value of a box file: null, integer, floating-point number,
// boolean, text, the typed lists, a list of values, an ordered map, a list of
// references, the three internal kinds, or a record (a BoxObject).
class BoxValue
{
public:
    using List = std::vector<BoxValue>;
    using Record = std::shared_ptr<BoxObject>;
    using Data = std::variant<std::monostate, qint64, double, bool, QString, QByteArray, BoxIntList,
                              BoxDoubleList, BoxBoolList, QStringList, List, OrderedMap, SharedReferences,
                              BoxLocalDateTime, BoxBigInt, BoxDateTime, Record>;

    BoxValue() = default;
    BoxValue(std::nullptr_t) {}
    BoxValue(int v) : m_data(qint64(v)) {}
    BoxValue(qint64 v) : m_data(v) {}
    BoxValue(double v) : m_data(v) {}
    BoxValue(bool v) : m_data(v) {}
    BoxValue(const QString &v) : m_data(v) {}
    BoxValue(QString &&v) : m_data(std::move(v)) {}
    BoxValue(const char16_t *v) : m_data(QString::fromUtf16(v)) {}
    BoxValue(const QByteArray &v) : m_data(v) {}
    BoxValue(const QStringList &v) : m_data(v) {}
    BoxValue(List v) : m_data(std::move(v)) {}
    BoxValue(OrderedMap v) : m_data(std::move(v)) {}
    BoxValue(Record v) : m_data(std::move(v)) {}
    // A record of any class: shared_ptr<AllVente> converts without a cast.
    template <typename T>
        requires(std::is_base_of_v<BoxObject, T> && !std::is_same_v<T, BoxObject>)
    BoxValue(std::shared_ptr<T> v) : m_data(Record(std::move(v)))
    {
    }
    // Other integer types (long, unsigned, qsizetype) are integers too.
    template <std::integral I>
        requires(!std::is_same_v<I, bool> && !std::is_same_v<I, int> && !std::is_same_v<I, qint64>)
    BoxValue(I v) : m_data(qint64(v))
    {
    }
    // Without this, BoxValue("abc") would silently become the boolean true.
    BoxValue(const char *) = delete;
    template <typename T>
        requires(std::is_constructible_v<Data, T> && !std::is_same_v<std::decay_t<T>, BoxValue>)
    static BoxValue of(T &&v)
    {
        BoxValue out;
        out.m_data = std::forward<T>(v);
        return out;
    }

    const Data &data() const { return m_data; }
    Data &data() { return m_data; }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_data); }
    bool isText() const { return std::holds_alternative<QString>(m_data); }
    bool isList() const { return std::holds_alternative<List>(m_data); }
    bool isMap() const { return std::holds_alternative<OrderedMap>(m_data); }
    bool isRecord() const { return std::holds_alternative<Record>(m_data); }

    // Accessors return an empty value of the kind when the value is another
    // kind; toInt() and toDouble() also convert between the two number kinds
    // (toInt() truncates toward zero).
    QString toText() const;
    qint64 toInt() const;
    double toDouble() const;
    bool toBool() const;
    const List &toList() const;
    const OrderedMap &toMap() const;
    Record toRecord() const;
    template <typename T> std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(toRecord()); }

    // Deep equality; records compare by identity.
    bool operator==(const BoxValue &other) const;

private:
    Data m_data;
};
