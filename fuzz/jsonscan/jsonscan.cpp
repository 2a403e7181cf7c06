// Feeds arbitrary bytes to the quick JSON reader and to the library's own
// event reader. Whatever the quick one reads to the end, the library must
// read too, with the same events in the same order; whatever it calls
// malformed, the library must refuse: its callers refuse it at once.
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
    const JsonScan::Result result = JsonScan::read(begin, begin + size, quick);
    JsonEventRecorder library;
    const bool read = Json::sax_parse(begin, begin + size, &library);
    // The recorder takes every event: the quick reader is never Stopped.
    if (result != JsonScan::Result::Done ? read : !read || library.events != quick.events) {
        std::abort();
    }
    return 0;
}
