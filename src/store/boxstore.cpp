#include "store/boxstore.h"

#include "store/box_p.h"
#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxfile.h"
#include "store/boxfilesystem.h"
#include "store/boxformat.h"
#include "store/boxstore_p.h"
#include "store/framereader.h"

#include <QDir>
#include <QMetaObject>

#include <algorithm>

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
    d->adapters.emplace(typeByte, std::move(adapter));
}

const RecordAdapter *BoxStore::adapterForByte(int typeByte) const
{
    const auto it = d->adapters.find(typeByte);
    return it == d->adapters.end() ? nullptr : it->second.get();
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
    const auto it = d->boxes.find(lower);
    if (it == d->boxes.end()) {
        throw BoxError(QStringLiteral("Box not found: \"%1\". Open the box before using it.").arg(lower));
    }
    if (!sameType(it->second->recordType(), recordType)) {
        throw BoxError(typeMismatch(lower, it->second->recordType()));
    }
    return it->second.get();
}

bool BoxStore::isOpen(const QString &name) const
{
    return d->boxes.count(name.toLower()) != 0;
}

void BoxStore::closeAll()
{
    d->syncDirty(false);
    for (auto &[name, box] : d->boxes) {
        box->d->close();
        d->closedBoxes.push_back(std::move(box));
    }
    d->boxes.clear();
    d->dirty.clear();
}

void BoxStore::syncNow()
{
    d->syncDirty(true);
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
            q, [this]() { syncDirty(true); }, Qt::QueuedConnection);
    }
}

void BoxStore::Private::syncDirty(bool reportFailures)
{
    syncPosted = false;
    std::vector<Box *> boxesToSync;
    boxesToSync.swap(dirty);
    for (Box *box : boxesToSync) {
        if (!box->d->open || !box->d->file) {
            continue;
        }
        QString message;
        if (!box->d->file->sync(&message) && reportFailures) {
            emit q->writeFailed(box->name(), QString(), message);
        }
    }
}

std::unique_ptr<Box> BoxStore::Private::load(const QString &name, const std::type_info *recordType)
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
    priv->file = std::move(file);
    std::unique_ptr<Box> box(new Box(std::move(priv)));
    Box::Private *bd = box->d.get();

    const auto contents = bd->file->readAll(&error);
    if (!contents) {
        bd->close();
        throw BoxError(error);
    }
    const QByteArrayView bytes = contents->bytes();
    qint64 bad = -1;
    try {
        bad = FrameReader::scan(*q, bytes, [bd](FrameReader::Frame &&frame) { bd->loadFrame(std::move(frame)); });
        bd->endLoad();
    } catch (const BoxError &) {
        bd->close();
        throw;
    } catch (const std::exception &e) {
        bd->close();
        throw BoxError(QString::fromUtf8(e.what()));
    }
    bool backupFailed = false;
    if (bad >= 0 && !bd->file->repair(bad, bytes, &error, &backupFailed)) {
        bd->close();
        if (backupFailed) {
            throw BoxError(QStringLiteral("Disk full: the box \"%1\" is damaged and the copy kept before repairing it "
                                          "could not be written (%2). The box file was not changed.")
                               .arg(name, error),
                           BoxError::Kind::DiskFull);
        }
        throw BoxError(error);
    }
    return box;
}
