#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Writes down every event of a JSON event reader, in order and with its
// value, so that two readers of one text can be compared.
struct JsonEventRecorder {
    using Json = nlohmann::ordered_json;

    std::string events;

    bool null() { return add("n"); }
    bool boolean(bool v) { return add(v ? "t" : "f"); }
    bool number_integer(Json::number_integer_t v) { return add("i" + std::to_string(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add("u" + std::to_string(v)); }
    bool number_float(Json::number_float_t v, const std::string &s) { return add("d" + s + "=" + Json(v).dump()); }
    bool string(std::string &v) { return add("s" + v); }
    bool binary(Json::binary_t &) { return add("b"); }
    bool key(std::string &v) { return add("k" + v); }
    bool start_object(std::size_t) { return add("{"); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_array() { return add("]"); }
    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &) { return false; }

    // Each event with its length first: no value can pass for two events.
    bool add(const std::string &event)
    {
        events += std::to_string(event.size());
        events += ':';
        events += event;
        return true;
    }
};
