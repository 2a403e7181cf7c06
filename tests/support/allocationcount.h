#pragma once

#include <cstddef>

// The bytes a test program holds on its heap: everything taken through
// malloc and its kin, so operator new's (every standard container and
// string, the JSON library's trees) and Qt's (QString, QByteArray) alike.
// A program counts by linking the object library vuno_allocation_count,
// which takes the C library's allocation functions over (under
// AddressSanitizer, whose allocator they are, it listens to its hooks).
//
//     QVERIFY(AllocationCount::counts());
//     AllocationCount::Peak peak;
//     work();
//     QVERIFY(peak.bytes() <= bound);
namespace AllocationCount {

// Whether allocations made now are counted, by operator new and by Qt's
// containers: false would make any bound pass.
bool counts();

// The most bytes held at once since it was made (or restarted), beyond
// those held then.
class Peak
{
public:
    Peak();
    std::size_t bytes() const;
    // From now on, as if made now.
    void restart();

private:
    std::ptrdiff_t m_base;
};

} // namespace AllocationCount
