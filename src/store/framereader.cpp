#include "store/framereader.h"

#include "store/boxformat.h"
#include "store/bytes.h"
#include "store/boxstore.h"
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
            const std::uint8_t type = reader.peekByte();
            const RecordAdapter *adapter = type >= kFirstRecordByte ? store.adapterForByte(type) : nullptr;
            if (adapter != nullptr && adapter->buildsLazily()) {
                reader.readByte();
                adapter->check(reader, &frame.digest);
                frame.value = BoxValue();
                frame.unbuilt = true;
            } else {
                frame.value = reader.read();
            }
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

std::optional<BoxValue> FrameReader::buildRecord(const BoxStore &store, QByteArrayView data, const BoxKey &key,
                                                 TextPool *pool)
{
    const char *base = data.data();
    const qint64 size = data.size();
    if (size < kMinFrameLength || qFromLittleEndian<std::uint32_t>(base) != std::uint32_t(size)) {
        return std::nullopt;
    }
    const qint64 bodyLength = size - kChecksumSize;
    const std::uint32_t stored = qFromLittleEndian<std::uint32_t>(base + bodyLength);
    if (boxCrc32(reinterpret_cast<const unsigned char *>(base), std::size_t(bodyLength)) != stored) {
        return std::nullopt;
    }
    try {
        ByteReader reader(store, base + kLengthSize, bodyLength - kLengthSize, pool);
        if (reader.readKey() != key || reader.available() == 0 || reader.peekByte() < kFirstRecordByte) {
            return std::nullopt;
        }
        BoxValue value = reader.read();
        if (!value.isRecord()) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception &) {
        return std::nullopt;
    }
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
