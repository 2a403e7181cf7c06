#pragma once

#include <functional>
#include <thread>
#include <utility>
#include <vector>

// The threads that help one piece of work, joined when the group goes,
// however its scope is left: a std::thread destroyed while joinable ends the
// program, and the work they run refers to the caller's locals (declare the
// group after them).
//
// start() never throws. When no thread can be had (none left, or no memory
// for it or for its place in the group), it says so and the caller does
// that share on its own thread; the threads already started go on.
class WorkerThreads
{
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;
    ~WorkerThreads() { join(); }

    template <typename F> bool start(F &&work) noexcept
    {
        try {
            beforeStart();
            // The thread is made in its place in the group: when either
            // cannot be had, the group is as it was and no thread runs.
            m_threads.emplace_back(std::forward<F>(work));
            return true;
        } catch (...) {
            return false;
        }
    }
    void join();

    // The cores to spread work over: the machine's, at least 1.
    static unsigned cores();

    // Test seams. setCores(n) makes cores() give n (0: the machine's again),
    // so that a test splits its work the same on any machine. The hook runs
    // on the starting thread before each start; what it throws fails that
    // start as a real failure would. Set them only while no work runs.
    static void setCores(unsigned n);
    static void setStartHook(std::function<void()> hook);

private:
    static void beforeStart();

    std::vector<std::thread> m_threads;
};
