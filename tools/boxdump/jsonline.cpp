/*
 * Renders one stored box entry as a single-line JSON object holding the box name, the key and the
 * value. Values are walked recursively with std::visit over every BoxValue alternative, with
 * lists, maps, references and records nested as JSON arrays and objects. Records are expected to
 * be GenericRecord instances, and their fields are named from m_fieldNames by type id, falling
 * back to field numbers. Doubles that JSON cannot hold become quoted strings, and non-text map
 * keys are turned into text.
 */
#include "jsonline.h"

#include "genericrecord.h"

#include <charconv>
#include <cmath>

// For box "users", key 3 and value true this yields {"box":"users","key":3,"value":true}, with no
// trailing newline.
QByteArray JsonLine::entry(const QString &box, const BoxKey &k, const BoxValue &v) const
{
    QByteArray out("{\"box\":");
    text(out, box);
    out += ",\"key\":";
    key(out, k);
    out += ",\"value\":";
    value(out, v);
    out += '}';
    return out;
}

void JsonLine::key(QByteArray &out, const BoxKey &k) const
{
    // A key is either an unsigned 32-bit integer, written as a bare JSON number, or a text,
    // written as a quoted string.
    if (const auto *i = std::get_if<std::uint32_t>(&k)) {
        out += QByteArray::number(*i);
    } else {
        text(out, std::get<QString>(k));
    }
}

void JsonLine::text(QByteArray &out, const QString &s)
{
    out += '"';
    // Escaping works on the UTF-8 bytes, so bytes of 0x80 and above pass through unchanged and
    // multi-byte characters stay intact.
    for (const char c : s.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20) {
            out += "\\u00";
            out += QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

void JsonLine::number(QByteArray &out, double d)
{
    // NaN and the infinities have no JSON number form, so they are written as quoted strings
    // instead.
    if (std::isnan(d)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(d)) {
        out += d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
    }
    char buf[64];
    // std::to_chars gives the shortest text that reads back to the same double, e.g. 2.0 gives
    // "2", which the next step turns into "2.0", while 1e20 gives "1e+20" and is left alone.
    const auto result = std::to_chars(buf, buf + sizeof buf, d);
    QByteArray digits(buf, result.ptr - buf);
    // Keep a floating-point number recognisable next to the integers.
    if (!digits.contains('.') && !digits.contains('e')) {
        digits += ".0";
    }
    out += digits;
}

void JsonLine::value(QByteArray &out, const BoxValue &v) const
{
    // Writes items as a comma-separated JSON array, handing each item to one() for its own
    // formatting.
    const auto list = [&out](const auto &items, auto &&one) {
        out += '[';
        bool first = true;
        for (const auto &item : items) {
            if (!first) {
                out += ',';
            }
            first = false;
            one(item);
        }
        out += ']';
    };
    std::visit(
        [&](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, qint64>) {
                out += QByteArray::number(x);
            } else if constexpr (std::is_same_v<T, double>) {
                number(out, x);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, QString>) {
                text(out, x);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                // A byte array becomes an array of unsigned byte values from 0 to 255.
                list(x, [&out](char c) { out += QByteArray::number(static_cast<unsigned char>(c)); });
            } else if constexpr (std::is_same_v<T, BoxIntList>) {
                list(x.values, [&out](qint64 i) { out += QByteArray::number(i); });
            } else if constexpr (std::is_same_v<T, BoxDoubleList>) {
                list(x.values, [&out](double d) { number(out, d); });
            } else if constexpr (std::is_same_v<T, BoxBoolList>) {
                list(x.values, [&out](bool b) { out += b ? "true" : "false"; });
            } else if constexpr (std::is_same_v<T, QStringList>) {
                list(x, [&out](const QString &s) { text(out, s); });
            } else if constexpr (std::is_same_v<T, BoxValue::List>) {
                list(x, [&out, this](const BoxValue &e) { value(out, e); });
            } else if constexpr (std::is_same_v<T, OrderedMap>) {
                out += '{';
                bool first = true;
                for (const auto &[mapKey, mapValue] : x.entries()) {
                    if (!first) {
                        out += ',';
                    }
                    first = false;
                    // JSON keys are texts; other keys are shown as their JSON text.
                    if (mapKey.isText()) {
                        // A non-text key is rendered as JSON and then quoted, e.g. the integer key
                        // 5 becomes "5" and a list key becomes "[1,2]".
                        text(out, mapKey.toText());
                    } else {
                        QByteArray keyJson;
                        value(keyJson, mapKey);
                        text(out, QString::fromUtf8(keyJson));
                    }
                    out += ':';
                    value(out, mapValue);
                }
                out += '}';
            } else if constexpr (std::is_same_v<T, SharedReferences>) {
                out += "{\"box\":";
                text(out, x->box);
                out += ",\"keys\":";
                list(x->keys, [&out, this](const BoxKey &k) { key(out, k); });
                out += '}';
            } else if constexpr (std::is_same_v<T, BoxLocalDateTime>) {
                out += "{\"localDateTimeMs\":";
                // The millisecond count goes through number(), so a whole value is printed with a
                // trailing .0.
                number(out, x.msSinceEpoch);
                out += '}';
            } else if constexpr (std::is_same_v<T, BoxBigInt>) {
                out += "{\"bigInt\":";
                text(out, x.digits);
                out += '}';
            } else if constexpr (std::is_same_v<T, BoxDateTime>) {
                out += "{\"dateTimeMs\":";
                number(out, x.msSinceEpoch);
                out += x.utc ? ",\"utc\":true}" : ",\"utc\":false}";
            } else if constexpr (std::is_same_v<T, BoxValue::Record>) {
                // Only GenericRecord instances can be shown; any other record object is written as
                // null.
                const auto *record = dynamic_cast<const GenericRecord *>(x.get());
                if (record == nullptr) {
                    out += "null";
                    return;
                }
                const QStringList names = m_fieldNames.value(record->typeId);
                // With no names for this type id, the fields are wrapped as
                // {"typeId":7,"fields":{...}}, which is why two braces close it below.
                if (names.isEmpty()) {
                    out += "{\"typeId\":" + QByteArray::number(record->typeId) + ",\"fields\":{";
                } else {
                    out += '{';
                }
                bool first = true;
                for (const auto &[number, fieldValue] : record->fields) {
                    if (!first) {
                        out += ',';
                    }
                    first = false;
                    // A field number beyond the name list uses its decimal number as the key, e.g.
                    // field 3 with two known names becomes "3".
                    text(out, number < names.size() ? names.at(number) : QString::number(number));
                    out += ':';
                    value(out, fieldValue);
                }
                out += names.isEmpty() ? "}}" : "}";
            }
        },
        v.data());
}
