// Feeds arbitrary bytes to the quick JSON reader and to the library's own
// event reader. Whatever the quick one reads to the end, the library must
// read too, with the same events in the same order; it may leave anything
// to the library, but never read what the library refuses.
#include "jsonevents.h"
#include "platform/net/jsonscan.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

using Json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *begin = reinterpret_cast<const char *>(data);
    JsonEventRecorder quick;
    if (JsonScan::read(begin, begin + size, quick) != JsonScan::Result::Done) {
        return 0;
    }
    JsonEventRecorder library;
    if (!Json::sax_parse(begin, begin + size, &library) || library.events != quick.events) {
        std::abort();
    }
    return 0;
}
