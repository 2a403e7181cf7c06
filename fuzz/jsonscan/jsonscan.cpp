// Feeds arbitrary bytes to the quick JSON reader and to the library's own
// event reader. Whatever the quick one reads to the end, the library must
// read too, with the same events in the same order; it may leave anything
// to the library, but never read what the library refuses.
#include "platform/net/jsonscan.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

struct Recorder {
    std::string events;
    bool null() { return add("n"); }
    bool boolean(bool v) { return add(v ? "t" : "f"); }
    bool number_integer(Json::number_integer_t v) { return add("i" + std::to_string(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add("u" + std::to_string(v)); }
    bool number_float(Json::number_float_t, const std::string &s) { return add("d" + s); }
    bool string(std::string &v) { return add("s" + v); }
    bool binary(Json::binary_t &) { return add("b"); }
    bool key(std::string &v) { return add("k" + v); }
    bool start_object(std::size_t) { return add("{"); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_array() { return add("]"); }
    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &) { return false; }

    bool add(const std::string &e)
    {
        events += std::to_string(e.size());
        events += ':';
        events += e;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *begin = reinterpret_cast<const char *>(data);
    Recorder quick;
    if (JsonScan::read(begin, begin + size, quick) != JsonScan::Result::Done) {
        return 0;
    }
    Recorder library;
    if (!Json::sax_parse(begin, begin + size, &library) || library.events != quick.events) {
        std::abort();
    }
    return 0;
}
