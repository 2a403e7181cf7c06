/*
 * Keeps a box's records in a key-ordered BoxIndex backed by an append-only file of frames. Every
 * write goes through writeBatch: it checks the frames, encodes them, applies them to the index,
 * appends them to the file, undoes them if the append fails, and may then compact the file. Reads
 * build records lazily: an unbuilt entry is decoded from its frame, read through a window of file
 * bytes, and dropBuilt can later return unchanged records to the unbuilt state. Opening fills the
 * index either frame by frame (loadFrame, then endLoad) or in parallel ranges. Records know their
 * box and key through link, which every path keeps in step with the index.
 */
#include "store/box.h"

#include "store/box_p.h"
#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/boxstore.h"
#include "store/boxstore_p.h"
#include "store/bytes.h"
#include "store/framereader.h"
#include "store/framewriter.h"
#include "store/textpool.h"
#include "store/workerthreads.h"

#include <QMetaObject>
#include <QtEndian>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Shared by add, clear and writeBatch when the box is closed.
QString closedMessage()
{
    return QStringLiteral("Box has already been closed.");
}

// Gives the record a value holds, or null when the value holds anything other than a record.
BoxObject *recordOf(const BoxValue &value)
{
    if (const auto *record = std::get_if<BoxValue::Record>(&value.data())) {
        return record->get();
    }
    return nullptr;
}

} // namespace

// Caches pointers into `d` so that inline readers declared in the header can reach the index
// without going through Private. They stay valid as long as `d` does.
Box::Box(std::unique_ptr<Private> d)
    : d(std::move(d))
{
    this->d->q = this;
    m_values = &this->d->index.values();
    m_allBuilt = &this->d->allBuilt;
    m_index = &this->d->index;
}

// Only records linked to this box are detached; holders of shared_ptrs keep the records
// themselves.
Box::~Box()
{
    // Records may outlive the store; they must not point at a dead box.
    for (const BoxValue &value : d->index.values()) {
        if (BoxObject *object = recordOf(value); object != nullptr && object->m_box == this) {
            link(*object, nullptr, std::nullopt);
        }
    }
}

// Detaching also drops the key, so a record never carries a key without a box.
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

