/*
 * Keeps the program's heap bytes in two atomics, held now and the highest since the last restart,
 * and Peak reports that highest beyond a base taken when it was made. Under AddressSanitizer its
 * malloc and free hooks feed the counts; otherwise the C allocation functions are defined here
 * over glibc's __libc_ entry points and count each block by malloc_usable_size, which can exceed
 * the size asked for.
 */
#include "allocationcount.h"

#include <QByteArray>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VUNO_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VUNO_COUNT_THROUGH_SANITIZER 1
#endif
#endif

namespace {

std::atomic<std::ptrdiff_t> held{0};
// One for the whole program: restarting any Peak resets it for every Peak alive.
std::atomic<std::ptrdiff_t> peak{0};

void taken(std::size_t size) noexcept
{
    const auto bytes = std::ptrdiff_t(size);
    const std::ptrdiff_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::ptrdiff_t highest = peak.load(std::memory_order_relaxed);
    // Raises peak to now unless another thread already raised it further; a failed exchange
    // reloads highest and retries. With 100 held and 50 taken, a peak of 120 becomes 150.
    while (now > highest && !peak.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {}
}

void given(std::size_t size) noexcept
{
    held.fetch_sub(std::ptrdiff_t(size), std::memory_order_relaxed);
}

} // namespace

#ifdef VUNO_COUNT_THROUGH_SANITIZER

// The sanitizer owns malloc: it tells of every allocation and release.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                              void (*free_hook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *p);
}

namespace {

void onMalloc(const volatile void *, std::size_t size)
{
    taken(size);
}

void onFree(const volatile void *p)
{
    given(__sanitizer_get_allocated_size(p));
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

} // namespace

#else

// The C library's allocator under its public names, counted. Every other
// allocation function of the library ends in these (the documented way to
// replace malloc), and so do operator new and Qt.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *p);
}

namespace {

void *counted(void *p) noexcept
{
    if (p) {
        taken(::malloc_usable_size(p));
    }
    return p;
}

} // namespace

extern "C" {

void *malloc(std::size_t size) noexcept
{
    return counted(__libc_malloc(size));
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    return counted(__libc_calloc(count, size));
}

void *realloc(void *p, std::size_t size) noexcept
{
    const std::size_t before = p ? ::malloc_usable_size(p) : 0;
    void *moved = __libc_realloc(p, size);
    if (moved == p) {
        // Grown or shrunk in place (or refused): one block all along.
        const std::size_t after = moved ? ::malloc_usable_size(moved) : 0;
        // In place, only the difference counts: 24 usable bytes grown to 40 take 16.
        if (after > before) {
            taken(after - before);
        } else if (moved) {
            given(before - after);
        }
        return moved;
    }
    if (moved) {
        taken(::malloc_usable_size(moved)); // both are held while it moves
        given(before);
    } else if (size == 0) {
        given(before); // freed
    }
    return moved;
}

void *reallocarray(void *p, std::size_t count, std::size_t size) noexcept
{
    std::size_t bytes = 0;
    // A product that wraps fails with ENOMEM and p untouched: 2^62 elements of 8 bytes wrap.
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, bytes);
}

void free(void *p) noexcept
{
    if (p) {
        // The size is read before the block goes back, since it cannot be asked afterwards.
        given(::malloc_usable_size(p));
        __libc_free(p);
    }
}

void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two and a multiple of the pointer's size: with 8-byte
    // pointers 16 passes, 4 and 24 fail.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void *p = counted(__libc_memalign(alignment, size));
    if (!p) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void *valloc(std::size_t size) noexcept
{
    return counted(__libc_memalign(std::size_t(::sysconf(_SC_PAGESIZE)), size));
}

void *pvalloc(std::size_t size) noexcept
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    return counted(__libc_memalign(page, (size + page - 1) / page * page));
}

} // extern "C"

#endif

namespace AllocationCount {

// Each probe of 1 MiB is measured by its own Peak, made after the previous block was deleted, so
// each check shows that its one path counts.
bool counts()
{
    constexpr std::size_t probe = 1 << 20;
    const Peak byNew;
    void *p = ::operator new(probe);
    const bool newCounted = byNew.bytes() >= probe;
    ::operator delete(p);
    const Peak byQt;
    QByteArray bytes(qsizetype(probe), 'x');
    return newCounted && byQt.bytes() >= probe && bytes.size() == qsizetype(probe);
}

Peak::Peak()
    : m_base(0)
{
    restart();
}

void Peak::restart()
{
    m_base = held.load(std::memory_order_relaxed);
    peak.store(m_base, std::memory_order_relaxed);
}

std::size_t Peak::bytes() const
{
    const std::ptrdiff_t highest = peak.load(std::memory_order_relaxed);
    // Zero when peak is below this base, as after another Peak restarted while less was held.
    return highest > m_base ? std::size_t(highest - m_base) : 0;
}

} // namespace AllocationCount
