#include "sync/downloadvalue.h"

#include "platform/net/jsonscan.h"
#include "sync/downloadrules.h"

#include <cstring>
#include <utility>

// JsonScan's events made into a DownloadValue as they come.
class DownloadValueBuilder
{
public:
    DownloadValueBuilder(DownloadValue &root, std::string *data)
        : m_root(root)
        , m_data(data)
    {
    }

    bool null() { return put(DownloadValue()); }
    bool boolean(bool) { return put(DownloadValue()); }
    bool number_integer(std::int64_t v) { return put(text(QString::number(v))); }
    bool number_unsigned(std::uint64_t v) { return put(text(QString::number(v))); }
    bool string(std::string &v)
    {
        if (m_dataKey) {
            *m_data = std::move(v);
            return put(DownloadValue());
        }
        return put(text(QString::fromUtf8(v.data(), qsizetype(v.size()))));
    }
    bool key(std::string &name)
    {
        DownloadValue &object = *m_open.back();
        m_dataKey = m_data && m_open.size() == 1 && name == "data";
        object.m_keys.push_back(std::move(name));
        return true;
    }
    bool start_object(std::size_t) { return open(DownloadValue::Kind::Object); }
    bool start_array(std::size_t) { return open(DownloadValue::Kind::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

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
        place(std::move(value));
        return true;
    }
    bool open(DownloadValue::Kind kind)
    {
        DownloadValue value;
        value.m_kind = kind;
        m_open.push_back(place(std::move(value)));
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    DownloadValue &m_root;
    std::string *m_data;
    bool m_dataKey = false;
    std::vector<DownloadValue *> m_open;
};

DownloadValue DownloadValue::of(const Json &json)
{
    DownloadValue value;
    switch (json.type()) {
    case Json::value_t::object:
        value.m_kind = Kind::Object;
        value.m_keys.reserve(json.size());
        value.m_elements.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) {
            value.m_keys.push_back(it.key());
            value.m_elements.push_back(of(it.value()));
        }
        break;
    case Json::value_t::array:
        value.m_kind = Kind::Array;
        value.m_elements.reserve(json.size());
        for (const Json &element : json) {
            value.m_elements.push_back(of(element));
        }
        break;
    default:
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
    const std::size_t length = std::strlen(key);
    // From the end: the last of a key given twice.
    for (std::size_t i = m_keys.size(); i-- > 0;) {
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
    static const std::vector<std::string> none;
    return m_kind == Kind::Object ? m_keys : none;
}

std::vector<DownloadValue> DownloadValue::takeElements()
{
    if (m_kind != Kind::Array) {
        return {};
    }
    return std::exchange(m_elements, {});
}

std::optional<QString> DownloadValue::textAt(const char *key) const
{
    const DownloadValue *member = find(key);
    return member ? member->text() : std::nullopt;
}

const std::vector<DownloadValue> &DownloadValue::elements() const
{
    static const std::vector<DownloadValue> none;
    return m_kind == Kind::Array ? m_elements : none;
}
