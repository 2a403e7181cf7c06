#pragma once

#include "store/box.h"
#include "store/boxerror.h"
#include "store/recordadapter.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

class BoxFileSystem;

// The program's one database: the box directory, the adapter registry and
// the open boxes. BoxStore::instance() is the program's store; tests make
// their own and install it with setInstance().
class BoxStore : public QObject
{
    Q_OBJECT

public:
    explicit BoxStore(QObject *parent = nullptr);
    ~BoxStore() override; // closes every open box and releases its lock

    static BoxStore *instance();
    static void setInstance(BoxStore *store);

    // Sets the box directory (created 0700 when missing). Open boxes stay.
    void init(const QString &directory);
    QString directory() const;

    // Throws BoxError("TypeId N not allowed.") or ("There is already a TypeAdapter for typeId N.").
    void registerAdapter(std::shared_ptr<RecordAdapter> adapter);
    const RecordAdapter *adapterForByte(int typeByte) const;
    const RecordAdapter *adapterFor(const BoxObject &object) const;

    // Opens the box once per lower-cased name. Throws BoxError on failure
    // (no directory, lock held, an undecodable frame); the file is then
    // unchanged.
    Box *openBox(const QString &name, const std::type_info *recordType = nullptr);
    template <typename T> Box *openBox(const QString &name) { return openBox(name, &typeid(T)); }
    // Opens several boxes as openBox would one after the other, in the order
    // given, but decodes their files concurrently. Returns -1, or the
    // position of the first box that could not be opened with its error in
    // `error`: the boxes before it are open, it and those after it are not,
    // and their files are as openBox would have left them.
    struct BoxRequest
    {
        QString name;
        const std::type_info *recordType = nullptr;
    };
    // With Finish::Later, the large boxes of the last files read may still
    // be decoding on threads of their own when it returns -1: the first use
    // of such a box waits for it (and for those before it), and
    // finishOpening() waits for the rest.
    enum class Finish { Now, Later };
    int openBoxes(const std::vector<BoxRequest> &boxes, std::optional<BoxError> *error, Finish finish = Finish::Now);
    // Waits for the boxes an openBoxes(..., Finish::Later) left decoding and
    // registers them in order. Returns -1, or the position in that call of
    // the first box that could not be opened, with its error in `error`:
    // as openBoxes would have left them, it and every box after it are not
    // open, and their files are as they were.
    int finishOpening(std::optional<BoxError> *error);
    // The open box of that name; throws BoxError when it is not open or was
    // opened for another record type. A box still decoding is waited for.
    Box *box(const QString &name, const std::type_info *recordType = nullptr) const;
    template <typename T> Box *box(const QString &name) const { return box(name, &typeid(T)); }
    bool isOpen(const QString &name) const;
    // Closes every box (tests, shutdown).
    void closeAll();

    // Drops back to their frames, in every open box, the records that reads
    // built (or adds wrote) and that nothing but the box holds any more
    // (Box::dropBuilt). The store does it by itself a while after reads
    // built records of a large box, or adds wrote them, and again while some are still held, in slices; the
    // memory freed then stays with the allocator for the next builds. This
    // call, in one go, also gives it back to the system. Returns how many
    // were dropped.
    std::size_t dropBuiltRecords();
    // The longest the interface thread spends at once in the store's own
    // look over built records (8 ms unless set): the look goes on in the
    // next turn of the event loop. At 0, each turn looks over one chunk of
    // entries (tests).
    void setDropSliceMs(int ms);

    // Forces every written box to disk now. Writes are also synced once per
    // event-loop turn, before control returns to the user. False (with the
    // first failure in `error`) when a box could not be synced; a failed try
    // is also told through writeFailed, once per state of the box. While a
    // box's syncs keep failing, the turns' syncs try it only now and then
    // (BoxFile::sync) and fail at once meanwhile with its last error,
    // saying nothing more; this call tries it every time, at the cost of
    // about a page while the disk fails, so a disk that takes writes again
    // is used at once. Such a box is also tried again every syncRetryMs()
    // by the store itself, until a sync succeeds.
    bool syncNow(QString *error = nullptr);
    // Whether the store is in a failing spell: a write or sync the disk
    // refused since the last writesSaved (or the opening).
    bool writesFailing() const;
    // The interval of those tries (2 s unless set).
    void setSyncRetryMs(int ms);
    int syncRetryMs() const;

    // File seam for tests (error injection, simulated power cuts). Takes
    // effect for boxes opened afterwards. The store does not own it.
    void setFileSystem(BoxFileSystem *fileSystem);
    BoxFileSystem *fileSystem() const;

signals:
    // A write that nobody waited for failed (an unawaited add, put or clear,
    // or a compaction after a successful put).
    void writeFailed(const QString &box, const QString &key, const QString &message);
    // A compaction after a successful write failed; the write itself is
    // saved. It is tried again after as many more writes as started it.
    void compactionFailed(const QString &box, const QString &message);
    // The disk takes writes again after a failing spell: what the store
    // holds is on disk (what it refused was undone and told), no box waits
    // for a retry, and nothing failed for a few retry intervals. Told once
    // per spell.
    void writesSaved();
    // A record left in its frame at opening could not be built from the
    // file when first read: the file changed since. The entry reads as null
    // and the file is left as it is. Told once per box, after the read.
    void readFailed(const QString &box, const QString &key, const QString &message);

private:
    friend struct Box::Private;
    struct Private;
    std::unique_ptr<Private> d;
};
