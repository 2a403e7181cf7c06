#include "platform/net/jsontext.h"

#include "platform/net/jsonkeys.h"
#include "platform/net/jsonscan.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// An object's entries, as the library keeps them.
using Entries = std::vector<std::pair<const std::string, Json>>;

// Whether a container sits inside JsonText::maxDepth others or more, `depth`
// being the containers around `value`. Goes no deeper than that.
bool tooDeep(const Json &value, int depth)
{
    if (!value.is_structured()) {
        return false;
    }
    if (depth >= JsonText::maxDepth) {
        return true;
    }
    return std::any_of(value.begin(), value.end(), [depth](const Json &item) { return tooDeep(item, depth + 1); });
}

// `value` with each container inside JsonText::maxDepth others or more made null.
Json clipped(const Json &value, int depth)
{
    if (!value.is_structured()) {
        return value;
    }
    if (depth >= JsonText::maxDepth) {
        return nullptr;
    }
    if (value.is_array()) {
        Json out = Json::array();
        auto &elements = out.get_ref<Json::array_t &>();
        elements.reserve(value.size());
        for (const Json &item : value) {
            elements.push_back(clipped(item, depth + 1));
        }
        return out;
    }
    Json out = Json::object();
    // Appended as they come: the keys are already each once.
    Entries &entries = out.get_ref<Json::object_t &>();
    entries.reserve(value.size()); // never grown: a growth would copy the entries
    for (auto it = value.begin(); it != value.end(); ++it) {
        entries.emplace_back(it.key(), clipped(it.value(), depth + 1));
    }
    return out;
}

// The entries an object read takes room for at its first key: most are
// rows of a dozen keys, grown once at most.
constexpr std::size_t firstEntries = 8;

// Leaves each key of an object once, at the place it was first given,
// holding the value it was last given: as the library keeps a key written
// twice, through its reader or through operator[]. Objects are built by
// appending and put right here once, so that no key is looked for among
// those before it (an object of n keys would cost n*n/2 comparisons).
void keepEachKeyOnce(Json::object_t &object)
{
    Entries &entries = object;
    const std::vector<std::size_t> places = JsonKeys::placesOnce(
        entries.size(), [&entries](std::size_t i) { return std::string_view(entries[i].first); });
    if (places.empty()) {
        return;
    }
    // Rare: rebuild with each key once. Reserved, never grown: a growth
    // would copy the entries (a key is const), and a value's copy goes down
    // it by recursion.
    Json::object_t kept;
    Entries &keptEntries = kept;
    keptEntries.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (places[i] == keptEntries.size()) {
            keptEntries.emplace_back(entries[i].first, std::move(entries[i].second));
        } else {
            keptEntries[places[i]].second = std::move(entries[i].second);
        }
    }
    object = std::move(kept);
}

} // namespace

