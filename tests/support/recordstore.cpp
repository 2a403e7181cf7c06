/*
 * Opens a store the way start-up does: the chosen file system, an optional global install, init on
 * the directory, adapters registered, then the boxes.
 */
#include "recordstore.h"

#include "models/recordadapters.h"

RecordStore::RecordStore(const QString &directory)
    : RecordStore(directory, Options())
{
}

RecordStore::RecordStore(const QString &directory, const Options &options)
    : m_installed(options.install)
{
    if (options.files) {
        setFileSystem(options.files);
    }
    if (m_installed) {
        BoxStore::setInstance(this);
    }
    init(directory);
    registerRecordAdapters(*this);
    if (options.openBoxes) {
        openRecordBoxes(*this);
    }
}

RecordStore::~RecordStore()
{
    // Only a store that installed itself clears the global instance.
    if (m_installed) {
        BoxStore::setInstance(nullptr);
    }
}
