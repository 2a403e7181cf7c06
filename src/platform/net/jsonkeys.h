#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// An object's keys as our JSON readers keep them, whichever reader read the
// text: a key given twice counts once, at the place it was first given, with
// the value it was last given (as the library's own reader keeps it).
//
//     const auto places = JsonKeys::placesOnce(keys.size(), [&](std::size_t i) { return std::string_view(keys[i]); });
//     if (!places.empty()) ... // key i goes to place places[i]; a new place is the next one in order
namespace JsonKeys {

namespace detail {

// Whether two keys may be the same: their lengths and first and last
// characters. Most objects are rows of a dozen keys that all differ here.
inline std::uint64_t print(std::string_view key)
{
    const auto first = key.empty() ? 0U : unsigned(static_cast<unsigned char>(key.front()));
    const auto last = key.empty() ? 0U : unsigned(static_cast<unsigned char>(key.back()));
    return (std::uint64_t(key.size()) << 16) | (first << 8) | last;
}

template <typename KeyAt> bool anyTwice(std::size_t count, KeyAt &keyAt)
{
    constexpr std::size_t few = 32;
    if (count <= few) {
        std::array<std::uint64_t, few> prints;
        for (std::size_t i = 0; i < count; ++i) {
            prints[i] = print(keyAt(i));
            for (std::size_t j = 0; j < i; ++j) {
                if (prints[j] == prints[i] && keyAt(j) == keyAt(i)) {
                    return true;
                }
            }
        }
        return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!seen.insert(keyAt(i)).second) {
            return true;
        }
    }
    return false;
}

} // namespace detail

// Where each of `count` keys goes when each counts once: places[i] is the
// place of key i among the kept keys, the first places coming in order
// (0, 1, 2 ...). Empty when no key is given twice, the usual case. keyAt(i)
// gives key i as a std::string_view, valid for the call.
template <typename KeyAt> std::vector<std::size_t> placesOnce(std::size_t count, KeyAt keyAt)
{
    std::vector<std::size_t> places;
    if (count < 2 || !detail::anyTwice(count, keyAt)) {
        return places;
    }
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(count);
    places.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t next = at.size();
        places.push_back(at.try_emplace(keyAt(i), next).first->second);
    }
    return places;
}

} // namespace JsonKeys
