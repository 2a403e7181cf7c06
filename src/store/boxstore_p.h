#pragma once

#include "store/boxfilesystem.h"
#include "store/boxstore.h"

#include <QString>

#include <array>
#include <exception>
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
    std::array<const RecordAdapter *, 256> adapterByByte{}; // the same, looked up at every frame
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
    // Opening one box, in three steps: the file locked, cleaned up and read
    // (openFile); its frames decoded (decode, which may run on any thread
    // and keeps its failure for the last step); then the failure thrown or
    // a torn tail repaired (finish). load() runs the three in a row.
    struct Loading
    {
        std::unique_ptr<Box> box;
        std::unique_ptr<BoxFileSystem::Contents> contents;
        qint64 bad = -1;
        std::exception_ptr failure;
    };
    std::unique_ptr<Box> load(const QString &name, const std::type_info *recordType);
    Loading openFile(const QString &name, const std::type_info *recordType);
    void decode(Loading &loading) const noexcept;
    std::unique_ptr<Box> finish(Loading &loading);
    // Decodes the boxes, the largest first, on up to one thread per core.
    void decodeAll(std::vector<Loading> &loadings) const;
    void checkType(const QString &lower, const std::type_info *recordType) const;
};
