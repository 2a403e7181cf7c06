/*
 * Holds one box's entries in parallel arrays that share a single position. Integer keys fill
 * positions 0 to m_intKeys.size()-1 and text keys follow them, so every insert or erase shifts the
 * keys, values, spans and the three digest word arrays at the same position. A digest word array
 * stays empty until its first non-zero word and then holds one word per entry. A bulk load calls
 * beginFill, then fill for each position, then endFill.
 */
#include "store/boxindex.h"

#include <algorithm>
#include <iterator>

std::size_t BoxIndex::lowerBound(const BoxKey &key, bool *found) const
{
    if (const auto *i = std::get_if<std::uint32_t>(&key)) {
        // Most lookups are adds (past the end) or the last few keys.
        if (m_intKeys.empty() || m_intKeys.back() < *i) {
            *found = false;
            return m_intKeys.size();
        }
        const auto it = std::lower_bound(m_intKeys.begin(), m_intKeys.end(), *i);
        *found = *it == *i;
        return std::size_t(it - m_intKeys.begin());
    }
    const QString &text = std::get<QString>(key);
    const auto it = std::lower_bound(m_textKeys.begin(), m_textKeys.end(), text);
    *found = it != m_textKeys.end() && *it == text;
    // Text positions are offset by the integer key count. With 3 integer keys and text keys
    // {"a","c"}, looking up "b" gives 3+1 = 4 with found false.
    return m_intKeys.size() + std::size_t(it - m_textKeys.begin());
}

std::size_t BoxIndex::find(const BoxKey &key) const
{
    bool found = false;
    const std::size_t pos = lowerBound(key, &found);
    return found ? pos : size();
}

BoxKey BoxIndex::keyAt(std::size_t i) const
{
    if (i < m_intKeys.size()) {
        return m_intKeys[i];
    }
    return m_textKeys[i - m_intKeys.size()];
}

bool BoxIndex::Words::keep(std::uint64_t word, std::size_t entries, std::size_t reserved)
{
    // A zero word leaves an empty array empty, since at() already reads it as zero. The first
    // non-zero word fills the array with one zero per existing entry and reserves one extra slot,
    // so the insert that follows does not reallocate.
    if (m_words.empty()) {
        if (word == 0) {
            return false;
        }
        m_words.reserve(std::max(reserved, entries + 1));
        m_words.resize(entries);
    }
    return true;
}

void BoxIndex::Words::set(std::size_t i, std::uint64_t word, std::size_t entries, std::size_t reserved)
{
    if (keep(word, entries, reserved)) {
        m_words[i] = word;
    }
}

void BoxIndex::Words::insert(std::size_t pos, std::uint64_t word, std::size_t entries, std::size_t reserved)
{
    if (keep(word, entries, reserved)) {
        m_words.insert(m_words.begin() + std::ptrdiff_t(pos), word);
    }
}

void BoxIndex::Words::erase(std::size_t pos)
{
    if (!m_words.empty()) {
        m_words.erase(m_words.begin() + std::ptrdiff_t(pos));
    }
}

void BoxIndex::Words::beginFill(std::size_t n, std::size_t reserved)
{
    // The array is sized even if every word will be zero, because fill writes by index from
    // several threads and cannot grow it. endFill frees it again.
    m_words.reserve(std::max(reserved, n));
    m_words.assign(n, 0);
}

void BoxIndex::Words::endFill(std::size_t n)
{
    m_words.resize(n);
    if (std::all_of(m_words.begin(), m_words.end(), [](std::uint64_t word) { return word == 0; })) {
        // Swapping with an empty temporary frees the capacity, which clear() would keep.
        Array<std::uint64_t>().swap(m_words); // none: as if never set
    }
}

void BoxIndex::beginFill(std::size_t n)
{
    Q_ASSERT(empty());
    m_intKeys.resize(n);
    m_values.resize(n);
    m_spans.resize(n);
    m_digestA.beginFill(n, m_reserved);
    m_digestB.beginFill(n, m_reserved);
    m_lookup.beginFill(n, m_reserved);
}

void BoxIndex::endFill(std::size_t n)
{
    m_intKeys.resize(n);
    m_values.resize(n);
    m_spans.resize(n);
    m_digestA.endFill(n);
    m_digestB.endFill(n);
    m_lookup.endFill(n);
}

void BoxIndex::setDigest(std::size_t i, const RecordDigest &digest)
{
    m_digestA.set(i, digest.a, m_values.size(), m_reserved);
    m_digestB.set(i, digest.b, m_values.size(), m_reserved);
}

void BoxIndex::insert(std::size_t pos, const BoxKey &key, BoxValue &&value, Span span, const RecordDigest &digest)
{
    const auto at = std::ptrdiff_t(pos);
    if (const auto *i = std::get_if<std::uint32_t>(&key)) {
        m_intKeys.insert(m_intKeys.begin() + at, *i);
    } else {
        m_textKeys.insert(m_textKeys.begin() + (at - std::ptrdiff_t(m_intKeys.size())), std::get<QString>(key));
    }
    // The words go in before m_values grows, so m_values.size() is still the count before the
    // change, as keep() expects.
    m_digestA.insert(pos, digest.a, m_values.size(), m_reserved);
    m_digestB.insert(pos, digest.b, m_values.size(), m_reserved);
    m_lookup.insert(pos, digest.lookup, m_values.size(), m_reserved);
    m_values.insert(m_values.begin() + at, std::move(value));
    m_spans.insert(m_spans.begin() + at, span);
}

void BoxIndex::append(const BoxKey &key, BoxValue &&value, Span span, const RecordDigest &digest)
{
    if (const auto *i = std::get_if<std::uint32_t>(&key)) {
        Q_ASSERT(m_textKeys.empty() && (m_intKeys.empty() || m_intKeys.back() < *i));
        m_intKeys.push_back(*i);
    } else {
        Q_ASSERT(m_textKeys.empty() || m_textKeys.back() < std::get<QString>(key));
        m_textKeys.push_back(std::get<QString>(key));
    }
    m_digestA.insert(m_values.size(), digest.a, m_values.size(), m_reserved);
    m_digestB.insert(m_values.size(), digest.b, m_values.size(), m_reserved);
    m_lookup.insert(m_values.size(), digest.lookup, m_values.size(), m_reserved);
    m_values.push_back(std::move(value));
    m_spans.push_back(span);
}

void BoxIndex::erase(std::size_t pos)
{
    const auto at = std::ptrdiff_t(pos);
    if (pos < m_intKeys.size()) {
        m_intKeys.erase(m_intKeys.begin() + at);
    } else {
        m_textKeys.erase(m_textKeys.begin() + (at - std::ptrdiff_t(m_intKeys.size())));
    }
    m_values.erase(m_values.begin() + at);
    m_spans.erase(m_spans.begin() + at);
    m_digestA.erase(pos);
    m_digestB.erase(pos);
    m_lookup.erase(pos);
}

void BoxIndex::reserve(std::size_t n)
{
    m_intKeys.reserve(n);
    m_values.reserve(n);
    m_spans.reserve(n);
    // Word arrays that are created later reserve this same capacity.
    m_reserved = n;
}

void BoxIndex::swap(BoxIndex &other) noexcept
{
    m_intKeys.swap(other.m_intKeys);
    m_textKeys.swap(other.m_textKeys);
    m_values.swap(other.m_values);
    m_spans.swap(other.m_spans);
    m_digestA.swap(other.m_digestA);
    m_digestB.swap(other.m_digestB);
    m_lookup.swap(other.m_lookup);
    std::swap(m_reserved, other.m_reserved);
}
