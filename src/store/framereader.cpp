#include "store/framereader.h"

#include "store/boxcodec.h"
#include "store/boxformat.h"
#include "store/bytes.h"
#include "store/boxstore.h"
#include "store/crc32.h"
#include "store/textpool.h"

#include <QtEndian>


using namespace BoxFormat;

namespace {

// Scans the whole frames of `data`, the file's bytes from `start` on, and
// returns the file offset where it stopped: at a bad frame (*bad set), at
// the end of the data, or, when `more` bytes follow in the file, at a frame
// the data holds only part of (*need is then the bytes that frame needs).
qint64 scanPiece(const BoxStore &store, QByteArrayView data, qint64 start, bool more, TextPool &pool,
                 const std::function<void(FrameReader::Frame &&)> &onFrame, bool *bad, qint64 *need)
{
    const char *base = data.data();
    const qint64 size = data.size();
    *bad = false;
    *need = 0;
    qint64 p = 0;
    while (p < size) {
        if (size - p < kLengthSize) {
            *need = kLengthSize;
            *bad = !more;
            return start + p;
        }
        const qint64 length = qFromLittleEndian<std::uint32_t>(base + p);
        if (length < kMinFrameLength) {
            *bad = true;
            return start + p;
        }
        if (size - p < length) {
            *need = length;
            *bad = !more;
            return start + p;
        }
        const qint64 bodyLength = length - kChecksumSize;
        const std::uint32_t stored = qFromLittleEndian<std::uint32_t>(base + p + bodyLength);
        if (boxCrc32(reinterpret_cast<const unsigned char *>(base + p), std::size_t(bodyLength)) != stored) {
            *bad = true;
            return start + p;
        }
        // Key and value must lie between the length field and the checksum.
        ByteReader reader(store, base + p + kLengthSize, bodyLength - kLengthSize, &pool);
        FrameReader::Frame frame;
        frame.key = reader.readKey();
        if (reader.available() > 0) {
            const std::uint8_t type = reader.peekByte();
            const RecordAdapter *adapter = type >= kFirstRecordByte ? store.adapterForByte(type) : nullptr;
            if (adapter != nullptr && adapter->buildsLazily()) {
                BoxCodec::checkRecord(reader, *adapter, &frame.digest);
                frame.value = BoxValue();
                frame.unbuilt = true;
            } else {
                frame.value = reader.read();
            }
        }
        frame.offset = start + p;
        frame.length = std::uint32_t(length);
        frame.checksum = stored;
        onFrame(std::move(frame));
        p += length;
    }
    return start + p;
}

} // namespace

qint64 FrameReader::scan(const BoxStore &store, QByteArrayView data, const std::function<void(Frame &&)> &onFrame)
{
    TextPool pool; // one for the whole file: its records repeat each other's texts
    bool bad = false;
    qint64 need = 0;
    const qint64 stop = scanPiece(store, data, 0, false, pool, onFrame, &bad, &need);
    return bad ? stop : -1;
}

qint64 FrameReader::scanFile(const BoxStore &store, qint64 size,
                             const std::function<qint64(qint64, char *, qint64)> &read,
                             const std::function<void(Frame &&)> &onFrame)
{
    // Pieces of 256 KiB read into one buffer, small enough to stay in the
    // core's cache while its frames are checked: a mapping of the whole file
    // would fault in every page and hand them back one by one, each time
    // stopping the program's other threads for a TLB flush.
    constexpr qint64 kPiece = 256 * 1024;
    TextPool pool;
    QByteArray buffer;
    qint64 p = 0;
    qint64 need = 0;
    while (p < size) {
        const qint64 n = std::min(size - p, std::max(kPiece, need));
        if (buffer.size() < n) {
            buffer.resize(n);
        }
        const qint64 got = read(p, buffer.data(), n);
        if (got < n) {
            size = p + got; // the file is shorter than it was: it ends here
        }
        bool bad = false;
        const qint64 stop =
            scanPiece(store, QByteArrayView(buffer.constData(), got), p, p + got < size, pool, onFrame, &bad, &need);
        if (bad || (stop == p && need <= got)) {
            return stop;
        }
        p = stop;
    }
    return -1;
}

std::vector<FrameReader::Range> FrameReader::split(qint64 size,
                                                  const std::function<qint64(qint64, char *, qint64)> &read, int parts)
{
    // Only four bytes of each frame are looked at, but frames are small:
    // the file is read through, in pieces.
    constexpr qint64 kPiece = 1024 * 1024;
    std::vector<Range> out;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    qint64 bufferAt = 0;
    qint64 bufferEnd = 0; // what the buffer holds: [bufferAt, bufferEnd)
    Range range;
    qint64 p = 0;
    while (p < size) {
        if (p + kLengthSize > bufferEnd) {
            const qint64 n = std::min(kPiece, size - p);
            const qint64 got = read(p, buffer.data(), n);
            bufferAt = p;
            bufferEnd = p + got;
            if (got < n) {
                size = bufferEnd; // the file is shorter than it was: it ends here
            }
            if (p + kLengthSize > bufferEnd) {
                break;
            }
        }
        const qint64 length = qFromLittleEndian<std::uint32_t>(buffer.constData() + (p - bufferAt));
        if (length < kMinFrameLength || length > size - p) {
            break;
        }
        ++range.frames;
        p += length;
        if (int(out.size()) < parts - 1 && p < size && p >= size * qint64(out.size() + 1) / parts) {
            range.end = p;
            out.push_back(range);
            range = Range{p, p, 0};
        }
    }
    range.end = size;
    out.push_back(range);
    return out;
}

std::optional<BoxValue> FrameReader::buildRecord(const BoxStore &store, QByteArrayView data, const BoxKey &key,
                                                 std::uint32_t checksum, TextPool *pool)
{
    const char *base = data.data();
    const qint64 size = data.size();
    if (size < kMinFrameLength || qFromLittleEndian<std::uint32_t>(base) != std::uint32_t(size)) {
        return std::nullopt;
    }
    const qint64 bodyLength = size - kChecksumSize;
    const std::uint32_t stored = qFromLittleEndian<std::uint32_t>(base + bodyLength);
    if (stored != checksum || boxCrc32(reinterpret_cast<const unsigned char *>(base), std::size_t(bodyLength)) != stored) {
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

