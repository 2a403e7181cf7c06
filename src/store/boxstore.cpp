#include "store/boxstore.h"

#include "store/box_p.h"
#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxfile.h"
#include "store/boxfilesystem.h"
#include "store/boxformat.h"
#include "store/boxstore_p.h"
#include "store/framereader.h"
#include "store/workerthreads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

BoxStore *s_instance = nullptr;

QString typeText(const std::type_info *type)
{
    return type != nullptr ? BoxCodec::typeName(*type) : QStringLiteral("untyped");
}

bool sameType(const std::type_info *a, const std::type_info *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return *a == *b;
}

QString typeMismatch(const QString &name, const std::type_info *type)
{
    return QStringLiteral("The box \"%1\" is already open and of type %2.").arg(name, typeText(type));
}

} // namespace

BoxStore::BoxStore(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->dropTimer = new QTimer(this);
    d->dropTimer->setSingleShot(true);
    connect(d->dropTimer, &QTimer::timeout, this, [this] { d->dropIdle(); });
    d->dropSliceTimer = new QTimer(this);
    d->dropSliceTimer->setSingleShot(true);
    d->dropSliceTimer->setInterval(0);
    connect(d->dropSliceTimer, &QTimer::timeout, this, [this] { d->dropSlice(); });
    d->retryTimer = new QTimer(this);
    d->retryTimer->setSingleShot(true);
    // Never early: a try is due only once the interval has passed.
    d->retryTimer->setTimerType(Qt::PreciseTimer);
    connect(d->retryTimer, &QTimer::timeout, this, [this] { d->syncDirty(true, false); });
    d->healTimer = new QTimer(this);
    d->healTimer->setSingleShot(true);
    connect(d->healTimer, &QTimer::timeout, this, [this] { d->checkHealed(); });
}

BoxStore::~BoxStore()
{
    closeAll();
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

BoxStore *BoxStore::instance()
{
    if (s_instance == nullptr) {
        static BoxStore store;
        s_instance = &store;
    }
    return s_instance;
}

void BoxStore::setInstance(BoxStore *store)
{
    s_instance = store;
}

void BoxStore::init(const QString &directory)
{
    QString dir = directory;
    if (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QDir::separator()))) {
        dir.chop(1);
    }
    d->directory = dir;
    if (!dir.isEmpty()) {
        QString ignored; // an unusable directory makes the first opening fail with the reason
        d->fs().makeDirectory(dir, &ignored);
    }
}

QString BoxStore::directory() const
{
    return d->directory;
}

void BoxStore::registerAdapter(std::shared_ptr<RecordAdapter> adapter)
{
    const int typeId = adapter->typeId();
    if (typeId < 0 || typeId > BoxFormat::kMaxTypeId) {
        throw BoxError(QStringLiteral("TypeId %1 not allowed.").arg(typeId));
    }
    const int typeByte = typeId + BoxFormat::kFirstRecordByte;
    if (d->adapters.count(typeByte) != 0) {
        throw BoxError(QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(typeId));
    }
    d->exactAdapters.try_emplace(std::type_index(adapter->recordType()), adapter.get());
    d->registrationOrder.push_back(adapter);
    d->adapterByByte[std::size_t(typeByte)] = adapter.get();
    d->adapters.emplace(typeByte, std::move(adapter));
}

const RecordAdapter *BoxStore::adapterForByte(int typeByte) const
{
    return typeByte >= 0 && typeByte < 256 ? d->adapterByByte[std::size_t(typeByte)] : nullptr;
}

const RecordAdapter *BoxStore::adapterFor(const BoxObject &object) const
{
    const auto exact = d->exactAdapters.find(std::type_index(typeid(object)));
    if (exact != d->exactAdapters.end()) {
        return exact->second;
    }
    for (const auto &adapter : d->registrationOrder) {
        if (adapter->accepts(object)) {
            return adapter.get();
        }
    }
    return nullptr;
}

