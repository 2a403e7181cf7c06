/*
 * Replaces every global operator new and delete shown here, so each allocation goes through take
 * and each release through give. These keep a running total of the bytes held, measured with
 * malloc_usable_size so slack inside a block counts too, and a high-water mark. A Peak saves the
 * total when it is made and resets the mark to it; bytes() is the highest total since then minus
 * that base. counts() makes a 1 MiB allocation inside a Peak to check the replacement is in
 * effect.
 */
#include "allocationcount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::ptrdiff_t> held{0};
std::atomic<std::ptrdiff_t> peak{0};

void *take(std::size_t size) noexcept
{
    // A request for zero bytes still needs its own pointer, so malloc is asked for one byte and a
    // null result is left to mean real exhaustion.
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p) {
        const auto bytes = std::ptrdiff_t(::malloc_usable_size(p));
        const std::ptrdiff_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        std::ptrdiff_t highest = peak.load(std::memory_order_relaxed);
        // Raises the peak to now unless another thread has already raised it higher; a failed
        // exchange reloads highest and tries again.
        while (now > highest && !peak.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void give(void *p) noexcept
{
    if (p) {
        held.fetch_sub(std::ptrdiff_t(::malloc_usable_size(p)), std::memory_order_relaxed);
        std::free(p);
    }
}

void *takeOrThrow(std::size_t size)
{
    void *p = take(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

void *operator new(std::size_t size)
{
    return takeOrThrow(size);
}

void *operator new[](std::size_t size)
{
    return takeOrThrow(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return take(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return take(size);
}

void operator delete(void *p) noexcept
{
    give(p);
}

void operator delete[](void *p) noexcept
{
    give(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    give(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    give(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    give(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    give(p);
}

namespace AllocationCount {

bool counts()
{
    constexpr std::size_t probe = 1 << 20;
    const Peak seen;
    void *p = ::operator new(probe);
    const bool counted = seen.bytes() >= probe;
    ::operator delete(p);
    return counted;
}

Peak::Peak()
    : m_base(held.load(std::memory_order_relaxed))
{
    peak.store(m_base, std::memory_order_relaxed);
}

std::size_t Peak::bytes() const
{
    const std::ptrdiff_t highest = peak.load(std::memory_order_relaxed);
    return highest > m_base ? std::size_t(highest - m_base) : 0;
}

} // namespace AllocationCount
