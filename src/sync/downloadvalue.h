#pragma once

#include "platform/net/jsontext.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A downloaded JSON value as the download's rules read it, its texts made
// once: a string is its text, a number counts as its text, null and the
// other kinds are no text (DownloadRules::textOf). Made off the interface
// thread from a batch's tree, so applying a row only looks keys up and
// shares QStrings; the tree is gone by then.
//
// An object or array inside `maxDepth` others or more is no text either, and
// is not built: the rules read a few levels down, and a value nested without
// end must not take a building, a copy or a destruction as deep (each goes
// down the value by recursion). A key given twice counts once, at its first
// place, with its last value, whichever reader read the text.
//
//     const DownloadValue row = DownloadValue::of(json);
//     row.textAt("vid");               // std::optional<QString>
//     if (const DownloadValue *items = row.find("items"); items && items->isArray())
//         for (const DownloadValue &line : items->elements()) ...
class DownloadValue
{
public:
    // The containers a built value may sit in: a row of a change is three
    // deep in its batch's data, and its sale lines' texts six. The bound of
    // JsonText::read too, so either reader builds the same.
    static constexpr int maxDepth = JsonText::maxDepth;

    DownloadValue() = default;
    static DownloadValue of(const Json &json);
    // The JSON text read straight into a value, without a tree; nullopt
    // when it is not JSON.
    static std::optional<DownloadValue> read(const char *begin, const char *end);
    // The same for a batch object: the text of its `data` string goes to
    // `data` rather than into the value, where `data` is no text.
    static std::optional<DownloadValue> readBatch(const char *begin, const char *end, std::string *data);

    bool isObject() const { return m_kind == Kind::Object; }
    bool isArray() const { return m_kind == Kind::Array; }
    // The value's text, or nothing when it has none.
    std::optional<QString> text() const;
    // An object's member, or nullptr (no such key, or not an object).
    const DownloadValue *find(const char *key) const;
    // An object's member's text, or nothing.
    std::optional<QString> textAt(const char *key) const;
    // An array's elements; none for anything else.
    const std::vector<DownloadValue> &elements() const;
    // An object's keys in order, each once; none for anything else.
    const std::vector<std::string> &keys() const;
    // An array's elements, taken: the array is left empty.
    std::vector<DownloadValue> takeElements();
    DownloadValue *find(const char *key);

private:
    friend class DownloadValueBuilder;

    enum class Kind : std::uint8_t { NoText, Text, Object, Array };

    static DownloadValue of(const Json &json, int depth);
    static void keepEachKeyOnce(DownloadValue &object);

    Kind m_kind = Kind::NoText;
    QString m_text;
    // An object's keys, each once and in order, and its values by key.
    std::vector<std::string> m_keys;
    std::vector<DownloadValue> m_elements; // or an array's elements
};
