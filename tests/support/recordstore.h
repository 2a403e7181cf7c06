#pragma once

#include "store/boxstore.h"

#include <QString>

class BoxFileSystem;

// The program's record store on a test's data directory, opened the way
// the program opens it at start-up: the record adapters registered, the
// seventeen record boxes open, and the store installed as the program's
// for the fixture's lifetime. A later start on the same files is a new
// RecordStore on the same directory.
//
//     TempDataDir dir;
//     auto store = std::make_unique<RecordStore>(dir.path());
class RecordStore : public BoxStore
{
public:
    struct Options {
        BoxFileSystem *files = nullptr; // the standard file system when null
        bool openBoxes = true;          // false: adapters only
        bool install = true;            // BoxStore::setInstance
    };

    explicit RecordStore(const QString &directory);
    RecordStore(const QString &directory, const Options &options);
    ~RecordStore() override;

private:
    bool m_installed;
};