// The key is the counter plus one. A counter of 41 gives key 42, and a box just cleared (counter
// -1) gives key 0. checkFrame throws before the counter moves. Returns the key, or -1 with the
// error reported through fail.
qint64 Box::add(const BoxValue &value, QString *error)
{
    if (!d->open) {
        d->fail(QString(), closedMessage(), error);
        return -1;
    }
    // Keys must fit in 32 bits; once the counter reaches the largest one, every add fails.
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

// A put is a batch of one frame; remove uses the same path with a null value.
bool Box::put(const BoxKey &key, const BoxValue &value, QString *error)
{
    return d->writeBatch({{key, &value}}, error);
}

// Throws instead of returning false: saving a record that was never added, or that belongs to
// another box, is a caller error, not a disk error.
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

// Returns how many entries were removed, or -1. The old index is swapped out first so it can be
// restored whole if the file cannot be cleared.
int Box::clear(QString *error)
{
    if (!d->open) {
        d->fail(QString(), closedMessage(), error);
        return -1;
    }
    BoxIndex removed;
    removed.swap(d->index);
    const qint64 oldCounter = d->keyCounter;
    const int oldReplaced = d->replaced;
    // With the counter at -1, the next add after a clear gives key 0.
    d->keyCounter = -1;
    d->replaced = 0;
    for (const BoxValue &value : removed.values()) {
        if (BoxObject *object = recordOf(value); object != nullptr && object->m_box == this) {
            link(*object, nullptr, std::nullopt);
        }
    }
    const bool allBuiltBefore = d->allBuilt;
    // An empty index has nothing left to build.
    d->allBuilt = true;
    d->dropWindow();
    d->markLookupStale();
    const qint64 syncedBefore = d->syncedEnd;
    d->syncedEnd = 0; // what is added from now on lies where the old frames were
    QString message;
    if (!d->file->clear(&message)) {
        // The file still holds every frame; so must the index, or the next
        // opening would bring back what the user saw vanish.
        d->index.swap(removed);
        d->keyCounter = oldCounter;
        d->replaced = oldReplaced;
        d->allBuilt = allBuiltBefore;
        d->syncedEnd = syncedBefore;
        // The loop above unlinked every record, so each restored one is linked again to its key.
        for (std::size_t i = 0; i < d->index.size(); ++i) {
            if (BoxObject *object = recordOf(d->index.valueAt(i))) {
                link(*object, this, d->index.keyAt(i));
            }
        }
        d->fail(QString(), message, error);
        return -1;
    }
    // Marked dirty only once the file agrees with the index.
    d->markDirty();
    return int(removed.size());
}

// buildAll runs first so the copy holds built records rather than unbuilt placeholders. The
// entries come out in index order, which is key order.
std::vector<BoxValue> Box::values() const
{
    buildAll();
    return {d->index.values().begin(), d->index.values().end()};
}

std::vector<std::pair<BoxKey, BoxValue>> Box::toMap() const
{
    buildAll();
    std::vector<std::pair<BoxKey, BoxValue>> out;
    out.reserve(d->index.size());
    for (std::size_t i = 0; i < d->index.size(); ++i) {
        out.emplace_back(d->index.keyAt(i), d->index.valueAt(i));
    }
    return out;
}

// Throws on an empty box. Position 0 is the smallest key, built on demand.
BoxValue Box::firstValue() const
{
    if (d->index.empty()) {
        throw BoxError(QStringLiteral("The box \"%1\" is empty.").arg(d->name));
    }
    return d->build(0);
}

BoxValue Box::lastValue() const
{
    if (d->index.empty()) {
        throw BoxError(QStringLiteral("The box \"%1\" is empty.").arg(d->name));
    }
    return d->build(d->index.size() - 1);
}

// Gives a default BoxValue when the key is absent.
BoxValue Box::get(const BoxKey &key) const
{
    const std::size_t pos = d->index.find(key);
    return pos == d->index.size() ? BoxValue() : d->build(pos);
}

// Builds entry `i` on demand and gives the value stored in the index.
const BoxValue &Box::valueAt(std::size_t i) const
{
    return d->build(i);
}

void Box::buildRest() const
{
    d->buildAll();
}

// Decodes a copy of the record without storing it, so the entry stays unbuilt and holds no memory
// afterwards. Only when the frame cannot be read does it fall back to build, which settles the
// entry as null and reports it once.
BoxValue Box::readAt(std::size_t i) const
{
    const BoxIndex::Span &span = d->index.spanAt(i);
    if (!span.unbuilt) {
        return d->index.valueAt(i);
    }
    // Created lazily, and shared with build's single-record reads.
    if (!d->pool) {
        d->pool = std::make_unique<TextPool>();
    }
    const QByteArrayView bytes = d->frameAt(span, Private::kWindow);
    std::optional<BoxValue> value = bytes.isNull() ? std::nullopt
                                                   : FrameReader::buildRecord(*d->store, bytes, d->index.keyAt(i),
                                                                              span.checksum, d->pool.get());
    if (!value) {
        return d->build(i); // the frame changed on disk: null, and said once
    }
    return std::move(*value);
}

// Gives the positions whose lookup word equals `word`. Word 0 marks "no word", so asking for it,
// or asking a box without a lookup adapter, gives nothing.
std::vector<std::size_t> Box::lookup(std::uint64_t word) const
{
    std::vector<std::size_t> out;
    if (word == 0 || d->lookupAdapter == nullptr) {
        return out;
    }
    d->refreshLookup();
    const BoxIndex &index = d->index;
    // lookupSorted holds positions ordered by their word, so the two bounds enclose exactly the
    // matches. For example, with words 5, 7, 7, 9 and `word` 7, the middle two positions are
    // returned.
    const auto from = std::lower_bound(
        d->lookupSorted.begin(), d->lookupSorted.end(), word,
        [&index](std::uint32_t pos, std::uint64_t w) { return index.lookupAt(pos) < w; });
    const auto to = std::upper_bound(from, d->lookupSorted.end(), word, [&index](std::uint64_t w, std::uint32_t pos) {
        return w < index.lookupAt(pos);
    });
    out.assign(from, to); // by position within one word
    for (const std::uint32_t pos : d->lookupRecent) {
        if (index.lookupAt(pos) == word) {
            out.push_back(pos); // after every sorted one: added since
        }
    }
    return out;
}

// Runs the whole index as one slice.
std::size_t Box::dropBuilt(std::size_t *kept)
{
    std::size_t next = 0;
    return dropBuilt(&next, std::numeric_limits<std::size_t>::max(), kept);
}

// Frees records that are identical to their frames, working on up to `count` entries from `*next`.
// It moves `*next` past the slice, sets `*kept` to the records it had to keep, and returns the
// number it dropped.
std::size_t Box::dropBuilt(std::size_t *next, std::size_t count, std::size_t *kept)
{
    std::size_t dropped = 0;
    std::size_t held = 0;
    BoxIndex &index = d->index;
    // A closed box cannot read frames back, so the pass ends at once with nothing dropped.
    if (!d->open || !d->file) {
        *next = index.size();
        if (kept != nullptr) {
            *kept = 0;
        }
        return 0;
    }
    const std::size_t from = std::min(*next, index.size());
    // Clamped to the index. With 10 entries, next 8 and count 5, the slice is 8 to 10.
    const std::size_t end = from + std::min(count, index.size() - from);
    ByteWriter writer(*d->store);
    for (std::size_t i = from; i < end; ++i) {
        BoxIndex::Span &span = index.spanAt(i);
        // Only records built from a frame can be returned to it.
        if (!span.fromFrame) {
            continue;
        }
        const auto *record = std::get_if<BoxValue::Record>(&index.valueAt(i).data());
        // A null entry has nothing to free; it stops counting as built from a frame.
        if (record == nullptr || !*record) {
            span.fromFrame = false;
            span.added = false;
            continue;
        }
        // Kept when anything else shares the record, or when an added record's frame runs past
        // `syncedEnd`, the end of the file noted as synced.
        if (record->use_count() != 1 || (span.added && span.offset + qint64(span.length) > d->syncedEnd)) {
            ++held;
            continue;
        }
        // The record as it would be written now must be the frame it was
        // built from, byte for byte: else it was changed in place, and the
        // change lives only here.
        writer.bytes().clear();
        RecordDigest digest;
        std::uint32_t checksum = 0;
        try {
            const BoxKey key = index.keyAt(i);
            const std::uint32_t length = FrameWriter::append(writer, key, &index.valueAt(i));
            const QByteArray &bytes = writer.bytes();
            // A different length already means different bytes, so the file is not read.
            const QByteArrayView frame = length == span.length ? d->frameAt(span, Private::kPassWindow)
                                                               : QByteArrayView();
            if (frame.isNull() || frame != QByteArrayView(bytes)) {
                span.fromFrame = false;
                span.added = false;
                continue;
            }
            // The digest the opening noted, from the same bytes.
            ByteReader reader(*d->store, bytes.constData() + BoxFormat::kLengthSize,
                              bytes.size() - BoxFormat::kLengthSize - BoxFormat::kChecksumSize);
            reader.readKey();
            const RecordAdapter *adapter = d->store->adapterForByte(reader.peekByte());
            // Only a record whose adapter builds lazily can be left unbuilt and rebuilt later.
            if (adapter == nullptr || !adapter->buildsLazily()) {
                span.fromFrame = false;
                span.added = false;
                continue;
            }
            BoxCodec::checkRecord(reader, *adapter, &digest);
            // What a build checks the frame against; an added record's
            // was never noted.
            checksum = qFromLittleEndian<quint32>(bytes.constData() + bytes.size() - BoxFormat::kChecksumSize);
        } catch (const std::exception &) {
            span.fromFrame = false;
            span.added = false;
            continue;
        }
        index.valueAt(i) = BoxValue(); // frees the record: nothing else holds it
        span.fromFrame = false;
        span.added = false;
        // The entry turns back into an unbuilt frame with its checksum and digest, so the next
        // build reads and verifies it as an opening would.
        span.unbuilt = true;
        span.checksum = checksum;
        index.setDigest(i, digest);
        ++dropped;
    }
    if (dropped > 0) {
        d->allBuilt = false;
        // Resetting the single-build count restarts build's count toward the one-pass switch.
        d->singleBuilds = 0;
        d->pool.reset();
    }
    *next = end;
    // The window reads ahead across slices, so it is released only after the last slice.
    if (end == index.size()) {
        d->dropWindow(); // read ahead for the pass; kept between its slices
    }
    if (kept != nullptr) {
        *kept = held;
    }
    return dropped;
}

bool Box::containsKey(const BoxKey &key) const
{
    return d->index.find(key) != d->index.size();
}

int Box::length() const
{
    return int(d->index.size());
}

qint64 Box::keyCounter() const
{
    return d->keyCounter;
}

// The number of replaced or removed entries since the last compaction; maybeCompact compares it
// with the entry count.
int Box::replacedCount() const
{
    return d->replaced;
}

// --- Box::Private ---

void Box::Private::checkFrame(const FrameInput &frame) const
{
    // Throws BoxError. It checks the text key length first, then, for a typed box, the record's
    // type, then that the record is not already held under another box or key. A removal (null
    // value) skips every record check.
    if (const auto *text = std::get_if<QString>(&frame.key); text != nullptr
        && text->toUtf8().size() > BoxFormat::kMaxTextKeyBytes) {
        throw BoxError(QStringLiteral("Text keys are at most 255 bytes of UTF-8."));
    }
    if (frame.value == nullptr) {
        return;
    }
    BoxObject *object = recordOf(*frame.value);
    // A typed box accepts the exact type, or any record whose adapter declares that type.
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
    // A record not yet linked to any box may go in under any key.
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

// Applies one put (a value) or one removal (nullopt) to the index and returns a Change carrying
// the entry it displaced, for undo. Removing an absent key gives `changed == false`.
Box::Private::Change Box::Private::applyFrame(const BoxKey &key, std::optional<BoxValue> value, BoxIndex::Span span)
{
    Change change{key, std::nullopt, false};
    bool found = false;
    const std::size_t pos = index.lowerBound(key, &found);
    BoxObject *current = nullptr;
    if (!value) {
        if (!found) {
            return change;
        }
        change.replaced = Entry{std::move(index.valueAt(pos)), index.spanAt(pos), index.digestAt(pos)};
        change.changed = true;
        index.erase(pos);
        markLookupStale();
    } else {
        // An explicit integer key raises the counter, so add never reuses it. Putting key 100 with
        // the counter at 41 makes the next add give 101.
        if (const auto *i = std::get_if<std::uint32_t>(&key); i != nullptr && qint64(*i) > keyCounter) {
            keyCounter = *i;
        }
        current = recordOf(*value);
        if (current != nullptr) {
            Box::link(*current, q, key);
        }
        change.changed = true;
        const std::uint64_t word = lookupWordOf(*value);
        if (found) {
            change.replaced = Entry{std::move(index.valueAt(pos)), index.spanAt(pos), index.digestAt(pos)};
            index.valueAt(pos) = std::move(*value);
            index.spanAt(pos) = span;
            // The new value is built, so no digest is kept for it. The span is the caller's, which
            // writeBatch corrects after the append.
            index.setDigest(pos, {});
            // The sorted lookup goes stale only when the word actually changes.
            if (word != index.lookupAt(pos)) {
                index.setLookup(pos, word);
                markLookupStale();
            }
        } else {
            RecordDigest digest;
            digest.lookup = word;
            index.insert(pos, key, std::move(*value), span, digest);
            // noteInserted decides whether the new position can join the recent list or whether
            // the sorted one goes stale.
            noteInserted(pos);
        }
    }
    if (change.replaced) {
        // Every replacement or removal counts toward the next compaction.
        ++replaced;
        BoxObject *old = recordOf(change.replaced->value);
        // The old record is unlinked unless the same object was put back again.
        if (old != nullptr && old != current && old->m_box == q) {
            Box::link(*old, nullptr, std::nullopt);
        }
    }
    return change;
}

// Fast path of the opening: while integer keys keep rising with values, each frame is appended in
// place. The first frame that breaks this switches to replay. The entries so far are moved into
// `loadReplay` with their records unlinked, the index is emptied, the counter is reset, and every
// later frame is queued for endLoad.
void Box::Private::loadFrame(FrameReader::Frame &&frame)
{
    if (!loadReplaying) {
        // Rising keys: the key counter is the last key taken.
        const auto *key = std::get_if<std::uint32_t>(&frame.key);
        if (key != nullptr && frame.value && qint64(*key) > keyCounter) {
            if (BoxObject *object = recordOf(*frame.value)) {
                Box::link(*object, q, frame.key);
                frame.digest.lookup = lookupWordOf(*frame.value);
            }
            // One unbuilt frame is enough to make the box not fully built.
            allBuilt = allBuilt && !frame.unbuilt;
            index.append(frame.key, std::move(*frame.value),
                         {frame.offset, frame.length, frame.unbuilt, frame.checksum}, frame.digest);
            keyCounter = *key;
            return;
        }
        // Out of order: what came so far becomes the first frames to replay.
        loadReplaying = true;
        loadReplay.reserve(index.size() + 1);
        for (std::size_t i = 0; i < index.size(); ++i) {
            if (BoxObject *object = recordOf(index.valueAt(i))) {
                Box::link(*object, nullptr, std::nullopt);
            }
            const BoxIndex::Span &span = index.spanAt(i);
            loadReplay.push_back({index.keyAt(i), std::move(index.valueAt(i)), span.offset, span.length, span.unbuilt,
                                  index.digestAt(i), span.checksum});
        }
        BoxIndex().swap(index);
        keyCounter = -1;
    }
    // Only a built value yields a word here; an unbuilt frame keeps the word its digest already
    // holds.
    if (frame.value && !frame.unbuilt) {
        frame.digest.lookup = lookupWordOf(*frame.value);
    }
    loadReplay.push_back(std::move(frame));
}

// Must follow the last loadFrame: until then a replaying box has an empty index.
void Box::Private::endLoad()
{
    if (loadReplaying) {
        replayFrames(loadReplay);
        std::vector<FrameReader::Frame>().swap(loadReplay);
        loadReplaying = false;
    }
}

// Scans ranges of the file on several threads, each filling its own slots of the pre-sized index.
// It succeeds only when every frame is a rising integer-key add, across ranges as well as within
// them. Otherwise it leaves an emptied, re-reserved index and returns false, so the caller reads
// the file in one line. A range's exception is rethrown. `*bad` is the offset of the first bad
// frame, or -1.
bool Box::Private::loadInParallel(qint64 size, const Read &read, int threads, qint64 *bad)
{
    const std::vector<FrameReader::Range> ranges = FrameReader::split(size, read, threads);
    std::size_t frames = 0;
    for (const FrameReader::Range &range : ranges) {
        frames += range.frames;
    }
    // What each range gave, judged in file order below.
    struct Part
    {
        std::size_t base = 0; // its first frame's place in the index
        std::size_t filled = 0;
        qint64 first = -1; // its first and last keys
        qint64 last = -1;
        bool adds = true; // nothing but rising integer keys with values
        bool allBuilt = true;
        qint64 bad = -1;
        std::exception_ptr failure;
    };
    struct NotAnAdd
    {
    };
    const auto restart = [this, size] {
        BoxIndex().swap(index);
        index.reserve(std::size_t(size / BoxFormat::kMinFrameLength)); // as the opening reserved it
    };
    std::vector<Part> parts(ranges.size());
    // Prefix sums of the counted frames: ranges of 3, 5 and 4 frames start at 0, 3 and 8.
    for (std::size_t r = 1; r < ranges.size(); ++r) {
        parts[r].base = parts[r - 1].base + ranges[r - 1].frames;
    }
    index.beginFill(frames);
    const auto work = [this, &ranges, &parts, &read](std::size_t r) noexcept {
        const FrameReader::Range &range = ranges[r];
        Part &part = parts[r];
        try {
            const qint64 stop = FrameReader::scanFile(
                *store, range.end - range.begin,
                [&read, &range](qint64 offset, char *data, qint64 n) { return read(range.begin + offset, data, n); },
                [this, &range, &part](FrameReader::Frame &&frame) {
                    const auto *key = std::get_if<std::uint32_t>(&frame.key);
                    // Rejects a removal, a text key, a key that does not rise, or more frames than
                    // the split counted for the range.
                    if (key == nullptr || !frame.value || qint64(*key) <= part.last || part.filled >= range.frames) {
                        throw NotAnAdd();
                    }
                    if (BoxObject *object = recordOf(*frame.value)) {
                        Box::link(*object, q, frame.key);
                        frame.digest.lookup = lookupWordOf(*frame.value);
                    }
                    part.first = part.filled == 0 ? *key : part.first;
                    part.last = *key;
                    part.allBuilt = part.allBuilt && !frame.unbuilt;
                    index.fill(part.base + part.filled, *key, std::move(*frame.value),
                               {range.begin + frame.offset, frame.length, frame.unbuilt, frame.checksum},
                               frame.digest);
                    ++part.filled;
                });
            // The scan's stop offset is relative to the range; it is made absolute here.
            part.bad = stop >= 0 ? range.begin + stop : -1;
        } catch (const NotAnAdd &) {
            part.adds = false;
        } catch (...) {
            part.failure = std::current_exception();
        }
    };
    {
        WorkerThreads workers;
        for (std::size_t r = 1; r < ranges.size(); ++r) {
            if (!workers.start([&work, r] { work(r); })) {
                work(r); // no thread to be had
            }
        }
        // Range 0 runs on the calling thread, as does any range for which no thread could be
        // started.
        work(0);
    }

    // In file order, as one scan would have met them: the first bad frame
    // or failure ends it, after the whole ranges before it.
    std::size_t filled = 0;
    qint64 counter = -1;
    bool built = true;
    *bad = -1;
    for (std::size_t r = 0; r < parts.size(); ++r) {
        const Part &part = parts[r];
        // Keys must also rise across ranges. If range 0 ends at key 40 and range 1 starts at 38,
        // everything restarts.
        if (!part.adds || (part.filled > 0 && part.first <= counter)) {
            restart();
            return false;
        }
        filled += part.filled;
        counter = part.filled > 0 ? part.last : counter;
        built = built && part.allBuilt;
        if (part.failure) {
            // The index is emptied before the range's exception propagates.
            BoxIndex().swap(index);
            std::rethrow_exception(part.failure);
        }
        // A bad frame ends the opening there, and later ranges are ignored, as one scan would have
        // stopped.
        if (part.bad >= 0) {
            *bad = part.bad;
            break;
        }
        if (part.filled != ranges[r].frames) {
            restart(); // the file changed under the reads: read it again in one line
            return false;
        }
    }
    // Marks how many slots were filled, which is fewer than reserved when a bad frame cut the scan
    // short.
    index.endFill(filled);
    keyCounter = counter;
    allBuilt = built;
    return true;
}

// For example, if key 7 has put, put, remove, then replaced grows by 2 and key 7 gets no entry.
void Box::Private::replayFrames(std::vector<FrameReader::Frame> &frames)
{
    // Each key's frames in file order, key after key: the entries come out
    // in key order, and only the last state of a key is kept, with the
    // replacements and removals on the way counted.
    index.reserve(frames.size());
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // A stable sort keeps file order among frames of the same key, so the last of them is the
    // state that counts.
    std::stable_sort(order.begin(), order.end(),
                     [&frames](std::size_t a, std::size_t b) { return frames[a].key < frames[b].key; });
    for (std::size_t g = 0; g < order.size();) {
        const BoxKey &key = frames[order[g]].key;
        FrameReader::Frame *live = nullptr;
        std::size_t next = g;
        for (; next < order.size() && frames[order[next]].key == key; ++next) {
            FrameReader::Frame &frame = frames[order[next]];
            if (live != nullptr) {
                ++replaced;
            }
            if (frame.value) {
                // The counter takes any put's key, even one removed later, so add never hands that
                // key out again.
                if (const auto *i = std::get_if<std::uint32_t>(&key); i != nullptr && qint64(*i) > keyCounter) {
                    keyCounter = *i;
                }
                live = &frame;
            } else {
                live = nullptr;
            }
        }
        if (live != nullptr) {
            if (BoxObject *object = recordOf(*live->value)) {
                Box::link(*object, q, key);
            }
            allBuilt = allBuilt && !live->unbuilt;
            index.append(key, std::move(*live->value), {live->offset, live->length, live->unbuilt, live->checksum},
                         live->digest);
        }
        g = next;
    }
}

// Reverses one applyFrame. writeBatch calls it newest change first, so several changes to one key
// unwind back to the first state.
void Box::Private::undo(Change &change)
{
    if (!change.changed) {
        return;
    }
    // The lookup is rebuilt later rather than adjusted entry by entry.
    markLookupStale();
    bool found = false;
    const std::size_t pos = index.lowerBound(change.key, &found);
    BoxObject *current = found ? recordOf(index.valueAt(pos)) : nullptr;
    BoxObject *old = change.replaced ? recordOf(change.replaced->value) : nullptr;
    // The record the change brought in is unlinked, unless it is the very object being restored.
    if (current != nullptr && current != old && current->m_box == q) {
        Box::link(*current, nullptr, std::nullopt);
    }
    if (change.replaced) {
        // The restored entry may be an unbuilt frame, in which case the box is no longer fully
        // built.
        allBuilt = allBuilt && !change.replaced->span.unbuilt;
        if (found) {
            index.valueAt(pos) = std::move(change.replaced->value);
            index.spanAt(pos) = change.replaced->span;
            index.setDigest(pos, change.replaced->digest);
            index.setLookup(pos, change.replaced->digest.lookup);
        } else {
            index.insert(pos, change.key, std::move(change.replaced->value), change.replaced->span,
                         change.replaced->digest);
        }
        if (old != nullptr) {
            Box::link(*old, q, change.key);
        }
    } else if (found) {
        index.erase(pos);
    }
}

// Always returns false. When a caller passes `error`, the message goes there and no signal is
// sent. Otherwise the store notes the failure and emits writeFailed on a later turn of the event
// loop.
bool Box::Private::fail(const QString &keyText, const QString &message, QString *error) const
{
    if (error != nullptr) {
        *error = message;
    } else {
        // Queued: the alert that shows it must not run inside the write.
        QMetaObject::invokeMethod(
            store,
            [s = store, n = name, keyText, message]() {
                s->d->noteFailure();
                emit s->writeFailed(n, keyText, message);
            },
            Qt::QueuedConnection);
    }
    return false;
}

// Order matters: checkFrame may throw, encoding failures return before the index is touched, and
// the index changes only go ahead while the append can still be undone. Span offsets are corrected
// after the append, and a compaction may follow.
bool Box::Private::writeBatch(const std::vector<FrameInput> &frames, QString *error)
{
    // A key is named only in single-frame batches.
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
        changes.push_back(
            applyFrame(frame.key, frame.value ? std::optional<BoxValue>(*frame.value) : std::nullopt, {}));
        changedAny = changedAny || changes.back().changed;
    }
    if (!changedAny) {
        return true; // a deletion of an absent key
    }

    QString message;
    // On a failed append, every change is undone and the replacement count restored; the box is
    // still marked dirty.
    if (!file->append(writer.bytes(), &message)) {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            undo(*it);
        }
        replaced = replacedBefore;
        store->d->markDirty(q);
        return fail(keyText(), message, error);
    }
    // The frames went to the end of the file. If the write offset is 1000 after 120 bytes of
    // frames of 50 and 70, the frames start at 880 and 930.
    qint64 offset = file->writeOffset() - writer.bytes().size();
    bool addedAny = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (const std::size_t pos = index.find(frames[i].key); frames[i].value != nullptr && pos < index.size()) {
            // A new entry's record is what its frame says, like one a read
            // built; a record put back over an entry stays built (as before).
            const bool added = !changes[i].replaced && dropsBack(*frames[i].value);
            // An added entry is flagged so that dropBuilt may later return it to its frame, once
            // synced.
            index.spanAt(pos) = BoxIndex::Span{offset, lengths[i], false, 0, added, added};
            addedAny = addedAny || added;
        }
        offset += lengths[i];
    }
    store->d->markDirty(q);
    if (addedAny) {
        store->d->noteBuilt(q);
    }
    // Considered after every successful write; the first key names the write in any report.
    maybeCompact(frames.front().key);
    return true;
}

