#include "store/box.h"

#include "store/box_p.h"
#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/boxstore.h"
#include "store/boxstore_p.h"
#include "store/bytes.h"
#include "store/framewriter.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>

namespace {

QString closedMessage()
{
    return QStringLiteral("Box has already been closed.");
}

BoxObject *recordOf(const BoxValue &value)
{
    if (const auto *record = std::get_if<BoxValue::Record>(&value.data())) {
        return record->get();
    }
    return nullptr;
}

} // namespace

Box::Box(std::unique_ptr<Private> d)
    : d(std::move(d))
{
    this->d->q = this;
}

Box::~Box()
{
    // Records may outlive the store; they must not point at a dead box.
    for (auto &[key, entry] : d->index) {
        if (BoxObject *object = recordOf(entry.value); object != nullptr && object->m_box == this) {
            link(*object, nullptr, std::nullopt);
        }
    }
}

void Box::link(BoxObject &object, Box *box, const std::optional<BoxKey> &key)
{
    object.m_box = box;
    object.m_key = box != nullptr ? key : std::nullopt;
}

QString Box::name() const
{
    return d->name;
}

const std::type_info *Box::recordType() const
{
    return d->recordType;
}

bool Box::isOpen() const
{
    return d->open;
}

qint64 Box::add(const BoxValue &value, QString *error)
{
    if (!d->open) {
        d->fail(QString(), closedMessage(), error);
        return -1;
    }
    if (d->keyCounter >= qint64(std::numeric_limits<std::uint32_t>::max())) {
        d->fail(QString(), QStringLiteral("Cannot add to box \"%1\": no integer key is left.").arg(d->name), error);
        return -1;
    }
    const qint64 key = d->keyCounter + 1;
    d->checkFrame({BoxKey(std::uint32_t(key)), &value}); // a refused object leaves the box as it was
    // The counter keeps the key even when the write fails: the next add
    // gives the following one.
    ++d->keyCounter;
    if (!put(BoxKey(std::uint32_t(key)), value, error)) {
        return -1;
    }
    return key;
}

bool Box::put(const BoxKey &key, const BoxValue &value, QString *error)
{
    return d->writeBatch({{key, &value}}, error);
}

bool Box::save(const std::shared_ptr<BoxObject> &record, QString *error)
{
    if (!record || record->m_box != this || !record->m_key) {
        throw BoxError(QStringLiteral("The record is not in the box \"%1\"; add it before saving it.").arg(d->name));
    }
    const BoxKey key = *record->m_key;
    return put(key, BoxValue(record), error);
}

bool Box::remove(const BoxKey &key, QString *error)
{
    return d->writeBatch({{key, nullptr}}, error);
}

int Box::clear(QString *error)
{
    if (!d->open) {
        d->fail(QString(), closedMessage(), error);
        return -1;
    }
    std::map<BoxKey, Private::Entry> removed;
    removed.swap(d->index);
    const qint64 oldCounter = d->keyCounter;
    const int oldReplaced = d->replaced;
    d->keyCounter = -1;
    d->replaced = 0;
    for (auto &[key, entry] : removed) {
        if (BoxObject *object = recordOf(entry.value); object != nullptr && object->m_box == this) {
            link(*object, nullptr, std::nullopt);
        }
    }
    QString message;
    if (!d->file->clear(&message)) {
        // The file still holds every frame; so must the index, or the next
        // opening would bring back what the user saw vanish.
        d->index.swap(removed);
        d->keyCounter = oldCounter;
        d->replaced = oldReplaced;
        for (auto &[key, entry] : d->index) {
            if (BoxObject *object = recordOf(entry.value)) {
                link(*object, this, key);
            }
        }
        d->fail(QString(), message, error);
        return -1;
    }
    d->markDirty();
    return int(removed.size());
}

std::vector<BoxValue> Box::values() const
{
    std::vector<BoxValue> out;
    out.reserve(d->index.size());
    for (const auto &[key, entry] : d->index) {
        out.push_back(entry.value);
    }
    return out;
}

std::vector<std::pair<BoxKey, BoxValue>> Box::toMap() const
{
    std::vector<std::pair<BoxKey, BoxValue>> out;
    out.reserve(d->index.size());
    for (const auto &[key, entry] : d->index) {
        out.emplace_back(key, entry.value);
    }
    return out;
}

