#pragma once

#include "store/boxvalue.h"

#include <cstdint>

class ByteWriter;

// Appends whole frames (length, key, value, CRC-32) to a batch buffer.
class FrameWriter
{
public:
    // Appends one frame; a null `value` makes a deletion frame. Returns the
    // frame's length. Throws BoxError when the value cannot be encoded; the
    // writer then holds a partial frame and must be dropped.
    static std::uint32_t append(ByteWriter &writer, const BoxKey &key, const BoxValue *value);
};
