// Feeds arbitrary bytes to the stand-in service as one connection would: the
// parser in two pieces (the first byte picks the split), then, for a request
// that parses, the operations against a small seeded state. Neither may crash,
// the split must not change the outcome, and no input may reach an internal
// error (there is no data file, so a 500 can only be a bug).
#include "httpparser.h"
#include "standinbackend.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool sameRequest(const HttpRequest &a, const HttpRequest &b)
{
    if (a.method != b.method || a.target != b.target || a.query != b.query || a.headers != b.headers || a.body != b.body
        || a.fields != b.fields || a.files.size() != b.files.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.files.size(); ++i) {
        if (a.files[i].name != b.files[i].name || a.files[i].filename != b.files[i].filename
            || a.files[i].data != b.files[i].data) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);

    HttpParser pieces;
    HttpParser::Status status = pieces.feed(bytes.first(split));
    if (status == HttpParser::Status::NeedMore) {
        status = pieces.feed(bytes.sliced(split));
    }
    HttpRequest whole;
    const HttpParser::Status wholeStatus = HttpParser::parse(bytes, &whole, nullptr);
    check(status == wholeStatus);
    if (status != HttpParser::Status::Complete) {
        return 0;
    }
    check(sameRequest(pieces.request(), whole));

    StandinBackend backend;
    const StandinAccount owner = backend.addAccount(u"Awa"_s, u"771234567"_s, u"tok"_s);
    StandinShop shop;
    shop.nom = u"Chez Awa"_s;
    shop.owner = owner.id;
    const QString shopId = backend.addShop(shop);
    backend.addChange(shopId, u"reglement"_s, u"create"_s, R"({"rid":"1","client":"c","regled":"0"})", u"tok"_s,
                      u"1"_s);

    const StandinResponse response = backend.handle(whole);
    check(response.status >= 200 && response.status < 500);
    // Whatever was logged, the download stays a JSON array of batches.
    const QByteArray download = backend.downloadAnswer(shopId);
    const auto parsed
        = nlohmann::ordered_json::parse(download.constData(), download.constData() + download.size(), nullptr, false);
    check(parsed.is_array() && !parsed.empty());
    for (const auto &batch : parsed) {
        check(batch.is_object() && batch["data"].is_string());
        const std::string changes = batch["data"].get<std::string>();
        check(nlohmann::ordered_json::accept(changes));
    }
    return 0;
}
