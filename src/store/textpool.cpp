#include "store/textpool.h"

#include "store/boxcodec.h"

#include <algorithm>
#include <cstring>

namespace {

// A hash of 1 to 48 bytes, eight at a time (the last load overlapping).
std::uint32_t hashBytes(const char *data, qsizetype size)
{
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = std::uint64_t(size) * kMul;
    std::uint64_t word = 0;
    if (size < 8) {
        // Fixed-size loads only: a copy of `size` bytes into `word` and a read
        // of all of it stalls on store forwarding.
        if (size >= 4) {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            std::memcpy(&first, data, 4);
            std::memcpy(&last, data + size - 4, 4);
            word = (std::uint64_t(first) << 32) | last;
        } else {
            const auto byte = [data](qsizetype i) { return std::uint64_t(static_cast<unsigned char>(data[i])); };
            word = (byte(0) << 16) | (byte(size / 2) << 8) | byte(size - 1);
        }
        h = (h ^ word) * kMul;
    } else {
        for (qsizetype i = 0; i < size; i += 8) {
            std::memcpy(&word, data + std::min(i, size - 8), 8);
            h = (h ^ (h >> 29) ^ word) * kMul;
        }
    }
    return std::uint32_t(h >> 32);
}

} // namespace

TextPool::TextPool()
    : m_slots(new Slot[kSlots])
{
}

TextPool::~TextPool() = default;

QString TextPool::text(const char *data, qsizetype size)
{
    if (size == 0 || size > kMaxBytes) {
        return BoxCodec::decodeUtf8(data, size);
    }
    const std::uint32_t hash = hashBytes(data, size);
    const std::size_t at = hash % kSlots;
    Slot &slot = m_slots[at];
    if (m_hashes[at] == hash && slot.size == size && std::memcmp(slot.bytes, data, std::size_t(size)) == 0) {
        m_keep[at] = 2;
        if (slot.text.isNull()) {
            // Met twice: from now on, shared.
            slot.text = BoxCodec::decodeUtf8(data, size);
        }
        return slot.text;
    }
    if (m_keep[at] > 0) {
        --m_keep[at]; // a text met again soon outlasts a few passing ones
    } else {
        // Only the bytes: most texts are never met again (dates, ids), and
        // keeping their QString would cost two reference counts each.
        m_hashes[at] = hash;
        slot.size = size;
        std::memcpy(slot.bytes, data, std::size_t(size));
        if (!slot.text.isNull()) {
            slot.text = QString();
        }
    }
    return BoxCodec::decodeUtf8(data, size);
}
