/*
 * Holds the process-wide core override and start hook that WorkerThreads reads, and joins every
 * started thread, then empties the group so a later join does nothing.
 */
#include "store/workerthreads.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<unsigned> s_cores{0};

std::function<void()> &startHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void WorkerThreads::join()
{
    for (std::thread &thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

unsigned WorkerThreads::cores()
{
    const unsigned pinned = s_cores.load(std::memory_order_relaxed);
    // A pin of 0 means none; hardware_concurrency() may give 0 when unknown, so max keeps the
    // count at least 1.
    return pinned != 0 ? pinned : std::max(1U, std::thread::hardware_concurrency());
}

void WorkerThreads::setCores(unsigned n)
{
    s_cores.store(n, std::memory_order_relaxed);
}

void WorkerThreads::setStartHook(std::function<void()> hook)
{
    startHook() = std::move(hook);
}

void WorkerThreads::beforeStart()
{
    if (const std::function<void()> &hook = startHook()) {
        hook();
    }
}