BoxValue Box::firstValue() const
{
    if (d->index.empty()) {
        throw BoxError(QStringLiteral("The box \"%1\" is empty.").arg(d->name));
    }
    return d->index.begin()->second.value;
}

BoxValue Box::lastValue() const
{
    if (d->index.empty()) {
        throw BoxError(QStringLiteral("The box \"%1\" is empty.").arg(d->name));
    }
    return d->index.rbegin()->second.value;
}

BoxValue Box::get(const BoxKey &key) const
{
    const auto it = d->index.find(key);
    return it == d->index.end() ? BoxValue() : it->second.value;
}

bool Box::containsKey(const BoxKey &key) const
{
    return d->index.find(key) != d->index.end();
}

int Box::length() const
{
    return int(d->index.size());
}

qint64 Box::keyCounter() const
{
    return d->keyCounter;
}

int Box::replacedCount() const
{
    return d->replaced;
}

std::vector<const BoxValue *> Box::valueRefs() const
{
    std::vector<const BoxValue *> out;
    out.reserve(d->index.size());
    for (const auto &[key, entry] : d->index) {
        out.push_back(&entry.value);
    }
    return out;
}

// --- Box::Private ---

void Box::Private::checkFrame(const FrameInput &frame) const
{
    if (const auto *text = std::get_if<QString>(&frame.key); text != nullptr
        && text->toUtf8().size() > BoxFormat::kMaxTextKeyBytes) {
        throw BoxError(QStringLiteral("Text keys are at most 255 bytes of UTF-8."));
    }
    if (frame.value == nullptr) {
        return;
    }
    BoxObject *object = recordOf(*frame.value);
    if (recordType != nullptr) {
        const RecordAdapter *adapter = object != nullptr ? store->adapterFor(*object) : nullptr;
        const bool ok = object != nullptr
            && (typeid(*object) == *recordType || (adapter != nullptr && adapter->recordType() == *recordType));
        if (!ok) {
            const QString given = object != nullptr ? BoxCodec::typeName(typeid(*object))
                                                    : QStringLiteral("a value that is not a record");
            throw BoxError(QStringLiteral("The box \"%1\" holds %2 records; it cannot store %3.")
                               .arg(name, BoxCodec::typeName(*recordType), given));
        }
    }
    if (object == nullptr || object->m_box == nullptr) {
        return;
    }
    if (object->m_box != q) {
        throw BoxError(QStringLiteral("The same instance of a box-store object cannot be stored in two different "
                                      "boxes (it is in \"%1\", not \"%2\").")
                           .arg(object->m_box->name(), name));
    }
    if (object->m_key && *object->m_key != frame.key) {
        throw BoxError(QStringLiteral("The same instance of a box-store object cannot be stored with two different "
                                      "keys (\"%1\" and \"%2\").")
                           .arg(BoxCodec::keyText(*object->m_key), BoxCodec::keyText(frame.key)));
    }
}

Box::Private::Change Box::Private::applyFrame(const BoxKey &key, std::optional<BoxValue> value, qint64 offset,
                                              std::uint32_t length)
{
    Change change{key, std::nullopt, false};
    if (!value) {
        const auto it = index.find(key);
        if (it == index.end()) {
            return change;
        }
        change.replaced = std::move(it->second);
        change.changed = true;
        index.erase(it);
    } else {
        if (const auto *i = std::get_if<std::uint32_t>(&key); i != nullptr && qint64(*i) > keyCounter) {
            keyCounter = *i;
        }
        BoxObject *object = recordOf(*value);
        if (object != nullptr) {
            Box::link(*object, q, key);
        }
        change.changed = true;
        Entry entry{std::move(*value), offset, length};
        // Frames mostly come in ascending key order (every add): append in O(1).
        if (index.empty() || index.rbegin()->first < key) {
            index.emplace_hint(index.end(), key, std::move(entry));
        } else {
            auto [it, inserted] = index.try_emplace(key);
            if (!inserted) {
                change.replaced = std::move(it->second);
            }
            it->second = std::move(entry);
        }
    }
    if (change.replaced) {
        ++replaced;
        BoxObject *old = recordOf(change.replaced->value);
        const auto now = index.find(key);
        BoxObject *current = now != index.end() ? recordOf(now->second.value) : nullptr;
        if (old != nullptr && old != current && old->m_box == q) {
            Box::link(*old, nullptr, std::nullopt);
        }
    }
    return change;
}