void Box::Private::maybeCompact(const BoxKey &trigger)
{
    // A compaction copies the whole box: on a full disk, trying again at
    // every write would copy it again and fail each time.
    if (compactionPause > 0 && --compactionPause > 0) {
        return;
    }
    const auto entries = double(index.size());
    // Due only past a minimum number of replacements and a ratio of replacements to entries, or
    // when the box is empty.
    const bool due = replaced > BoxFormat::kCompactMinReplaced
        && (entries == 0 || double(replaced) / entries > BoxFormat::kCompactRatio);
    if (!due) {
        return;
    }
    std::vector<BoxIndex::Span *> live;
    live.reserve(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        // A negative offset means the entry has no frame in the file.
        if (index.spanAt(i).offset >= 0) {
            live.push_back(&index.spanAt(i));
        }
    }
    // Sorted by offset, so the frames are copied in file order and their new offsets follow each
    // other.
    std::sort(live.begin(), live.end(),
              [](const BoxIndex::Span *a, const BoxIndex::Span *b) { return a->offset < b->offset; });
    std::vector<BoxFile::FrameSpan> spans;
    spans.reserve(live.size());
    for (const BoxIndex::Span *span : live) {
        spans.push_back({span->offset, span->length});
    }
    QString message;
    if (!file->compact(spans, &message)) {
        // The put that triggered it succeeded and its record is saved.
        compactionPause = replaced;
        QMetaObject::invokeMethod(
            store, [s = store, n = name, message]() { emit s->compactionFailed(n, message); }, Qt::QueuedConnection);
        return;
    }
    // New offsets are running sums of the lengths: frames of 40 and 60 bytes move to 0 and 40.
    qint64 offset = 0;
    for (BoxIndex::Span *span : live) {
        span->offset = offset;
        offset += span->length;
    }
    syncedEnd = file->writeOffset(); // the copy was synced before it took the file's place
    // The window's bytes no longer match the offsets.
    dropWindow();
    replaced = 0;
    // A compaction that succeeded but still reported a message is passed on as writeFailed, with
    // no error out-parameter.
    if (!message.isEmpty()) {
        fail(BoxCodec::keyText(trigger), message, nullptr);
    }
}

