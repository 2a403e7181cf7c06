/*
 * Turns a record's optional key variant into a signed integer key.
 */
#include "store/boxobject.h"

qint64 BoxObject::intKey() const
{
    if (m_box == nullptr || !m_key) {
        return -1;
    }
    // Only the uint32 alternative gives a key; any other variant alternative returns -1.
    if (const auto *key = std::get_if<std::uint32_t>(&*m_key)) {
        return qint64(*key);
    }
    return -1;
}
