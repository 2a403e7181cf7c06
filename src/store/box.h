#pragma once

#include "store/boxobject.h"
#include "store/boxindex.h"
#include "store/boxvalue.h"
#include "store/recordadapter.h"

#include <QString>

#include <memory>
#include <span>
#include <typeinfo>
#include <vector>

class BoxStore;
class BoxFile;

// One open box: an ordered index of keys and decoded values in memory,
// mirrored by its append-only box file. Every add, put and clear changes the
// index during the call and writes the file in the same call, in call order.
// Reads hand out the stored objects themselves. A record whose adapter
// builds lazily stays in its frame at opening (checked, not built) and is
// built from the file the first time it is read; from then on it is the
// box's object like any other, until nothing but the box holds it: then the
// store may drop it back to its frame (dropBuilt), unless it was changed in
// place since it was built. A lazy record added to the box goes the same
// way once its frame is synced to disk; one put back over an entry stays.
class Box
{
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    QString name() const;
    // The record type the box was opened for, or nullptr for an untyped box.
    const std::type_info *recordType() const;
    bool isOpen() const;

    // Puts the value under key counter + 1 and returns that key, or -1 when
    // the write failed (the index is then as before). When `error` is null a
    // failure is reported on BoxStore::writeFailed, once the call is over.
    // Misuse throws BoxError and changes nothing: a record that belongs to
    // another box or key, a value a typed box does not hold, a text key
    // longer than 255 bytes.
    qint64 add(const BoxValue &value, QString *error = nullptr);
    bool put(const BoxKey &key, const BoxValue &value, QString *error = nullptr);
    // Puts a record back under its own key (the common "change and save").
    bool save(const std::shared_ptr<BoxObject> &record, QString *error = nullptr);
    // Removes the key (a deletion frame). The program itself never deletes.
    bool remove(const BoxKey &key, QString *error = nullptr);
    // Empties the box and its file; returns the number of entries removed.
    int clear(QString *error = nullptr);

    std::vector<BoxValue> values() const;
    std::vector<std::pair<BoxKey, BoxValue>> toMap() const;
    // Throw BoxError on an empty box.
    BoxValue firstValue() const;
    BoxValue lastValue() const;
    BoxValue get(const BoxKey &key) const; // null when absent
    bool containsKey(const BoxKey &key) const;
    int length() const;
    bool isNotEmpty() const { return length() > 0; }
    qint64 keyCounter() const;
    int replacedCount() const;

    // Typed reads for record boxes: every value cast to T (values of
    // another kind are skipped).
    template <typename T> std::vector<std::shared_ptr<T>> records() const
    {
        std::vector<std::shared_ptr<T>> out;
        forEachValue([&out](const BoxValue &v) {
            if (auto r = v.as<T>()) {
                out.push_back(std::move(r));
            }
        });
        return out;
    }
    template <typename T> std::shared_ptr<T> lastRecord() const { return lastValue().as<T>(); }

    // Every value in key order, for walks that read ahead. Valid until the
    // next write to the box.
    std::span<const BoxValue> valueSpan() const
    {
        buildAll();
        return {m_values->data(), m_values->size()};
    }

    // Calls f(value) for every value in key order without copying the index.
    // f may change records in place but must not write to this box.
    template <typename F> void forEachValue(F &&f) const
    {
        buildAll();
        const auto &values = *m_values;
        const std::size_t n = values.size();
        for (std::size_t i = 0; i < n && i < values.size(); ++i) {
            f(values[i]);
        }
    }

    // Positional reads, for walks that can pass over a record left in its
    // frame on what its digest proves. Positions run in key order from 0 to
    // length() - 1 and hold until the next write to the box.
    //
    // Every value in key order as it stands: an unbuilt entry reads as null.
    std::span<const BoxValue> storedValues() const { return {m_values->data(), m_values->size()}; }
    BoxKey keyAt(std::size_t i) const { return m_index->keyAt(i); }
    bool isBuilt(std::size_t i) const { return !m_index->spanAt(i).unbuilt; }
    // The digest its adapter noted of an unbuilt record; zero once built.
    RecordDigest digestAt(std::size_t i) const { return m_index->digestAt(i); }
    // The value at i, built from its frame first when it was not. A frame
    // changed on disk since the opening is never built into another record:
    // the entry reads as null, and BoxStore::readFailed says so once.
    const BoxValue &valueAt(std::size_t i) const;
    // The value at i for a read that keeps nothing: a record still in its
    // frame is decoded into an object the box does not hold (it is in no
    // box, and a change to it goes nowhere); a built one is the box's own.
    // For walks that only add up or compare what they read.
    BoxValue readAt(std::size_t i) const;

    // The lookup index, for boxes whose adapter files its records under a
    // word (RecordAdapter::hasLookup): kept up to date by every write, and
    // read without building any record. The positions, in key order, of
    // the entries filed under `word`; a caller compares the records
    // themselves. A record whose field is changed in place is filed anew
    // when it is put back.
    std::vector<std::size_t> lookup(std::uint64_t word) const;
    // The word the entry at i is filed under (0: none).
    std::uint64_t lookupWordAt(std::size_t i) const { return m_index->lookupAt(i); }

    // Drops back to their frames the records built from them on a read,
    // or added with them, that only the box still holds and that are still
    // what their frames say (a record changed in place stays built; an
    // added one whose frame is not synced yet too). Returns how many were
    // dropped; `kept`, when given, gets how many built records stay
    // droppable later (held elsewhere, or not synced, now). The store calls it by itself
    // once reads have built records of a large box (BoxStore).
    std::size_t dropBuilt(std::size_t *kept = nullptr);
    // One slice of that pass: looks over at most `count` entries from
    // position *next on and moves *next past them (to length() once the box
    // is looked over). The box may be read and written between slices: each
    // record is judged when its slice comes to it, so one held again or
    // changed meanwhile stays built.
    std::size_t dropBuilt(std::size_t *next, std::size_t count, std::size_t *kept);

private:
    friend class BoxStore;
    struct Private;
    explicit Box(std::unique_ptr<Private> d);
    // Builds every unbuilt entry, in one pass over the file.
    void buildAll() const
    {
        if (!*m_allBuilt) {
            buildRest();
        }
    }
    void buildRest() const;
    // Ties a record to this box and key, or frees it (box null).
    static void link(BoxObject &object, Box *box, const std::optional<BoxKey> &key);
    std::unique_ptr<Private> d;
    const BoxIndex::Values *m_values = nullptr; // the index's values, in key order
    const bool *m_allBuilt = nullptr;
    const BoxIndex *m_index = nullptr;
};
