#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// Shares the texts a box repeats (a sale's type, cashier, payment mode,
// client) while its file is read: a text equal to one read shortly before
// through the same pool comes back as a copy of that QString (one shared
// allocation) instead of a new one. That saves most of the allocations of
// opening a box, a third of its memory, and keeps the texts the queries test
// on every record in a few hot cache lines.
//
// A small fixed table remembers recent short texts by their bytes; a text
// met a second time is kept and shared from then on, and one that keeps
// coming back holds its place against passing ones.
class TextPool
{
public:
    TextPool();
    ~TextPool();
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;

    // The text of `size` bytes of UTF-8, decoded as BoxCodec::decodeUtf8
    // does (and throwing as it does).
    QString text(const char *data, qsizetype size);

private:
    static constexpr qsizetype kMaxBytes = 48;
    static constexpr std::size_t kSlots = 1024;
    struct Slot
    {
        QString text; // null until the bytes are met a second time
        qsizetype size = 0; // 0: empty
        char bytes[kMaxBytes];
    };
    // Looked at on every text, so apart from the slots and small: most texts
    // of a file that differ from every other (dates, ids) are told from the
    // remembered ones here.
    std::uint32_t m_hashes[kSlots] = {};
    std::uint8_t m_keep[kSlots] = {}; // misses a slot still resists
    std::unique_ptr<Slot[]> m_slots;
};
