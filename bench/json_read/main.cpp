// The reading of a download answer whose one row holds many keys (160,000
// keys make 2 MB), at four sizes, and the making of its box values (as a
// stored answer or a change read back from the note is made): each time
// should double with the size. The library's own reader compared each key
// with those before it, which took half a minute at 160,000 keys, and so
// did the box map's making, 40 s at 64,000 keys.
//
//   bench_json_read

#include "platform/net/jsontext.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QByteArray answer(int keys)
{
    QByteArray text = R"([{"id":"1","upid":"U","data":"[]","row":{)";
    for (int n = 0; n < keys; ++n) {
        if (n) {
            text += ',';
        }
        text += "\"k" + QByteArray::number(n) + "\":\"value\"";
    }
    text += "}}]";
    return text;
}

} // namespace

int main()
{
    for (const int keys : {20000, 40000, 80000, 160000}) {
        const QByteArray text = answer(keys);
        QElapsedTimer clock;
        clock.start();
        const std::optional<Json> json = JsonText::read(text);
        const qint64 readMs = clock.restart();
        const BoxValue box = json ? JsonText::toBox(*json) : BoxValue();
        const qint64 boxMs = clock.elapsed();
        if (!json || (*json)[0]["row"].size() != std::size_t(keys)
            || box.toList().size() != 1 || box.toList().front().toMap().value(u"row"_s).toMap().size() != keys) {
            std::fprintf(stderr, "the answer of %d keys was not read whole\n", keys);
            return 1;
        }
        std::printf("%7d keys, %5.1f MB: read %5lld ms, box values %5lld ms\n", keys, double(text.size()) / 1e6,
                    static_cast<long long>(readMs), static_cast<long long>(boxMs));
    }
    return 0;
}