QByteArray JsonText::write(const Json &value)
{
    // The library writes by recursion, as deep as the value nests: a value
    // deeper than read() builds is written as read() would read it.
    const std::string out = tooDeep(value, 0) ? clipped(value, 0).dump(-1, ' ', false, Json::error_handler_t::replace)
                                              : value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString JsonText::writeString(const Json &value)
{
    return QString::fromUtf8(write(value));
}

QString JsonText::text(std::string_view utf8)
{
    // QString::fromUtf8 drops a leading byte-order mark, as if the text were
    // a file; here it is the first character of a value, and is kept.
    if (utf8.size() >= 3 && utf8[0] == '\xEF' && utf8[1] == '\xBB' && utf8[2] == '\xBF') {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

namespace {

// Builds the document as the library's own reader does, but in time linear
// in the text. The library adds each key of an ordered object through
// operator[], which first looks for it among the keys before: an object of
// n keys costs n*n/2 comparisons (160,000 keys took half a minute). Here a
// key is appended as it comes and duplicates are looked for once, when the
// object ends; a duplicate keeps the place of its first occurrence and the
// value of its last, as the library's reader does.
//
// A container inside JsonText::maxDepth others or more is null, and what it
// holds is only counted: the reader's memory stays that of the values it
// builds, however deep the text nests.
class LinearReader
{
public:
    using Object = Json::object_t;

    explicit LinearReader(Json &root)
        : m_root(root)
    {
    }

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const std::string &) { return value(v); }
    bool string(std::string &v) { return value(std::move(v)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }

    bool key(std::string &name)
    {
        if (m_skipped > 0) {
            return true;
        }
        Entries &entries = m_stack.back()->get_ref<Object &>();
        if (entries.size() == entries.capacity()) {
            grow(entries);
        }
        entries.emplace_back(std::move(name), nullptr);
        m_member = &entries.back().second;
        return true;
    }

    bool end_object()
    {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        keepEachKeyOnce(m_stack.back()->get_ref<Object &>());
        m_stack.pop_back();
        return true;
    }

    bool start_array(std::size_t) { return open(Json::value_t::array); }

    bool end_array()
    {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        m_stack.pop_back();
        return true;
    }

private:
    template <typename V> bool value(V &&v)
    {
        if (m_skipped == 0) {
            place(Json(std::forward<V>(v)));
        }
        return true;
    }

    bool open(Json::value_t kind)
    {
        if (m_skipped > 0 || m_stack.size() >= std::size_t(JsonText::maxDepth)) {
            // Too deep to build: null, and what it holds is passed over.
            if (m_skipped == 0) {
                place(nullptr);
            }
            ++m_skipped;
            return true;
        }
        m_stack.push_back(place(kind));
        return true;
    }

    // Puts `v` where the text is: the root, the next element of the open
    // array, or the value of the key just read.
    Json *place(Json v)
    {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json &open = *m_stack.back();
        if (open.is_array()) {
            auto &elements = open.get_ref<Json::array_t &>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        *m_member = std::move(v);
        return m_member;
    }

    // The vector would copy its entries to grow (a key is const: moving an
    // entry may throw), and a value's copy goes down it by recursion, as
    // deep as the text nests: here the keys are copied and the values moved.
    static void grow(Entries &entries)
    {
        Entries grown;
        grown.reserve(std::max(firstEntries, entries.size() * 2));
        for (auto &entry : entries) {
            grown.emplace_back(std::move(entry));
        }
        entries = std::move(grown);
    }

    Json &m_root;
    std::vector<Json *> m_stack; // the open objects and arrays, outermost first
    Json *m_member = nullptr;    // the value of the last key read
    std::size_t m_skipped = 0;   // the containers open inside one too deep to build
};

// Takes every event: a text read with it is only checked, in the memory of
// its longest string.
struct Checking {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string &) { return true; }
    bool string(std::string &) { return true; }
    bool key(std::string &) { return true; }
    bool start_object(std::size_t) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
};

// Adds up what the values of a text cost once read() built them and
// toBox() made box values of them, as read() builds them: a container
// inside JsonText::maxDepth others or more is one null, and nothing of what
// it holds counts. Each figure is above what the libraries take, the spare
// room of a growing container included.
class BuiltCost
{
public:
    std::size_t bytes() const { return m_bytes; }

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const std::string &) { return value(); }
    bool string(std::string &v)
    {
        if (m_skipped == 0) {
            m_bytes += textBytes(v.size());
        }
        return value();
    }
    bool key(std::string &name)
    {
        if (m_skipped == 0) {
            m_bytes += entryBytes + textBytes(name.size());
            ++m_open.back().keys;
        }
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

private:
    struct Open {
        bool object = false;
        std::size_t keys = 0; // of an object, so far
    };

    // An element of a list: its JSON value, with as much spare room as the
    // list may have grown, and its box value (toBox() takes room for all).
    static constexpr std::size_t elementBytes = 2 * sizeof(Json) + sizeof(BoxValue);
    // An entry of an object, its value's place included, in the box value
    // (toBox() takes room for all); the JSON tree's are counted as the
    // object ends (see entriesBytes()).
    static constexpr std::size_t entryBytes = 2 * sizeof(BoxValue);
    // The JSON tree's entries of an object of `keys` keys: room for a few
    // at the first key, then twice as many as the object held at the last
    // growth.
    static std::size_t entriesBytes(std::size_t keys)
    {
        return keys == 0 ? 0 : std::max(firstEntries, 2 * keys) * sizeof(Entries::value_type);
    }
    // A container built, empty or not: the library's own vector behind the
    // JSON value, and what the allocator rounds up of the two arrays of its
    // elements (the JSON tree's and the box value's).
    static constexpr std::size_t containerBytes = std::max(sizeof(Json::array_t), sizeof(Json::object_t)) + 2 * 16;
    // A text as a std::string and as a QString, with their heap headers.
    static std::size_t textBytes(std::size_t length) { return 3 * length + 64; }

    // A value where the text is: a list's element costs its place, an
    // object's member was counted with its key, the root is on the stack.
    bool value()
    {
        if (m_skipped == 0 && !m_open.empty() && !m_open.back().object) {
            m_bytes += elementBytes;
        }
        return true;
    }
    bool open(bool object)
    {
        value();
        if (m_skipped > 0 || m_open.size() >= std::size_t(JsonText::maxDepth)) {
            ++m_skipped;
        } else {
            m_bytes += containerBytes;
            m_open.push_back({object, 0});
        }
        return true;
    }
    bool close()
    {
        if (m_skipped > 0) {
            --m_skipped;
        } else {
            m_bytes += entriesBytes(m_open.back().keys);
            m_open.pop_back();
        }
        return true;
    }

    std::size_t m_bytes = sizeof(Json) + sizeof(BoxValue); // the root
    std::vector<Open> m_open;  // the containers built around the next value, innermost last
    std::size_t m_skipped = 0;   // the containers open inside one too deep to build
};

// The string under one key of the root object, kept as it is read; another
// value under that key later drops it, as the built object would keep the
// last. Stops at once when the root is not an object.
class RootString
{
public:
    explicit RootString(std::string key)
        : m_key(std::move(key))
    {
    }

    const std::optional<std::string> &found() const { return m_found; }

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const std::string &) { return value(); }
    bool string(std::string &v)
    {
        if (m_depth == 1 && m_atKey) {
            m_found = std::move(v);
            m_atKey = false;
        }
        return m_depth > 0;
    }
    bool key(std::string &name)
    {
        m_atKey = m_depth == 1 && name == m_key;
        return true;
    }
    bool start_object(std::size_t)
    {
        value();
        ++m_depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (!value()) {
            return false;
        }
        ++m_depth;
        return true;
    }
    bool end_object()
    {
        --m_depth;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        return true;
    }

private:
    // A value that is not a string; false when it is the root.
    bool value()
    {
        if (m_depth == 1 && m_atKey) {
            m_found.reset();
            m_atKey = false;
        }
        return m_depth > 0;
    }

    const std::string m_key;
    std::optional<std::string> m_found;
    std::size_t m_depth = 0; // the containers open around the next value
    bool m_atKey = false;    // the next value is the root's under m_key
};

// The texts under some keys of the values at one depth (the root's, or
// each of a root list's elements), handed over as each ends; everything
// else is only read through.
class KeyTextPicker
{
public:
    using Take = std::function<bool(const JsonText::KeyTexts &)>;

    KeyTextPicker(const QStringList &keys, bool elements, const Take &take)
        : m_at(elements ? 1 : 0)
        , m_take(take)
    {
        for (const QString &key : keys) {
            m_keys.push_back(JsonText::key(key));
        }
    }

    // With `elements`: the root was a list.
    bool rootWasList() const { return m_rootList; }

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const std::string &) { return scalar(); }
    bool string(std::string &v)
    {
        if (m_depth == m_at + 1 && m_key >= 0) {
            (*m_object)[m_key] = {true, JsonText::text(v)};
            m_key = -1;
            return true;
        }
        return scalar();
    }
    bool key(std::string &name)
    {
        m_key = -1;
        if (m_depth == m_at + 1 && m_object) {
            const auto it = std::find(m_keys.cbegin(), m_keys.cend(), name);
            m_key = it == m_keys.cend() ? -1 : int(it - m_keys.cbegin());
        }
        return true;
    }
    bool start_object(std::size_t)
    {
        if (m_depth == m_at && looking()) {
            m_object = QList<JsonText::KeyText>(qsizetype(m_keys.size()));
        } else {
            scalar();
        }
        ++m_depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_depth == 0) {
            m_rootList = true;
        }
        scalar();
        ++m_depth;
        return true;
    }
    bool end_object()
    {
        if (--m_depth == m_at && m_object) {
            give(m_object);
            m_object.reset();
        }
        return true;
    }
    bool end_array()
    {
        --m_depth;
        return true;
    }

private:
    // A value that is not a string, or one that opens (except an object at
    // the depth looked at): the value of a key asked for, or a value looked
    // at that is not an object.
    bool scalar()
    {
        if (m_depth == m_at + 1 && m_key >= 0) {
            (*m_object)[m_key] = {true, QString()};
            m_key = -1;
        } else if (m_depth == m_at) {
            give(std::nullopt);
        }
        return true;
    }

    // Whether the values at the depth looked at are still wanted.
    bool looking() const { return m_taking && (m_at == 0 || m_rootList); }

    void give(const JsonText::KeyTexts &value)
    {
        if (looking()) {
            m_taking = m_take(value);
        }
    }

    std::vector<std::string> m_keys;
    const std::size_t m_at; // the depth of the values looked at
    const Take &m_take;
    bool m_taking = true;
    bool m_rootList = false;
    std::size_t m_depth = 0;     // the containers open around the next value
    JsonText::KeyTexts m_object; // the object looked at, while it is read
    int m_key = -1;              // the key just read, among those asked for
};

} // namespace

