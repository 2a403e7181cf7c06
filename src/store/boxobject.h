#pragma once

#include "store/boxvalue.h"

#include <optional>

class Box;

// Base of every stored record. The store sets and clears the box and key;
// the program only reads them.
class BoxObject
{
public:
    BoxObject() = default;
    virtual ~BoxObject() = default;
    BoxObject(const BoxObject &) = delete;
    BoxObject &operator=(const BoxObject &) = delete;

    Box *box() const { return m_box; }
    const std::optional<BoxKey> &key() const { return m_key; }
    bool isInBox() const { return m_box != nullptr; }
    // The integer key, or -1 when the object is in no box or has a text key.
    qint64 intKey() const;

private:
    friend class Box;
    Box *m_box = nullptr;
    std::optional<BoxKey> m_key;
};