Box *BoxStore::openBox(const QString &name, const std::type_info *recordType)
{
    d->settle();
    const QString lower = name.toLower();
    const auto it = d->boxes.find(lower);
    if (it != d->boxes.end()) {
        if (!sameType(it->second->recordType(), recordType)) {
            throw BoxError(typeMismatch(lower, it->second->recordType()));
        }
        return it->second.get();
    }
    std::unique_ptr<Box> box = d->load(lower, recordType);
    Box *raw = box.get();
    d->boxes.emplace(lower, std::move(box));
    return raw;
}

Box *BoxStore::box(const QString &name, const std::type_info *recordType) const
{
    const QString lower = name.toLower();
    d->settleFor(lower);
    const auto it = d->boxes.find(lower);
    if (it == d->boxes.end()) {
        throw BoxError(QStringLiteral("Box not found: \"%1\". Open the box before using it.").arg(lower));
    }
    if (!sameType(it->second->recordType(), recordType)) {
        throw BoxError(typeMismatch(lower, it->second->recordType()));
    }
    return it->second.get();
}

int BoxStore::openBoxes(const std::vector<BoxRequest> &requests, std::optional<BoxError> *error, Finish finish)
{
    // The files are locked, cleaned up and read one after the other, as
    // openBox would; only the decoding runs concurrently. A box whose
    // opening would create or restore files waits until every box before it
    // has been decoded and registered, so that a failing box leaves the
    // files after it exactly as a one-by-one opening would.
    d->settle();
    d->backgroundFailure.reset(); // an earlier call's, never asked for
    std::vector<Private::Loading> pending;
    std::vector<int> positions;
    std::vector<QString> names;
    const auto fail = [&](const BoxError &e, int position) {
        if (error != nullptr) {
            *error = e;
        }
        return position;
    };
    const auto flush = [&](bool last) -> int {
        // The large boxes of the last group may go on decoding after the
        // call, each on a thread of its own; the others are decoded now.
        std::vector<Private::Loading> now;
        std::vector<int> nowPositions;
        std::vector<QString> nowNames;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            if (last && finish == Finish::Later
                && pending[k].box->d->file->writeOffset() >= Private::kThreadBytes) {
                std::unique_ptr<Private::Background> later;
                try {
                    // Its place first: once its thread runs, keeping it cannot fail.
                    d->background.reserve(d->background.size() + 1);
                    later = std::make_unique<Private::Background>();
                } catch (const std::exception &) {
                    // No memory to keep it: decoded now.
                }
                if (later) {
                    later->loading = std::move(pending[k]);
                    later->name = names[k];
                    later->position = positions[k];
                    Private::Background *raw = later.get();
                    if (later->thread.start([priv = d.get(), raw] { priv->decode(raw->loading); })) {
                        d->background.push_back(std::move(later));
                        continue;
                    }
                    pending[k] = std::move(later->loading); // no thread: decoded now
                }
            }
            now.push_back(std::move(pending[k]));
            nowPositions.push_back(positions[k]);
            nowNames.push_back(names[k]);
        }
        pending.clear();
        positions.clear();
        names.clear();
        d->decodeAll(now);
        for (std::size_t k = 0; k < now.size(); ++k) {
            const int position = nowPositions[k];
            const auto closeRest = [&now, k] {
                for (std::size_t later = k + 1; later < now.size(); ++later) {
                    now[later].box->d->close();
                }
            };
            if (now[k].failure || now[k].bad >= 0) {
                // Failing or repairing: every box before it is settled
                // first, as a one-by-one opening would have.
                d->settle(position);
                if (d->backgroundFailure) {
                    now[k].box->d->close();
                    closeRest();
                    const auto [failed, e] = *d->backgroundFailure;
                    d->backgroundFailure.reset();
                    return fail(e, failed);
                }
            }
            try {
                std::unique_ptr<Box> box = d->finish(now[k]);
                d->boxes.emplace(nowNames[k], std::move(box));
                if (!d->background.empty() && d->background.front()->position < position) {
                    d->openedBehind.emplace_back(position, nowNames[k]);
                }
            } catch (const BoxError &e) {
                closeRest();
                d->dropBackground(); // all after it: those before were settled
                d->openedBehind.clear();
                return fail(e, position);
            }
        }
        return -1;
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const QString lower = requests[i].name.toLower();
        const bool waiting = std::find(names.begin(), names.end(), lower) != names.end();
        if (!pending.empty()
            && (waiting || d->boxes.count(lower) != 0 || BoxFile::opensWithChanges(d->fs(), d->directory, lower))) {
            if (const int failed = flush(false); failed >= 0) {
                return failed;
            }
        }
        try {
            if (d->boxes.count(lower) != 0) {
                d->checkType(lower, requests[i].recordType);
                continue;
            }
            pending.push_back(d->openFile(lower, requests[i].recordType));
            positions.push_back(int(i));
            names.push_back(lower);
        } catch (const BoxError &e) {
            if (const int failed = flush(false); failed >= 0) {
                return failed;
            }
            return fail(e, int(i));
        }
    }
    return flush(true);
}