// Gives a built entry as it is. An unbuilt one is built from its frame through the window; if that
// fails, the entry stays null.
const BoxValue &Box::Private::build(std::size_t i)
{
    const BoxIndex::Span &span = index.spanAt(i);
    if (!span.unbuilt) {
        return index.valueAt(i);
    }
    // A screen that reads much of a large box one record at a time would
    // read it through the window piece by piece: past an eighth, the rest
    // is built in one pass.
    constexpr std::size_t kOnePassFrom = 4096;
    // With 8000 entries, the 1001st single build since the last reset builds the rest in one pass.
    // Boxes under 4096 entries never switch.
    if (index.size() >= kOnePassFrom && ++singleBuilds > index.size() / 8) {
        buildAll();
        return index.valueAt(i);
    }
    if (!pool) {
        pool = std::make_unique<TextPool>();
    }
    buildFrom(i, frameAt(span, kWindow), pool.get());
    return index.valueAt(i);
}

// An unreadable frame (a null view) settles the entry as null.
void Box::Private::buildFrom(std::size_t i, QByteArrayView bytes, TextPool *texts)
{
    const BoxIndex::Span &span = index.spanAt(i);
    settle(i, bytes.isNull() ? std::nullopt
                             : FrameReader::buildRecord(*store, bytes, index.keyAt(i), span.checksum, texts));
}

