#pragma once

#include "store/boxvalue.h"
#include "store/largeallocator.h"
#include "store/recordadapter.h"

#include <QString>

#include <cstdint>
#include <vector>

// The ordered index of one box in contiguous arrays: the integer keys in
// ascending order, then the text keys in ascending order (the box key order),
// with each entry's value and frame span at the same position.
//
// The queries walk every value of the sales box several times per screen; a
// tree of separately allocated nodes made each walk a chain of cache misses.
// Adds land after the last integer key in O(1), a key is found by binary
// search, and a put between existing keys or a removal shifts the entries
// after it (the program puts back under existing keys and never deletes).
class BoxIndex
{
public:
    template <typename T> using Array = std::vector<T, LargeAllocator<T>>;
    using Values = Array<BoxValue>;

    // Where the entry's frame lies in the box file; offset -1 while unknown.
    // An unbuilt entry's record is still in its frame: its value is null
    // until the first read builds it.
    struct Span
    {
        qint64 offset = -1;
        std::uint32_t length = 0;
        bool unbuilt = false;
        std::uint32_t checksum = 0; // of an unbuilt entry's frame, as checked at opening
        // Built from that frame on a read and not put since, or added with
        // it: the box may drop it back to the frame (see Box::dropBuilt).
        bool fromFrame = false;
        // Added by a write of this session: dropped only once its frame is
        // synced.
        bool added = false;
    };

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }

    // The position of `key` when `found`, else the position it would take.
    std::size_t lowerBound(const BoxKey &key, bool *found) const;
    // The position of `key`, or size() when absent.
    std::size_t find(const BoxKey &key) const;

    BoxKey keyAt(std::size_t i) const;
    const BoxValue &valueAt(std::size_t i) const { return m_values[i]; }
    BoxValue &valueAt(std::size_t i) { return m_values[i]; }
    const Span &spanAt(std::size_t i) const { return m_spans[i]; }
    Span &spanAt(std::size_t i) { return m_spans[i]; }
    // Every value in key order; its address stays the same for the life of
    // the index (swap exchanges the contents, not the vector).
    const Values &values() const { return m_values; }
    // The adapter's digest of an unbuilt entry (zero for the others). Kept
    // apart, each word only once a box has one: most boxes have none, and
    // some use only the first.
    RecordDigest digestAt(std::size_t i) const { return {m_digestA.at(i), m_digestB.at(i), m_lookup.at(i)}; }
    // Sets the digest's a and b; the lookup word is set apart.
    void setDigest(std::size_t i, const RecordDigest &digest);
    // The word the entry is filed under in the box's lookup index (0: none).
    std::uint64_t lookupAt(std::size_t i) const { return m_lookup.at(i); }
    void setLookup(std::size_t i, std::uint64_t word) { m_lookup.set(i, word, m_values.size(), m_reserved); }

    // Puts a new entry at `pos`, which must be lowerBound(key) of an absent key.
    void insert(std::size_t pos, const BoxKey &key, BoxValue &&value, Span span, const RecordDigest &digest = {});
    // Appends an entry whose key is greater than every key in the index.
    void append(const BoxKey &key, BoxValue &&value, Span span, const RecordDigest &digest = {});
    void erase(std::size_t pos);
    // Filling an empty index from several threads at once: beginFill sizes
    // it to n entries of integer keys, fill sets each position once (from
    // any thread, each position from one), and endFill keeps the first n.
    // The keys must come out ascending, as append would want them.
    void beginFill(std::size_t n);
    void fill(std::size_t i, std::uint32_t key, BoxValue &&value, const Span &span, const RecordDigest &digest)
    {
        m_intKeys[i] = key;
        m_values[i] = std::move(value);
        m_spans[i] = span;
        m_digestA.fill(i, digest.a);
        m_digestB.fill(i, digest.b);
        m_lookup.fill(i, digest.lookup);
    }
    void endFill(std::size_t n);
    void reserve(std::size_t n);
    void swap(BoxIndex &other) noexcept;

private:
    // One word of the digests, one per entry once any is not zero.
    class Words
    {
    public:
        std::uint64_t at(std::size_t i) const { return m_words.empty() ? 0 : m_words[i]; }
        // `entries`: how many the index holds before the change.
        void set(std::size_t i, std::uint64_t word, std::size_t entries, std::size_t reserved);
        void insert(std::size_t pos, std::uint64_t word, std::size_t entries, std::size_t reserved);
        void erase(std::size_t pos);
        void swap(Words &other) noexcept { m_words.swap(other.m_words); }
        void beginFill(std::size_t n, std::size_t reserved);
        void fill(std::size_t i, std::uint64_t word) { m_words[i] = word; }
        void endFill(std::size_t n);

    private:
        bool keep(std::uint64_t word, std::size_t entries, std::size_t reserved);
        Array<std::uint64_t> m_words;
    };

    Array<std::uint32_t> m_intKeys;
    std::vector<QString> m_textKeys; // at positions m_intKeys.size() and on
    Values m_values;
    Array<Span> m_spans;
    Words m_digestA;
    Words m_digestB;
    Words m_lookup;
    std::size_t m_reserved = 0;
};
