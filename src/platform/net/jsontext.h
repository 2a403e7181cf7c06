#pragma once

#include "store/boxvalue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// JSON as the service reads and writes it: objects keep their keys in the
// order written (QJsonObject would sort them), output is compact and
// non-ASCII characters stay UTF-8 instead of \u escapes.
using Json = nlohmann::ordered_json;

class JsonText
{
public:
    // The containers a value read may sit in: an object or array inside
    // `maxDepth` others or more is read as null, and what it holds is passed
    // over without being built. A service answer is read a few levels down,
    // and a value nested without end must not take memory, a copy, a
    // comparison or a walk as deep as it goes (each of the library's goes
    // down the tree by recursion).
    static constexpr int maxDepth = 64;

    // Compact text; invalid UTF-8 inside strings becomes U+FFFD instead of
    // throwing. A container inside `maxDepth` others or more is written as
    // null, as read() would read it.
    static QByteArray write(const Json &value);
    static QString writeString(const Json &value);
    // nullopt when the text is not one complete JSON value. No container
    // deeper than `maxDepth` allows is built (see there), and nothing is
    // built of a text that is then refused.
    static std::optional<Json> read(const QByteArray &text);
    // Whether read() would take the text, found without building anything.
    static bool isJson(const QByteArray &text);
    // At most what read() of the text and toBox() of its value hold
    // together, in bytes, found without building anything; nullopt when
    // read() would refuse the text. A reader that must stay within a bound
    // whatever a text holds (a run of tiny values costs many times its
    // text once built) asks this first.
    static std::optional<std::size_t> builtBytes(const QByteArray &text);
    // The string under `key` of a text that is one JSON object, as
    // stringAt(*read(text), key) gives it (the last one when `key` comes
    // again), or a null QString; the object is read without being built.
    static QString readStringAt(const QByteArray &text, const QString &key);

    // What an object holds under one key, as the built object gives it (the
    // last value when the key comes again).
    struct KeyText {
        bool present = false; // some value is there
        QString text;         // that value when it is a string, else a null QString
    };
    // The texts of one value under the keys asked for, in their order;
    // nullopt when the value is not an object.
    using KeyTexts = std::optional<QList<KeyText>>;
    // Reads a text as read() does, building nothing but the texts under
    // `keys` of the values it looks at: the root, or with `elements` each
    // element of a root list. The whole text is checked first: `take` gets
    // nothing of a text that is not one complete JSON value, so what it
    // keeps never outgrows a text refused at its end. It then gets those
    // values in order and answers false once it needs no more. False when
    // the text is not JSON, or with `elements` not a list.
    static bool readKeyTexts(const QByteArray &text, const QStringList &keys, bool elements,
                             const std::function<bool(const KeyTexts &)> &take);
    // A text that is one JSON list of objects, as a list of objects that
    // hold only the strings under `keys` (in the order of `keys`); the other
    // values are read through without being built, and no entry is kept
    // before the whole list is found good. nullopt when the text is not a
    // list, or one of its elements not an object.
    static std::optional<Json> readObjectList(const QByteArray &text, const QStringList &keys);

    static std::string key(const QString &text) { return text.toStdString(); }
    // The text as written, a leading U+FEFF included.
    static QString text(std::string_view utf8);
    // The string value, or a null QString when the value is not a string.
    static QString stringOf(const Json &value);
    // The string under `key` of an object, or a null QString when absent or not a string.
    static QString stringAt(const Json &object, const QString &key);

    // Box values and JSON, both ways. Maps keep their order; integers stay
    // integers. Kinds without a JSON form (records, references, internal
    // date kinds) become null.
    static Json fromBox(const BoxValue &value);
    static BoxValue toBox(const Json &value);
};