void Box::Private::buildAll()
{
    if (allBuilt) {
        return;
    }
    // Set before the pass. Frames that fail stay null and are not tried again.
    allBuilt = true;
    // In file order through a large window: the file is read once, front to
    // back, whatever order the keys are in. It is read, not mapped: a file
    // cut behind the store's back gives short reads, never a fault.
    std::vector<std::pair<qint64, std::size_t>> order;
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (index.spanAt(i).unbuilt) {
            order.emplace_back(index.spanAt(i).offset, i);
        }
    }
    // Ordered by file offset, so the window moves only forward.
    std::sort(order.begin(), order.end());
    TextPool passPool; // one pass, one pool, as at opening
    for (const auto &[offset, i] : order) {
        buildFrom(i, frameAt(index.spanAt(i), kPassWindow), &passPool);
    }
    // The shared pool and the window are released once the pass is done.
    pool.reset();
    dropWindow();
}

// Clears the unbuilt flag and digest in every case, so a failed build is never retried. The
// store's readFailed is emitted at most once per box.
void Box::Private::settle(std::size_t i, std::optional<BoxValue> value)
{
    index.spanAt(i).unbuilt = false;
    index.setDigest(i, {});
    if (value) {
        if (BoxObject *object = recordOf(*value)) {
            Box::link(*object, q, index.keyAt(i));
        }
        index.valueAt(i) = std::move(*value);
        // Marks the record as built from a frame, so dropBuilt may free it later.
        index.spanAt(i).fromFrame = true;
        store->d->noteBuilt(q);
        return;
    }
    // The frame checked at opening is not there any more: the file was
    // changed behind the store's back. Reading something else into this
    // entry would hand out another record; it stays null.
    if (!readFailureReported) {
        readFailureReported = true;
        QMetaObject::invokeMethod(
            store,
            [s = store, n = name, k = BoxCodec::keyText(index.keyAt(i))]() {
                emit s->readFailed(n, k, QStringLiteral("The record no longer reads from the box file: the file was "
                                                        "changed after the box was opened."));
            },
            Qt::QueuedConnection);
    }
}

