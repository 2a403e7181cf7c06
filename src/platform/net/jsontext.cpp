#include "platform/net/jsontext.h"

#include <limits>
#include <type_traits>

QByteArray JsonText::write(const Json &value)
{
    const std::string out = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString JsonText::writeString(const Json &value)
{
    return QString::fromUtf8(write(value));
}

std::optional<Json> JsonText::read(const QByteArray &text)
{
    Json value = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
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
                Json out = Json::object();
                for (const auto &[k, item] : v.entries()) {
                    out[key(k.toText())] = fromBox(item);
                }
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
        OrderedMap out;
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.insert(text(it.key()), toBox(it.value()));
        }
        return BoxValue(std::move(out));
    }
    default:
        return BoxValue();
    }
}
