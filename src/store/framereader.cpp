#include "store/framereader.h"

#include "store/boxformat.h"
#include "store/bytes.h"
#include "store/crc32.h"
#include "store/textpool.h"

#include <QtEndian>

using namespace BoxFormat;

qint64 FrameReader::scan(const BoxStore &store, QByteArrayView data, const std::function<void(Frame &&)> &onFrame,
                         const std::function<void(qint64)> &consumed)
{
    constexpr qint64 kConsumedStep = 512 * 1024;
    qint64 nextConsumed = kConsumedStep;
    TextPool pool; // one for the whole file: its records repeat each other's texts
    const char *base = data.data();
    const qint64 size = data.size();
    qint64 p = 0;
    while (p < size) {
        if (size - p < kLengthSize) {
            return p;
        }
        const qint64 length = qFromLittleEndian<std::uint32_t>(base + p);
        if (length < kMinFrameLength) {
            return p;
        }
        if (size - p < length) {
            return p;
        }
        const qint64 bodyLength = length - kChecksumSize;
        const std::uint32_t stored = qFromLittleEndian<std::uint32_t>(base + p + bodyLength);
        if (boxCrc32(reinterpret_cast<const unsigned char *>(base + p), std::size_t(bodyLength)) != stored) {
            return p;
        }
        // Key and value must lie between the length field and the checksum.
        ByteReader reader(store, base + p + kLengthSize, bodyLength - kLengthSize, &pool);
        Frame frame;
        frame.key = reader.readKey();
        if (reader.available() > 0) {
            frame.value = reader.read();
        }
        frame.offset = p;
        frame.length = std::uint32_t(length);
        onFrame(std::move(frame));
        p += length;
        if (consumed && p >= nextConsumed) {
            consumed(p);
            nextConsumed = p + kConsumedStep;
        }
    }
    return -1;
}

std::size_t FrameReader::countFrames(QByteArrayView data)
{
    const char *base = data.data();
    const qint64 size = data.size();
    std::size_t count = 0;
    for (qint64 p = 0; size - p >= kLengthSize; ++count) {
        const qint64 length = qFromLittleEndian<std::uint32_t>(base + p);
        if (length < kMinFrameLength || size - p < length) {
            break;
        }
        p += length;
    }
    return count;
}