int BoxStore::finishOpening(std::optional<BoxError> *error)
{
    d->settle();
    if (!d->backgroundFailure) {
        return -1;
    }
    const auto [failed, e] = *d->backgroundFailure;
    d->backgroundFailure.reset();
    if (error != nullptr) {
        *error = e;
    }
    return failed;
}

bool BoxStore::isOpen(const QString &name) const
{
    const QString lower = name.toLower();
    d->settleFor(lower);
    return d->boxes.count(lower) != 0;
}

void BoxStore::closeAll()
{
    d->dropBackground();
    d->openedBehind.clear();
    d->backgroundFailure.reset();
    d->dropPass.reset();
    d->dropSliceTimer->stop();
    d->syncDirty(false, true);
    d->retryTimer->stop();
    d->healTimer->stop();
    d->failing = false;
    for (auto &[name, box] : d->boxes) {
        box->d->close();
        d->closedBoxes.push_back(std::move(box));
    }
    d->boxes.clear();
    d->dirty.clear();
}

namespace {

// The allocator keeps what was freed for later allocations; records dropped
// by the thousand are given back to the system, or the program would hold
// as much as when they were built.
void giveBackFreedMemory(std::size_t dropped)
{
#if defined(__GLIBC__)
    if (dropped >= 1024) {
        malloc_trim(0);
    }
#else
    Q_UNUSED(dropped)
#endif
}

} // namespace

std::size_t BoxStore::dropBuiltRecords()
{
    std::size_t dropped = 0;
    for (auto &[name, box] : d->boxes) {
        dropped += box->dropBuilt();
    }
    giveBackFreedMemory(dropped);
    return dropped;
}

void BoxStore::Private::dropIdle()
{
    if (dropPass) {
        dropPass->again = true;
        return;
    }
    DropPass pass;
    for (const auto &[name, box] : boxes) {
        if (box->length() >= kDropFrom) {
            pass.boxes.push_back(name);
        }
    }
    dropPass = std::move(pass);
    dropSlice();
}

void BoxStore::Private::dropSlice()
{
    if (!dropPass) {
        return;
    }
    DropPass &pass = *dropPass;
    QElapsedTimer slice;
    slice.start();
    while (pass.box < pass.boxes.size()) {
        const auto it = boxes.find(pass.boxes[pass.box]);
        if (it == boxes.end()) {
            ++pass.box;
            pass.next = 0;
            continue;
        }
        Box *box = it->second.get();
        std::size_t kept = 0;
        pass.dropped += box->dropBuilt(&pass.next, kDropChunk, &kept);
        pass.held = pass.held || kept > 0;
        if (pass.next >= std::size_t(box->length())) {
            ++pass.box;
            pass.next = 0;
        }
        if (slice.elapsed() >= dropSliceMs) {
            break;
        }
    }
    if (pass.box < pass.boxes.size()) {
        dropSliceTimer->start();
        return;
    }
    endDropPass();
}

