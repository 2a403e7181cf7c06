#include "store/textpool.h"

#include "store/boxcodec.h"

#include <cstring>

namespace {

std::uint64_t hashBytes(const char *data, qsizetype size)
{
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = std::uint64_t(size) * kMul;
    std::uint64_t word = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::memcpy(&word, data + i, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 32;
    }
    if (i < size) {
        word = 0;
        std::memcpy(&word, data + i, std::size_t(size - i));
        h = (h ^ word) * kMul;
        h ^= h >> 32;
    }
    return h;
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
    const std::uint64_t hash = hashBytes(data, size);
    Slot &slot = m_slots[hash % kSlots];
    if (slot.hash == hash && slot.size == size && std::memcmp(slot.bytes, data, std::size_t(size)) == 0) {
        slot.keep = 2;
        return slot.text;
    }
    QString text = BoxCodec::decodeUtf8(data, size);
    if (slot.keep > 0) {
        --slot.keep; // a text met again soon outlasts a few passing ones
    } else {
        slot.text = text;
        slot.hash = hash;
        slot.size = std::uint8_t(size);
        std::memcpy(slot.bytes, data, std::size_t(size));
    }
    return text;
}