bool JsonText::readKeyTexts(const QByteArray &text, const QStringList &keys, bool elements,
                            const std::function<bool(const KeyTexts &)> &take)
{
    // A list never closed would otherwise have its entries kept, many times
    // its text for short ones, before its end refuses it.
    if (!isJson(text)) {
        return false;
    }
    KeyTextPicker picker(keys, elements, take);
    return JsonScan::read(text.cbegin(), text.cend(), picker) == JsonScan::Result::Done
        && (!elements || picker.rootWasList());
}

std::optional<Json> JsonText::readObjectList(const QByteArray &text, const QStringList &keys)
{
    // Looked through whole first: a list whose last element is not an
    // object keeps nothing of the others.
    bool objects = true;
    const bool list = readKeyTexts(text, {}, true, [&objects](const KeyTexts &entry) {
        objects = entry.has_value();
        return objects;
    });
    if (!list || !objects) {
        return std::nullopt;
    }
    Json out = Json::array();
    readKeyTexts(text, keys, true, [&](const KeyTexts &entry) {
        Json object = Json::object();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (const QString &value = entry->at(i).text; !value.isNull()) {
                object[key(keys.at(i))] = key(value);
            }
        }
        out.push_back(std::move(object));
        return true;
    });
    return out;
}

std::optional<Json> JsonText::read(const QByteArray &text)
{
    // Checked before anything is built: a text refused only near its end
    // would have cost the tree of all before it, many times its size for a
    // long run of small numbers. Then the quick reader reads it as the
    // library does, in the memory of what it builds.
    if (!isJson(text)) {
        return std::nullopt;
    }
    Json value;
    LinearReader reader(value);
    if (JsonScan::read(text.cbegin(), text.cend(), reader) != JsonScan::Result::Done) {
        return std::nullopt;
    }
    return value;
}