// Gives a view into `window`, valid until the window is next replaced. It is null when the span
// has no frame, the file is gone, or the read comes up short. The window is replaced only when the
// frame lies outside it.
QByteArrayView Box::Private::frameAt(const BoxIndex::Span &span, qint64 ahead)
{
    const qint64 end = span.offset + qint64(span.length);
    if (span.offset < 0 || !file) {
        return {};
    }
    if (windowOffset < 0 || span.offset < windowOffset || end > windowOffset + window.size()) {
        // Walks go in key order, which is mostly file order: a frame at or
        // shortly past the window's end starts a window that reads ahead.
        // Any other (the first of a walk, a lookup) is read alone: a lookup
        // would read `ahead` bytes for one frame.
        const qint64 windowEnd = windowOffset + window.size();
        // If the window ends at 2000 and `ahead` is 65536, a frame at 2100 starts a read-ahead
        // window, while a frame at 500 is read alone.
        const bool walking = windowOffset >= 0 && span.offset >= windowEnd && span.offset < windowEnd + ahead;
        const qint64 want = walking ? ahead : qint64(span.length);
        // Capped at the file's end; if even the frame itself does not fit, the view is null.
        const qint64 n = std::min(std::max(want, qint64(span.length)), file->writeOffset() - span.offset);
        if (n < qint64(span.length)) {
            return {};
        }
        window.resize(n);
        qint64 got = 0;
        QString error;
        if (!file->read(span.offset, window.data(), n, &got, &error) || got < qint64(span.length)) {
            dropWindow();
            return {};
        }
        window.truncate(got);
        windowOffset = span.offset;
    }
    return QByteArrayView(window.constData() + (span.offset - windowOffset), span.length);
}

