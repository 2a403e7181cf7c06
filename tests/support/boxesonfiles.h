#pragma once

#include "models/recordadapters.h"
#include "store/boxstore.h"

#include <functional>
#include <utility>

// The store's record boxes opened on a file system of the test's (one that
// fails or drops writes) for as long as this lives; at its end
// `beforeClose` runs (closing the window that shows the boxes), the boxes
// close, and the store takes its own file system back. Declare it after the
// file system, which must outlive the boxes:
//
//     RefusingFileSystem files;
//     files.refuses = ...;
//     const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });
class BoxesOnFiles
{
public:
    BoxesOnFiles(BoxStore &store, BoxFileSystem &files, std::function<void()> beforeClose = {})
        : m_store(store)
        , m_beforeClose(std::move(beforeClose))
    {
        m_store.closeAll();
        m_store.setFileSystem(&files);
        openRecordBoxes(m_store);
    }
    ~BoxesOnFiles()
    {
        if (m_beforeClose) {
            m_beforeClose();
        }
        m_store.closeAll();
        m_store.setFileSystem(nullptr);
    }
    BoxesOnFiles(const BoxesOnFiles &) = delete;
    BoxesOnFiles &operator=(const BoxesOnFiles &) = delete;

private:
    BoxStore &m_store;
    std::function<void()> m_beforeClose;
};
