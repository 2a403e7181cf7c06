#include "store/framereader.h"

#include "store/boxcodec.h"
#include "store/boxformat.h"
#include "store/bytes.h"
#include "store/boxstore.h"
#include "store/crc32.h"
#include "store/textpool.h"

#include <QtEndian>

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

using namespace BoxFormat;

namespace {

// Scans the whole frames of `data`, the file's bytes from `start` on, and
// returns the file offset where it stopped: at a bad frame (*bad set), at
// the end of the data, or, when `more` bytes follow in the file, at a frame
// the data holds only part of (*need is then the bytes that frame needs).
//
// Frames starting at or past `limit` are left alone.
qint64 scanPiece(const BoxStore &store, QByteArrayView data, qint64 start, bool more, qint64 limit, TextPool &pool,
                 const std::function<void(FrameReader::Frame &&)> &onFrame, bool *bad, qint64 *need)
{
    const char *base = data.data();
    const qint64 size = data.size();
    *bad = false;
    *need = 0;
    qint64 p = 0;
    while (p < size && start + p < limit) {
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
    const qint64 stop = scanPiece(store, data, 0, false, data.size(), pool, onFrame, &bad, &need);
    return bad ? stop : -1;
}

namespace {

// Scans the frames that start in [from, until) of a file of `size` bytes,
// the last one read to its end, and returns where it stopped: `until` or
// past it, or a bad frame's offset (*bad set).
qint64 scanRange(const BoxStore &store, qint64 from, qint64 until, qint64 size,
                 const std::function<qint64(qint64, char *, qint64)> &read,
                 const std::function<void(FrameReader::Frame &&)> &onFrame, bool *bad)
{
    // Pieces of a megabyte read into one buffer: a mapping of the whole
    // file would fault in every page and hand them back one by one, each
    // time stopping the program's other threads for a TLB flush.
    constexpr qint64 kPiece = 1024 * 1024;
    TextPool pool;
    QByteArray buffer;
    qint64 p = from;
    qint64 need = 0;
    *bad = false;
    while (p < until && p < size) {
        const qint64 n = std::min(size - p, std::max(kPiece, need));
        if (buffer.size() < n) {
            buffer.resize(n);
        }
        const qint64 got = read(p, buffer.data(), n);
        if (got < n) {
            size = p + got; // the file is shorter than it was: it ends here
        }
        const qint64 stop = scanPiece(store, QByteArrayView(buffer.constData(), got), p, p + got < size, until, pool,
                                      onFrame, bad, &need);
        if (*bad || (stop == p && need <= got)) {
            *bad = true;
            return stop;
        }
        p = stop;
    }
    return p;
}

// The offset of the first frame that starts in [from, from + 256 KiB) by its
// length and checksum, or -1. A chance match is possible: the scan of the
// piece before must end exactly there for the offset to be believed.
qint64 frameStartNear(qint64 from, qint64 size, const std::function<qint64(qint64, char *, qint64)> &read)
{
    constexpr qint64 kWindow = 256 * 1024;
    QByteArray window(std::min(kWindow, size - from), Qt::Uninitialized);
    const qint64 got = read(from, window.data(), window.size());
    const char *base = window.constData();
    QByteArray frame;
    for (qint64 q = 0; q + kLengthSize + 1 <= got; ++q) {
        const qint64 length = qFromLittleEndian<std::uint32_t>(base + q);
        const auto keyType = std::uint8_t(base[q + kLengthSize]);
        if (length < kMinFrameLength || length > size - (from + q) || (keyType != kKeyInt && keyType != kKeyText)) {
            continue;
        }
        const char *bytes = base + q;
        if (q + length > got) {
            frame.resize(length);
            if (read(from + q, frame.data(), length) != length) {
                continue;
            }
            bytes = frame.constData();
        }
        const qint64 body = length - kChecksumSize;
        if (boxCrc32(reinterpret_cast<const unsigned char *>(bytes), std::size_t(body))
            == qFromLittleEndian<std::uint32_t>(bytes + body)) {
            return from + q;
        }
    }
    return -1;
}

// One piece's frames, kept small until they are handed on in file order: a
// record left in its frame under an integer key (nearly all of a large box)
// as it is; any other frame aside, in `others`, its place marked by length 0.
struct PieceFrames
{
    struct Compact
    {
        std::uint32_t key = 0;
        std::uint32_t length = 0;
        qint64 offset = 0;
        RecordDigest digest;
        std::uint32_t checksum = 0;
    };
    std::vector<Compact> compact;
    std::vector<FrameReader::Frame> others;
    qint64 stop = 0;
    bool bad = false;
    std::exception_ptr failure;

    void add(FrameReader::Frame &&frame)
    {
        const auto *key = std::get_if<std::uint32_t>(&frame.key);
        if (frame.unbuilt && key != nullptr) {
            compact.push_back({*key, frame.length, frame.offset, frame.digest, frame.checksum});
        } else {
            compact.push_back({});
            others.push_back(std::move(frame));
        }
    }
    void handOn(const std::function<void(FrameReader::Frame &&)> &onFrame)
    {
        std::size_t other = 0;
        for (const Compact &c : compact) {
            if (c.length == 0) {
                onFrame(std::move(others[other++]));
                continue;
            }
            FrameReader::Frame frame;
            frame.key = c.key;
            frame.value = BoxValue();
            frame.offset = c.offset;
            frame.length = c.length;
            frame.unbuilt = true;
            frame.digest = c.digest;
            frame.checksum = c.checksum;
            onFrame(std::move(frame));
        }
    }
};

} // namespace

qint64 FrameReader::scanFile(const BoxStore &store, qint64 size,
                             const std::function<qint64(qint64, char *, qint64)> &read,
                             const std::function<void(Frame &&)> &onFrame, int pieces)
{
    // Where each piece starts: a frame found near an even split.
    std::vector<qint64> starts{0};
    for (int k = 1; k < pieces; ++k) {
        const qint64 near = size / pieces * k;
        if (near <= starts.back()) {
            continue;
        }
        if (const qint64 start = frameStartNear(near, size, read); start > starts.back()) {
            starts.push_back(start);
        }
    }
    if (starts.size() == 1) {
        bool bad = false;
        const qint64 stop = scanRange(store, 0, size, size, read, onFrame, &bad);
        return bad ? stop : -1;
    }
    starts.push_back(size);

    const std::size_t n = starts.size() - 1;
    std::vector<PieceFrames> results(n);
    const auto scanOne = [&](std::size_t k) {
        PieceFrames &piece = results[k];
        try {
            piece.compact.reserve(std::size_t((starts[k + 1] - starts[k]) / 64));
            piece.stop = scanRange(store, starts[k], starts[k + 1], size, read,
                                   [&piece](Frame &&frame) { piece.add(std::move(frame)); }, &piece.bad);
        } catch (...) {
            piece.failure = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 1; k < n; ++k) {
            try {
                threads.emplace_back(scanOne, k);
            } catch (const std::system_error &) {
                scanOne(k); // no thread to be had: this one does it
            }
        }
        scanOne(0);
    }

    // In file order, as one scan would have met them: a piece counts only
    // when the one before ended exactly where it starts.
    for (std::size_t k = 0; k < n; ++k) {
        PieceFrames &piece = results[k];
        if (piece.failure) {
            std::rethrow_exception(piece.failure);
        }
        piece.handOn(onFrame);
        if (piece.bad) {
            return piece.stop;
        }
        if (piece.stop != starts[k + 1]) {
            // The next start was a chance match inside a frame: go on alone.
            bool bad = false;
            const qint64 stop = scanRange(store, piece.stop, size, size, read, onFrame, &bad);
            return bad ? stop : -1;
        }
        PieceFrames().compact.swap(piece.compact); // its memory goes as soon as it is handed on
    }
    return -1;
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