// True only for a record whose adapter builds lazily, which is what dropBuilt needs to rebuild it
// later.
bool Box::Private::dropsBack(const BoxValue &value) const
{
    const BoxObject *object = recordOf(value);
    const RecordAdapter *adapter = object != nullptr ? store->adapterFor(*object) : nullptr;
    return adapter != nullptr && adapter->buildsLazily();
}

// Gives 0 without a lookup adapter, for a value that is not a record, or for a record the adapter
// does not accept.
std::uint64_t Box::Private::lookupWordOf(const BoxValue &value) const
{
    if (lookupAdapter == nullptr) {
        return 0;
    }
    const BoxObject *object = recordOf(value);
    return object != nullptr && lookupAdapter->accepts(*object) ? lookupAdapter->lookupWord(*object) : 0;
}

// Only an append at the end can join the recent list. An insert anywhere else shifts the positions
// behind it, so the sorted list goes stale. A word of 0 is never listed.
void Box::Private::noteInserted(std::size_t pos)
{
    if (lookupStale || lookupAdapter == nullptr) {
        return;
    }
    if (pos + 1 != index.size()) {
        markLookupStale(); // the positions after it moved
        return;
    }
    if (index.lookupAt(pos) == 0) {
        return;
    }
    lookupRecent.push_back(std::uint32_t(pos));
    // Past `kLookupRecentMax`, the recent positions are merged so lookup's linear scan stays
    // short.
    if (lookupRecent.size() > kLookupRecentMax) {
        mergeRecent();
    }
}