void BoxStore::Private::endDropPass()
{
    const DropPass pass = *dropPass;
    dropPass.reset();
    // No malloc_trim here: over a heap a year of records was built in, it
    // alone keeps the thread for longer than a frame (over 140 ms of CPU
    // measured after the screens of a year), and what was freed is reused
    // by the next builds anyway. dropBuiltRecords() still gives it back.
    if (dropTimer->isActive()) {
        return; // reads built more since: a look is due anyway
    }
    if (pass.held) {
        dropTimer->start(std::min(dropTimer->interval() * 2, kDropLongestDelayMs)); // a screen shows them still
    } else if (pass.again) {
        dropTimer->start(kDropDelayMs);
    }
}

void BoxStore::setDropSliceMs(int ms)
{
    d->dropSliceMs = std::max(0, ms);
}

bool BoxStore::syncNow(QString *error)
{
    return d->syncDirty(true, true, error);
}

bool BoxStore::writesFailing() const
{
    return d->failing;
}

void BoxStore::setSyncRetryMs(int ms)
{
    d->syncRetryMs = std::max(0, ms);
    if (d->retryTimer->isActive()) {
        d->scheduleRetry();
    }
    if (d->healTimer->isActive()) {
        d->healTimer->start(Private::kQuietRetries * d->syncRetryMs);
    }
}

int BoxStore::syncRetryMs() const
{
    return d->syncRetryMs;
}

void BoxStore::setFileSystem(BoxFileSystem *fileSystem)
{
    d->fileSystem = fileSystem;
}

BoxFileSystem *BoxStore::fileSystem() const
{
    return &d->fs();
}

// --- BoxStore::Private ---

BoxFileSystem &BoxStore::Private::fs() const
{
    return fileSystem != nullptr ? *fileSystem : *BoxFileSystem::standard();
}

void BoxStore::Private::markDirty(Box *box)
{
    if (std::find(dirty.begin(), dirty.end(), box) == dirty.end()) {
        dirty.push_back(box);
    }
    if (!syncPosted) {
        syncPosted = true;
        // Runs once the current event-loop turn is done: every box written
        // during it is synced once, before the user sees the next screen.
        QMetaObject::invokeMethod(
            q, [this]() { syncDirty(true, false); }, Qt::QueuedConnection);
    }
}

bool BoxStore::Private::syncDirty(bool reportFailures, bool asked, QString *error)
{
    syncPosted = false;
    bool synced = true;
    std::vector<Box *> boxesToSync;
    boxesToSync.swap(dirty);
    for (Box *box : boxesToSync) {
        if (!box->d->open || !box->d->file) {
            continue;
        }
        QString message;
        bool held = false;
        BoxFile *file = box->d->file.get();
        const bool retried = file->syncFailed();
        if (file->sync(&message, asked ? 0 : syncRetryMs, &held)) {
            // The disk took what this sync covered: a heal (here, or by a
            // compaction since), or new bytes.
            if (retried || box->d->failedSyncAt >= 0 || file->writeOffset() > box->d->syncedEnd) {
                noteLanded();
            }
            box->d->syncedEnd = file->writeOffset();
            box->d->failedSyncAt = -1;
        } else {
            if (!held) {
                noteFailure();
            }
            // Still to sync: the next sync tries it again rather than
            // taking its unsynced writes for synced ones.
            if (std::find(dirty.begin(), dirty.end(), box) == dirty.end()) {
                dirty.push_back(box);
            }
            if (synced && error) {
                *error = message;
            }
            synced = false;
            // Told once per failure: a retry of the same writes that fails
            // again is not news, a new write that fails is. A sync that did
            // not try says nothing: its error is an old one, which the disk
            // may have healed of since.
            const qint64 at = box->d->file->writeOffset();
            const bool told = held || box->d->failedSyncAt == at;
            if (!held) {
                box->d->failedSyncAt = at;
            }
            if (reportFailures && !told) {
                emit q->writeFailed(box->name(), QString(), message);
            }
        }
    }
    scheduleRetry();
    return synced;
}

