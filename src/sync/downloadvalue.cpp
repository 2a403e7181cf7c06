/*
 * Builds DownloadValues two ways: from a Json tree by recursion (of), or straight from JSON text,
 * where JsonScan calls DownloadValueBuilder once per token and the builder keeps a stack of
 * pointers to the containers still open. Both ways stop building at maxDepth containers: the
 * deeper object or array becomes a value with no text, and the builder counts the containers
 * opened inside it so that their ends are passed over. readBatch can send the root object's "data"
 * string to the caller's string instead of into the value. The accessors answer with nothing or an
 * empty list for the wrong kind, never an error.
 */
#include "sync/downloadvalue.h"

#include "platform/net/jsonkeys.h"
#include "platform/net/jsonscan.h"
#include "sync/downloadrules.h"

#include <cstring>
#include <string_view>
#include <utility>

// JsonScan's events made into a DownloadValue as they come.
class DownloadValueBuilder
{
public:
    // `root` takes the finished value; `data`, when not null, takes the text of a "data" string in
    // the root object.
    DownloadValueBuilder(DownloadValue &root, std::string *data)
        : m_root(root)
        , m_data(data)
    {
    }

    // Null and booleans are values with no text; put drops them inside a container too deep to
    // build.
    bool null() { return put(DownloadValue()); }
    bool boolean(bool) { return put(DownloadValue()); }
    // A whole number becomes its decimal text, -5 as "-5"; the early return skips making text that
    // would be dropped.
    bool number_integer(std::int64_t v) { return m_skipped > 0 || put(text(QString::number(v))); }
    bool number_unsigned(std::uint64_t v) { return m_skipped > 0 || put(text(QString::number(v))); }
    // Written back as a tree's number is (DownloadRules::textOf).
    bool number_float(double v, const std::string &)
    {
        // The scanner's own spelling of the number, the unnamed string, is not used.
        return m_skipped > 0 || put(text(JsonText::text(Json(v).dump())));
    }
    bool string(std::string &v)
    {
        if (m_skipped > 0) {
            return true;
        }
        // The root's "data" string: its bytes go to the caller, and the member stays as a value
        // with no text, so keys() still lists it.
        if (m_dataKey) {
            *m_data = std::move(v);
            return put(DownloadValue());
        }
        return put(text(JsonText::text(v)));
    }
    bool key(std::string &name)
    {
        if (m_skipped > 0) {
            return true;
        }
        // The key is stored now, and its value, coming in the next call, lands at the same
        // position in m_elements, which keeps keys and values paired by index.
        DownloadValue &object = *m_open.back();
        m_dataKey = m_data && m_open.size() == 1 && name == "data";
        // Clearing here means that with "data" given twice only the last one's text is left, as
        // keepEachKeyOnce keeps the last value.
        if (m_dataKey) {
            m_data->clear(); // a later `data` that is no text leaves none
        }
        object.m_keys.push_back(std::move(name));
        return true;
    }
    bool start_object(std::size_t) { return open(DownloadValue::Kind::Object); }
    bool start_array(std::size_t) { return open(DownloadValue::Kind::Array); }
    bool end_object()
    {
        // Each end here matches an open counted in m_skipped; the last one closes the too-deep
        // container itself, whose placeholder was placed when it opened.
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        // Repeated keys can only be seen once the object's last member is in, so they are dropped
        // as it closes.
        DownloadValue::keepEachKeyOnce(*m_open.back());
        m_open.pop_back();
        return true;
    }
    bool end_array()
    {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        m_open.pop_back();
        return true;
    }

private:
    static DownloadValue text(QString t)
    {
        DownloadValue value;
        value.m_kind = DownloadValue::Kind::Text;
        value.m_text = std::move(t);
        return value;
    }

    DownloadValue *place(DownloadValue &&value)
    {
        // Any value placed ends the "data" key's turn, a string or not, so a nested "data" is
        // never diverted.
        m_dataKey = false;
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        // A container's own vector does not grow while one of its elements is open.
        std::vector<DownloadValue> &elements = m_open.back()->m_elements;
        elements.push_back(std::move(value));
        return &elements.back();
    }
    bool put(DownloadValue &&value)
    {
        if (m_skipped == 0) {
            place(std::move(value));
        }
        return true;
    }
    bool open(DownloadValue::Kind kind)
    {
        // m_open.size() is the number of containers around the new one, the same count as of()'s
        // `depth`, so both readers stop at the same level.
        if (m_skipped > 0 || m_open.size() >= std::size_t(DownloadValue::maxDepth)) {
            // Too deep to build: no text, and what it holds is passed over.
            if (m_skipped == 0) {
                place(DownloadValue());
            }
            ++m_skipped;
            return true;
        }
        DownloadValue value;
        value.m_kind = kind;
        // The stored place is pushed so that the following calls fill this container.
        m_open.push_back(place(std::move(value)));
        return true;
    }