void Box::Private::markLookupStale()
{
    if (!lookupStale) {
        lookupStale = true;
        std::vector<std::uint32_t>().swap(lookupSorted);
        std::vector<std::uint32_t>().swap(lookupRecent);
    }
}

// Rebuilds the sorted positions from (word, position) pairs, so equal words come out in position
// order, the same order mergeRecent keeps.
void Box::Private::refreshLookup()
{
    if (!lookupStale) {
        return;
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> filed;
    filed.reserve(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (const std::uint64_t word = index.lookupAt(i); word != 0) {
            filed.emplace_back(word, std::uint32_t(i));
        }
    }
    std::sort(filed.begin(), filed.end());
    lookupSorted.resize(filed.size());
    for (std::size_t i = 0; i < filed.size(); ++i) {
        lookupSorted[i] = filed[i].second;
    }
    lookupRecent.clear();
    lookupStale = false;
}

// Sorts the recent positions by word, then by position, and merges them into the sorted list in
// that same order.
void Box::Private::mergeRecent()
{
    const auto byWord = [this](std::uint32_t a, std::uint32_t b) {
        const std::uint64_t x = index.lookupAt(a);
        const std::uint64_t y = index.lookupAt(b);
        return x < y || (x == y && a < b);
    };
    std::sort(lookupRecent.begin(), lookupRecent.end(), byWord);
    const auto middle = std::ptrdiff_t(lookupSorted.size());
    lookupSorted.insert(lookupSorted.end(), lookupRecent.begin(), lookupRecent.end());
    std::inplace_merge(lookupSorted.begin(), lookupSorted.begin() + middle, lookupSorted.end(), byWord);
    lookupRecent.clear();
}

void Box::Private::dropWindow()
{
    window = QByteArray();
    windowOffset = -1;
}

// Repeated calls do nothing after the first.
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

// Forwards to the store, which tracks dirty boxes.
void Box::Private::markDirty()
{
    store->d->markDirty(q);
}