bool JsonText::isJson(const QByteArray &text)
{
    Checking checking;
    return JsonScan::read(text.cbegin(), text.cend(), checking) == JsonScan::Result::Done;
}

std::optional<std::size_t> JsonText::builtBytes(const QByteArray &text)
{
    BuiltCost cost;
    if (JsonScan::read(text.cbegin(), text.cend(), cost) != JsonScan::Result::Done) {
        return std::nullopt;
    }
    return cost.bytes();
}

QString JsonText::readStringAt(const QByteArray &text, const QString &name)
{
    RootString reader(key(name));
    if (JsonScan::read(text.cbegin(), text.cend(), reader) != JsonScan::Result::Done || !reader.found()) {
        return QString();
    }
    return JsonText::text(*reader.found());
}

QString JsonText::stringOf(const Json &value)
{
    if (!value.is_string()) {
        return QString();
    }
    return text(value.get_ref<const std::string &>());
}

QString JsonText::stringAt(const Json &object, const QString &name)
{
    if (!object.is_object()) {
        return QString();
    }
    const auto it = object.find(key(name));
    return it == object.end() ? QString() : stringOf(*it);
}

Json JsonText::fromBox(const BoxValue &value)
{
    return std::visit(
        [](const auto &v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, bool>) {
                return v;
            } else if constexpr (std::is_same_v<T, QString>) {
                return key(v);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return v.toStdString();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                Json out = Json::array();
                for (const QString &s : v) {
                    out.push_back(key(s));
                }
                return out;
            } else if constexpr (std::is_same_v<T, BoxIntList> || std::is_same_v<T, BoxDoubleList>) {
                Json out = Json::array();
                for (const auto &n : v.values) {
                    out.push_back(n);
                }
                return out;
            } else if constexpr (std::is_same_v<T, BoxBoolList>) {
                Json out = Json::array();
                for (const bool b : v.values) {
                    out.push_back(b);
                }
                return out;
            } else if constexpr (std::is_same_v<T, BoxValue::List>) {
                Json out = Json::array();
                for (const BoxValue &item : v) {
                    out.push_back(fromBox(item));
                }
                return out;
            } else if constexpr (std::is_same_v<T, OrderedMap>) {
                // A map read from a box file may hold a key twice: it is
                // written once, as operator[] would have left it.
                Json out = Json::object();
                Entries &entries = out.get_ref<Json::object_t &>();
                entries.reserve(v.entries().size()); // never grown: see keepEachKeyOnce()
                for (const auto &[k, item] : v.entries()) {
                    entries.emplace_back(key(k.toText()), fromBox(item));
                }
                keepEachKeyOnce(out.get_ref<Json::object_t &>());
                return out;
            } else if constexpr (std::is_same_v<T, BoxBigInt>) {
                return key(v.digits);
            } else {
                return nullptr;
            }
        },
        value.data());
}

BoxValue JsonText::toBox(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return BoxValue(stringOf(value));
    case Json::value_t::number_integer:
        return BoxValue(qint64(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        // Beyond qint64 a count cannot be kept exactly; keep it as a number.
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return BoxValue(value.get<double>());
        }
        return BoxValue(qint64(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return BoxValue(value.get<double>());
    case Json::value_t::boolean:
        return BoxValue(value.get<bool>());
    case Json::value_t::array: {
        BoxValue::List out;
        out.reserve(value.size());
        for (const Json &item : value) {
            out.push_back(toBox(item));
        }
        return BoxValue(std::move(out));
    }
    case Json::value_t::object: {
        // A JSON object holds each key once (its reader and operator[] see
        // to it): appended as they come, none is looked for.
        OrderedMap out;
        out.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.append(BoxValue(text(it.key())), toBox(it.value()));
        }
        return BoxValue(std::move(out));
    }
    default:
        return BoxValue();
    }
}