    DownloadValue &m_root;
    std::string *m_data;
    bool m_dataKey = false;
    // Innermost last; each points into m_root or a parent's m_elements.
    std::vector<DownloadValue *> m_open;
    std::size_t m_skipped = 0; // the containers open inside one too deep to build
};

// With keys a, b, a and places 0, 1, 0, a and b take slots 0 and 1, and the second a's value
// overwrites slot 0. An empty result leaves the object as read.
void DownloadValue::keepEachKeyOnce(DownloadValue &object)
{
    const std::vector<std::size_t> places = JsonKeys::placesOnce(
        object.m_keys.size(), [&object](std::size_t i) { return std::string_view(object.m_keys[i]); });
    if (places.empty()) {
        return;
    }
    // Rare: each key once, at its first place, holding its last value.
    std::vector<std::string> keys;
    std::vector<DownloadValue> values;
    for (std::size_t i = 0; i < object.m_keys.size(); ++i) {
        if (places[i] == keys.size()) {
            keys.push_back(std::move(object.m_keys[i]));
            values.push_back(std::move(object.m_elements[i]));
        } else {
            values[places[i]] = std::move(object.m_elements[i]);
        }
    }
    object.m_keys = std::move(keys);
    object.m_elements = std::move(values);
}

DownloadValue DownloadValue::of(const Json &json)
{
    return of(json, 0);
}

// `depth` is the number of containers around `json`.
DownloadValue DownloadValue::of(const Json &json, int depth)
{
    DownloadValue value;
    const bool container = json.is_object() || json.is_array();
    if (container && depth >= maxDepth) {
        return value; // too deep: no text, as the quick reader reads it
    }
    switch (json.type()) {
    case Json::value_t::object:
        value.m_kind = Kind::Object;
        value.m_keys.reserve(json.size());
        value.m_elements.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) {
            value.m_keys.push_back(it.key());
            value.m_elements.push_back(of(it.value(), depth + 1));
        }
        // A tree's object already holds each key once: the library's map
        // and JsonText's reader see to it.
        break;
    case Json::value_t::array:
        value.m_kind = Kind::Array;
        value.m_elements.reserve(json.size());
        for (const Json &element : json) {
            value.m_elements.push_back(of(element, depth + 1));
        }
        break;
    default:
        // Strings and numbers become text; null and booleans stay without text.
        if (auto text = DownloadRules::textOf(json)) {
            value.m_kind = Kind::Text;
            value.m_text = std::move(*text);
        }
        break;
    }
    return value;
}

std::optional<DownloadValue> DownloadValue::read(const char *begin, const char *end)
{
    return readBatch(begin, end, nullptr);
}

std::optional<DownloadValue> DownloadValue::readBatch(const char *begin, const char *end, std::string *data)
{
    DownloadValue root;
    DownloadValueBuilder builder(root, data);
    // Any result but Done gives nullopt, and whatever was built so far is dropped.
    if (JsonScan::read(begin, end, builder) != JsonScan::Result::Done) {
        return std::nullopt;
    }
    return root;
}

std::optional<QString> DownloadValue::text() const
{
    return m_kind == Kind::Text ? std::optional<QString>(m_text) : std::nullopt;
}

const DownloadValue *DownloadValue::find(const char *key) const
{
    if (m_kind != Kind::Object) {
        return nullptr;
    }
    // Keys are compared byte for byte, so `key` must end with a zero byte; the first match is the
    // only one once keys are each kept once.
    const std::size_t length = std::strlen(key);
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const std::string &k = m_keys[i];
        if (k.size() == length && std::memcmp(k.data(), key, length) == 0) {
            return &m_elements[i];
        }
    }
    return nullptr;
}

DownloadValue *DownloadValue::find(const char *key)
{
    return const_cast<DownloadValue *>(std::as_const(*this).find(key));
}

const std::vector<std::string> &DownloadValue::keys() const
{
    // A static empty vector lets the reference outlive the call for a value that is no object.
    static const std::vector<std::string> none;
    return m_kind == Kind::Object ? m_keys : none;
}

std::vector<DownloadValue> DownloadValue::takeElements()
{
    if (m_kind != Kind::Array) {
        return {};
    }
    // The kind stays Array, now with no elements.
    return std::exchange(m_elements, {});
}

std::optional<QString> DownloadValue::textAt(const char *key) const
{
    const DownloadValue *member = find(key);
    // Nothing both for a missing key and for a member with no text.
    return member ? member->text() : std::nullopt;
}

const std::vector<DownloadValue> &DownloadValue::elements() const
{
    static const std::vector<DownloadValue> none;
    return m_kind == Kind::Array ? m_elements : none;
}
