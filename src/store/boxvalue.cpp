/*
 * Implements OrderedMap's lookups and BoxValue's typed accessors. OrderedMap keeps its entries in
 * one vector and finds a text key by scanning them in order, so each lookup costs a pass over the
 * entries, and a key that is not text never matches these QString lookups. Each BoxValue accessor
 * checks the variant with get_if and falls back to an empty value of the asked kind.
 */
#include "store/boxvalue.h"

#include "store/boxobject.h"

#include <cmath>
#include <limits>

int OrderedMap::size() const
{
    return int(m_entries.size());
}

bool OrderedMap::isEmpty() const
{
    return m_entries.empty();
}

const std::vector<OrderedMap::Entry> &OrderedMap::entries() const
{
    return m_entries;
}

// Overwrites the first entry whose key is this text, keeping its place in the order; only when
// none matches is a new entry appended at the end.
void OrderedMap::insert(const QString &key, const BoxValue &value)
{
    for (auto &entry : m_entries) {
        if (entry.first.isText() && entry.first.toText() == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(BoxValue(key), value);
}

// Adds the entry without looking for the key, so duplicates can arise; contains(), value() and
// insert() then act on the first of them.
void OrderedMap::append(const BoxValue &key, const BoxValue &value)
{
    m_entries.emplace_back(key, value);
}

void OrderedMap::append(BoxValue &&key, BoxValue &&value)
{
    m_entries.emplace_back(std::move(key), std::move(value));
}

void OrderedMap::reserve(std::size_t count)
{
    m_entries.reserve(count);
}

bool OrderedMap::contains(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first.isText() && entry.first.toText() == key) {
            return true;
        }
    }
    return false;
}

BoxValue OrderedMap::value(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first.isText() && entry.first.toText() == key) {
            return entry.second;
        }
    }
    return {};
}

bool OrderedMap::operator==(const OrderedMap &other) const
{
    return m_entries == other.m_entries;
}

QString BoxValue::toText() const
{
    if (const auto *text = std::get_if<QString>(&m_data)) {
        return *text;
    }
    return {};
}

qint64 BoxValue::toInt() const
{
    if (const auto *i = std::get_if<qint64>(&m_data)) {
        return *i;
    }
    if (const auto *d = std::get_if<double>(&m_data)) {
        // Only finite values inside qint64's range convert; the rest give 0.
        if (std::isfinite(*d) && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0) {
            return qint64(*d);
        }
    }
    return 0;
}

double BoxValue::toDouble() const
{
    if (const auto *d = std::get_if<double>(&m_data)) {
        return *d;
    }
    if (const auto *i = std::get_if<qint64>(&m_data)) {
        // Integers beyond 2^53 in magnitude can round here: 2^53 + 1 comes back as 2^53.
        return double(*i);
    }
    return 0.0;
}

bool BoxValue::toBool() const
{
    if (const auto *b = std::get_if<bool>(&m_data)) {
        return *b;
    }
    return false;
}

const BoxValue::List &BoxValue::toList() const
{
    // The static empty list lets a reference be returned for every other kind without building a
    // temporary.
    static const List empty;
    if (const auto *list = std::get_if<List>(&m_data)) {
        return *list;
    }
    return empty;
}

const OrderedMap &BoxValue::toMap() const
{
    static const OrderedMap empty;
    if (const auto *map = std::get_if<OrderedMap>(&m_data)) {
        return *map;
    }
    return empty;
}

BoxValue::Record BoxValue::toRecord() const
{
    // Returns a copy of the shared_ptr, so the caller shares ownership; any other kind gives a
    // null pointer.
    if (const auto *record = std::get_if<Record>(&m_data)) {
        return *record;
    }
    return {};
}

// Values of different kinds are never equal: the integer 1 and the double 1.0 compare unequal.
bool BoxValue::operator==(const BoxValue &other) const
{
    return m_data == other.m_data;
}
