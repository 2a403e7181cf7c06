#pragma once

#include "store/boxstore.h"

#include <QString>

#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

struct BoxStore::Private
{
    BoxStore *q = nullptr;
    QString directory;
    BoxFileSystem *fileSystem = nullptr; // null: the real one

    std::map<int, std::shared_ptr<RecordAdapter>> adapters; // by type byte
    std::vector<std::shared_ptr<RecordAdapter>> registrationOrder;
    std::unordered_map<std::type_index, const RecordAdapter *> exactAdapters;

    std::map<QString, std::unique_ptr<Box>> boxes; // by lower-cased name
    // Closed boxes stay alive until the store goes: a caller may still hold
    // one and must get "Box has already been closed.", not a dangling pointer.
    std::vector<std::unique_ptr<Box>> closedBoxes;

    // Boxes written since their last sync, synced once at the end of the
    // event-loop turn.
    std::vector<Box *> dirty;
    bool syncPosted = false;

    BoxFileSystem &fs() const;
    void markDirty(Box *box);
    void syncDirty(bool reportFailures);
    std::unique_ptr<Box> load(const QString &name, const std::type_info *recordType);
};
