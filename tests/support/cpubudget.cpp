/*
 * Sets the soft CPU-time limit to the seconds already used plus the budget and catches SIGXCPU,
 * sent when it is reached, to print a line and exit; the destructor puts the earlier limit back.
 */
#include "cpubudget.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

void overBudget(int)
{
    static const char message[] = "CpuBudget: the CPU time allowed is spent\n";
    // Only write and _exit, since a signal handler may call only async-signal-safe functions.
    const ssize_t written = ::write(STDERR_FILENO, message, sizeof(message) - 1);
    static_cast<void>(written);
    ::_exit(70);
}

} // namespace

CpuBudget::CpuBudget(int seconds)
{
    rusage used{};
    if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &m_before) != 0) {
        return;
    }
    // Whole seconds, rounded up: the limit counts the time spent so far.
    const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    rlimit limit = m_before;
    limit.rlim_cur = spent + rlim_t(seconds);
    // A soft limit above the hard one cannot be set, so holds stays false.
    if (m_before.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_before.rlim_max) {
        return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = overBudget;
    if (::sigaction(SIGXCPU, &action, nullptr) != 0) {
        return;
    }
    m_holds = ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

CpuBudget::~CpuBudget()
{
    if (m_holds) {
        ::setrlimit(RLIMIT_CPU, &m_before);
    }
}