void BoxStore::Private::noteFailure()
{
    failing = true;
    healTimer->stop();
}

void BoxStore::Private::noteLanded()
{
    if (failing && !healTimer->isActive()) {
        healTimer->start(kQuietRetries * syncRetryMs);
    }
}

void BoxStore::Private::checkHealed()
{
    if (!failing) {
        return;
    }
    for (const auto &[name, box] : boxes) {
        if (box->d->open && box->d->file && box->d->file->syncFailed()) {
            return; // its good retry lands again and starts the quiet anew
        }
    }
    failing = false;
    emit q->writesSaved();
}

void BoxStore::Private::scheduleRetry()
{
    qint64 wait = -1;
    for (const Box *box : dirty) {
        if (box->d->open && box->d->file && box->d->file->syncFailed()) {
            const qint64 due = box->d->file->msUntilRetry(syncRetryMs);
            wait = wait < 0 ? due : std::min(wait, due);
        }
    }
    if (wait < 0) {
        retryTimer->stop();
        return;
    }
    retryTimer->start(int(std::min<qint64>(wait, syncRetryMs)));
}

std::unique_ptr<Box> BoxStore::Private::load(const QString &name, const std::type_info *recordType)
{
    Loading loading = openFile(name, recordType);
    decode(loading);
    return finish(loading);
}

BoxStore::Private::Loading BoxStore::Private::openFile(const QString &name, const std::type_info *recordType)
{
    if (directory.isEmpty()) {
        throw BoxError(QStringLiteral("You need to initialize the box store or provide a path to store the box \"%1\".")
                           .arg(name));
    }
    QString error;
    if (!fs().makeDirectory(directory, &error)) {
        throw BoxError(error);
    }
    std::unique_ptr<BoxFile> file = BoxFile::open(fs(), directory, name, &error);
    if (!file) {
        throw BoxError(error);
    }

    auto priv = std::make_unique<Box::Private>();
    priv->store = q;
    priv->name = name;
    priv->recordType = recordType;
    if (recordType != nullptr) {
        if (const auto it = exactAdapters.find(std::type_index(*recordType));
            it != exactAdapters.end() && it->second->hasLookup()) {
            priv->lookupAdapter = it->second;
        }
    }
    priv->file = std::move(file);
    Loading loading;
    loading.box.reset(new Box(std::move(priv)));
    return loading;
}

void BoxStore::Private::decode(Loading &loading) const noexcept
{
    Box::Private *bd = loading.box->d.get();
    try {
        // Sized once: growing the index by doubling moved every value read
        // so far, several times over for a year of sales. As many entries as
        // the file could hold frames: a large index is mapped on its own
        // (LargeAllocator), so what is reserved beyond the entries costs
        // address space, not memory, and no pass over the file is needed.
        const qint64 size = bd->file->writeOffset();
        bd->index.reserve(std::size_t(size / BoxFormat::kMinFrameLength));
        BoxFile *file = bd->file.get();
        const Box::Private::Read read = [file](qint64 offset, char *data, qint64 n) {
            qint64 got = 0;
            QString error;
            if (!file->read(offset, data, n, &got, &error)) {
                throw BoxError(error);
            }
            return got;
        };
        // A large file is checked on several threads: the largest box
        // would otherwise hold the first window back on its own.
        const int threads
            = int(std::clamp<qint64>(size / kBytesPerThread, 1, std::max(1U, WorkerThreads::cores() / 2)));
        if (threads < 2 || !bd->loadInParallel(size, read, threads, &loading.bad)) {
            loading.bad = FrameReader::scanFile(*q, size, read,
                                                [bd](FrameReader::Frame &&frame) { bd->loadFrame(std::move(frame)); });
        }
        bd->endLoad();
    } catch (const BoxError &) {
        loading.failure = std::current_exception();
    } catch (const std::exception &e) {
        try {
            throw BoxError(QString::fromUtf8(e.what()));
        } catch (const BoxError &) {
            loading.failure = std::current_exception();
        }
    }
}

