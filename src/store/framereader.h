#pragma once

#include "store/boxvalue.h"
#include "store/recordadapter.h"

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class BoxStore;
class TextPool;

// Reads the frames of a whole box file. A frame that is cut short or fails
// its checksum ends the scan: the writer died in the middle of an append, or
// the bytes were damaged, and everything from there on is dropped by the
// caller. A frame whose checksum is right but whose key or value cannot be
// decoded is not a torn append: it throws BoxError, and the file must be
// left alone.
class FrameReader
{
public:
    struct Frame
    {
        BoxKey key;
        std::optional<BoxValue> value; // none: a deletion frame
        qint64 offset = 0;
        std::uint32_t length = 0;
        // A record whose adapter builds lazily is checked, not built: its
        // value is null and the adapter's digest stands beside it.
        bool unbuilt = false;
        RecordDigest digest;
        std::uint32_t checksum = 0; // the frame's CRC-32, for building it later
    };

    // Calls onFrame for each good frame in file order and returns the offset
    // of the first bad frame, or -1 when every byte belongs to a good frame.
    static qint64 scan(const BoxStore &store, QByteArrayView data, const std::function<void(Frame &&)> &onFrame);
    // The same over a file of `size` bytes read piece by piece through
    // read(offset, data, n), which gives the bytes it read (fewer at the
    // file's end) or throws BoxError.
    static qint64 scanFile(const BoxStore &store, qint64 size,
                           const std::function<qint64(qint64, char *, qint64)> &read,
                           const std::function<void(Frame &&)> &onFrame);
    // Cuts a file of `size` bytes, read as scanFile reads it, into at most
    // `parts` ranges of about as many bytes each, at frame starts found by
    // the frames' length fields alone, each with the frames the chain of
    // lengths counts in it. Where the chain breaks (a length below the
    // least or past the end), the last range runs to the end of the file:
    // the scan of that range finds the bad frame.
    struct Range
    {
        qint64 begin = 0;
        qint64 end = 0;
        std::size_t frames = 0;
    };
    static std::vector<Range> split(qint64 size, const std::function<qint64(qint64, char *, qint64)> &read, int parts);
    // Builds the record of the frame `data` (one whole frame, from its
    // length field to its checksum) that was checked at opening under `key`
    // with the checksum `checksum`. Nothing when the bytes no longer are
    // that frame: another length, key or checksum, a checksum that does not
    // match them, or a value that no longer reads.
    static std::optional<BoxValue> buildRecord(const BoxStore &store, QByteArrayView data, const BoxKey &key,
                                               std::uint32_t checksum, TextPool *pool);
};
