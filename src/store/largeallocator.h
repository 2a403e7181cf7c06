#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

// An allocator for the few arrays that hold one element per entry of a box:
// a large block is mapped on its own, aligned to 2 MiB and offered to the
// kernel for huge pages. A year of sales fills such arrays at every start;
// with 4 KiB pages, the faults of touching them for the first time cost as
// much as reading the records. Small blocks come from operator new.
template <typename T> class LargeAllocator
{
public:
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U> &) {}

    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom) {
            return static_cast<T *>(::operator new(bytes));
        }
        const std::size_t size = roundUp(bytes);
        // Map one huge page more than needed, keep the aligned part.
        void *raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
        if (aligned > start) {
            ::munmap(raw, aligned - start);
        }
        if (const std::uintptr_t tail = start + size + kHugePage - (aligned + size); tail > 0) {
            ::munmap(reinterpret_cast<void *>(aligned + size), tail);
        }
        ::madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE); // advice only
        return reinterpret_cast<T *>(aligned);
    }

    void deallocate(T *p, std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom) {
            ::operator delete(p);
            return;
        }
        ::munmap(p, roundUp(bytes));
    }

    template <typename U> bool operator==(const LargeAllocator<U> &) const { return true; }

private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kMapFrom = std::size_t(4) << 20;
    static std::size_t roundUp(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
};
