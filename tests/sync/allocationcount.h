#pragma once

#include <cstddef>

// The bytes this test program holds through operator new (every standard
// container and string, the JSON library's trees and our own values), the
// global operators being replaced in allocationcount.cpp. Memory Qt takes
// with malloc (QString, QByteArray) is not counted.
//
//     QVERIFY(AllocationCount::counts());
//     AllocationCount::Peak peak;
//     work();
//     QVERIFY(peak.bytes() <= bound);
namespace AllocationCount {

// Whether an allocation made now is counted: false would make any bound pass.
bool counts();

// The most bytes held at once since it was made, beyond those held then.
class Peak
{
public:
    Peak();
    std::size_t bytes() const;

private:
    std::ptrdiff_t m_base;
};

} // namespace AllocationCount