std::unique_ptr<Box> BoxStore::Private::finish(Loading &loading)
{
    Box::Private *bd = loading.box->d.get();
    if (loading.failure) {
        bd->close();
        std::rethrow_exception(loading.failure);
    }
    QString error;
    bool backupFailed = false;
    if (loading.bad >= 0) {
        // The repair keeps a copy of the whole file as it was.
        loading.contents = bd->file->readAll(&error);
        if (!loading.contents) {
            bd->close();
            throw BoxError(error);
        }
    }
    if (loading.bad >= 0 && !bd->file->repair(loading.bad, loading.contents->bytes(), &error, &backupFailed)) {
        bd->close();
        if (backupFailed) {
            throw BoxError(QStringLiteral("Disk full: the box \"%1\" is damaged and the copy kept before repairing it "
                                          "could not be written (%2). The box file was not changed.")
                               .arg(bd->name, error),
                           BoxError::Kind::DiskFull);
        }
        throw BoxError(error);
    }
    loading.contents.reset();
    return std::move(loading.box);
}

void BoxStore::Private::settle(int below)
{
    while (!background.empty() && (below < 0 || background.front()->position < below)) {
        const std::unique_ptr<Background> next = std::move(background.front());
        background.erase(background.begin());
        next->thread.join();
        try {
            std::unique_ptr<Box> box = finish(next->loading);
            boxes.emplace(next->name, std::move(box));
        } catch (const BoxError &e) {
            backgroundFailure.emplace(next->position, e);
            dropBackground();
            for (const auto &[position, name] : openedBehind) {
                if (position > next->position) {
                    closeOpen(name);
                }
            }
            openedBehind.clear();
            return;
        }
    }
    if (background.empty()) {
        openedBehind.clear();
    }
}

void BoxStore::Private::settleFor(const QString &lower)
{
    for (const std::unique_ptr<Background> &b : background) {
        if (b->name == lower) {
            settle(b->position + 1);
            return;
        }
    }
}

void BoxStore::Private::dropBackground()
{
    for (const std::unique_ptr<Background> &b : background) {
        b->thread.join();
        b->loading.box->d->close();
    }
    background.clear();
}

void BoxStore::Private::closeOpen(const QString &lower)
{
    const auto it = boxes.find(lower);
    if (it == boxes.end()) {
        return;
    }
    Box *box = it->second.get();
    dirty.erase(std::remove(dirty.begin(), dirty.end(), box), dirty.end());
    box->d->close();
    closedBoxes.push_back(std::move(it->second));
    boxes.erase(it);
}

void BoxStore::Private::decodeAll(std::vector<Loading> &loadings) const
{
    std::vector<Loading *> order;
    order.reserve(loadings.size());
    for (Loading &loading : loadings) {
        order.push_back(&loading);
    }
    const auto size = [](const Loading *l) { return l->box->d->file->writeOffset(); };
    std::stable_sort(order.begin(), order.end(), [&size](const Loading *a, const Loading *b) {
        return size(a) > size(b);
    });
    const auto large =
        std::count_if(order.begin(), order.end(), [&size](const Loading *l) { return size(l) >= kThreadBytes; });
    const std::size_t workers = std::min<std::size_t>(std::size_t(large), WorkerThreads::cores());
    std::atomic<std::size_t> next{0};
    const auto work = [this, &order, &next]() {
        for (std::size_t k = next++; k < order.size(); k = next++) {
            decode(*order[k]);
        }
    };
    WorkerThreads threads;
    for (std::size_t w = 1; w < workers; ++w) {
        if (!threads.start(work)) {
            break; // no thread to be had: the ones started and this one do it all
        }
    }
    work();
}

void BoxStore::Private::checkType(const QString &lower, const std::type_info *recordType) const
{
    const auto it = boxes.find(lower);
    if (it != boxes.end() && !sameType(it->second->recordType(), recordType)) {
        throw BoxError(typeMismatch(lower, it->second->recordType()));
    }
}
