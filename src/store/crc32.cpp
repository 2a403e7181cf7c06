#include "store/crc32.h"

#include <zlib.h>

// zlib's CRC-32 is the format's own (reflected 0xEDB88320) and several times
// faster than a byte-wise table, which matters when a box of 30 MB opens.
std::uint32_t boxCrc32(const unsigned char *data, std::size_t size)
{
    return std::uint32_t(crc32_z(0UL, data, size));
}