void Box::Private::undo(Change &change)
{
    if (!change.changed) {
        return;
    }
    const auto it = index.find(change.key);
    BoxObject *current = it != index.end() ? recordOf(it->second.value) : nullptr;
    BoxObject *old = change.replaced ? recordOf(change.replaced->value) : nullptr;
    if (current != nullptr && current != old && current->m_box == q) {
        Box::link(*current, nullptr, std::nullopt);
    }
    if (change.replaced) {
        index.insert_or_assign(change.key, std::move(*change.replaced));
        if (old != nullptr) {
            Box::link(*old, q, change.key);
        }
    } else if (it != index.end()) {
        index.erase(it);
    }
}

bool Box::Private::fail(const QString &keyText, const QString &message, QString *error) const
{
    if (error != nullptr) {
        *error = message;
    } else {
        // Queued: the alert that shows it must not run inside the write.
        QMetaObject::invokeMethod(
            store, [s = store, n = name, keyText, message]() { emit s->writeFailed(n, keyText, message); },
            Qt::QueuedConnection);
    }
    return false;
}

bool Box::Private::writeBatch(const std::vector<FrameInput> &frames, QString *error)
{
    const auto keyText = [&frames]() {
        return frames.size() == 1 ? BoxCodec::keyText(frames.front().key) : QString();
    };
    if (!open) {
        return fail(keyText(), closedMessage(), error);
    }
    for (const FrameInput &frame : frames) {
        checkFrame(frame);
    }

    // Encode before touching the index: a value that cannot be written
    // leaves everything as it was.
    ByteWriter writer(*store);
    std::vector<std::uint32_t> lengths;
    lengths.reserve(frames.size());
    try {
        for (const FrameInput &frame : frames) {
            lengths.push_back(FrameWriter::append(writer, frame.key, frame.value));
        }
    } catch (const std::exception &e) {
        const auto *boxError = dynamic_cast<const BoxError *>(&e);
        return fail(keyText(), boxError != nullptr ? boxError->message() : QString::fromUtf8(e.what()), error);
    }

    const int replacedBefore = replaced;
    std::vector<Change> changes;
    changes.reserve(frames.size());
    bool changedAny = false;
    for (const FrameInput &frame : frames) {
        changes.push_back(applyFrame(frame.key, frame.value ? std::optional<BoxValue>(*frame.value) : std::nullopt,
                                     -1, 0));
        changedAny = changedAny || changes.back().changed;
    }
    if (!changedAny) {
        return true; // a deletion of an absent key
    }

    QString message;
    if (!file->append(writer.bytes(), &message)) {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            undo(*it);
        }
        replaced = replacedBefore;
        store->d->markDirty(q);
        return fail(keyText(), message, error);
    }
    qint64 offset = file->writeOffset() - writer.bytes().size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].value != nullptr) {
            auto it = index.find(frames[i].key);
            it->second.offset = offset;
            it->second.length = lengths[i];
        }
        offset += lengths[i];
    }
    store->d->markDirty(q);
    maybeCompact(frames.front().key);
    return true;
}

void Box::Private::maybeCompact(const BoxKey &trigger)
{
    const auto entries = double(index.size());
    const bool due = replaced > BoxFormat::kCompactMinReplaced
        && (entries == 0 || double(replaced) / entries > BoxFormat::kCompactRatio);
    if (!due) {
        return;
    }
    std::vector<Entry *> live;
    live.reserve(index.size());
    for (auto &[key, entry] : index) {
        if (entry.offset >= 0) {
            live.push_back(&entry);
        }
    }
    std::sort(live.begin(), live.end(), [](const Entry *a, const Entry *b) { return a->offset < b->offset; });
    std::vector<BoxFile::FrameSpan> spans;
    spans.reserve(live.size());
    for (const Entry *entry : live) {
        spans.push_back({entry->offset, entry->length});
    }
    QString message;
    if (!file->compact(spans, &message)) {
        // The put that triggered it succeeded; the next write tries again.
        fail(BoxCodec::keyText(trigger), message, nullptr);
        return;
    }
    qint64 offset = 0;
    for (Entry *entry : live) {
        entry->offset = offset;
        offset += entry->length;
    }
    replaced = 0;
    if (!message.isEmpty()) {
        fail(BoxCodec::keyText(trigger), message, nullptr);
    }
}

void Box::Private::close()
{
    if (!open) {
        return;
    }
    open = false;
    if (file) {
        file->close();
    }
}

void Box::Private::markDirty()
{
    store->d->markDirty(q);
}
