#pragma once

#include <sys/resource.h>

// Ends the test program once it has spent more than `seconds` of CPU time
// from now on (the system's RLIMIT_CPU): for work whose right algorithm
// takes a fraction of a second where a wrong one takes minutes, such as a
// search linear in the keys of an object. CPU time, not the clock: other
// programs running beside the test do not count. The program ends with a
// line on stderr and exit code 70, so the test fails.
//
//     const CpuBudget budget(10);
//     QVERIFY(budget.holds());
//     work();
class CpuBudget
{
public:
    explicit CpuBudget(int seconds);
    ~CpuBudget();
    CpuBudget(const CpuBudget &) = delete;
    CpuBudget &operator=(const CpuBudget &) = delete;

    // Whether the limit was set: false would let any work pass.
    bool holds() const { return m_holds; }

private:
    rlimit m_before{};
    bool m_holds = false;
};
