#pragma once

#include "platform/net/jsontext.h"
#include "sync/downloadvalue.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class Box;
class BoxValue;
class Record;

// A write of the download that the store refused (the disk full or
// failing). The download stops at the first: what follows would only be
// refused too, and the replacement stays noted for the next run to finish.
class RefusedWrite : public std::runtime_error
{
public:
    RefusedWrite(const QString &box, const QString &message);
    const QString &box() const { return m_box; }
    // The store's message, as the disk gave it.
    const QString &message() const { return m_message; }

private:
    QString m_box;
    QString m_message;
};

// The three roads that download a shop's data; they apply the same rules
// but for a few tables and fields.
enum class SyncVariant {
    Synchronisation, // the synchronisation screen
    CodeCheck,       // the code screen attaching an existing shop
    ShopCreation,    // shop creation
};

// Applies downloaded rows to the boxes, one row at a time, by table and
// action. One object serves one download: it keeps, per box and id field,
// an index from id to the records holding it in key order, built at the
// first lookup and kept up to date by every write it makes, so a year of
// sales costs one pass over each box instead of one per row. Nothing else
// may write to the boxes it touches while it lives.
//
// Product quantities moved by stock rows and sale lines change the box's
// product objects at once (every later row and read sees them) but are
// written back once per product by flush(), or when the object goes: a year
// of sales lowers a thousand products three hundred thousand times, and a
// write each would also compact the product box every few hundred writes.
//
// Every write it makes is waited for: one the store refuses throws
// RefusedWrite, so that a box the disk will not take is never left emptied
// by a download that calls itself done.
//
// Reading a row (DownloadValue): a JSON string is its text, as written (a
// leading U+FEFF included), a number counts as its text, null or any other
// kind counts as missing. A key missing from an update leaves the field as
// it is; missing from a create it stores "". A quantity is read without its
// blanks (spaces, no-break and narrow no-break spaces); one that still is
// not a sign and decimal digits alone changes no product, and so does a
// change the quantity cannot take without leaving the 64-bit range (it is
// logged).
//
//     DownloadRules rules(SyncVariant::Synchronisation, upid);
//     for (const DownloadValue &row : change.rows)
//         rules.apply(table, action, row, batch);
class DownloadRules
{
public:
    DownloadRules(SyncVariant variant, const QString &writerId);
    ~DownloadRules();
    DownloadRules(const DownloadRules &) = delete;
    DownloadRules &operator=(const DownloadRules &) = delete;

    // Whether the variant applies changes of this table at all.
    static bool applies(SyncVariant variant, const QString &table);

    // Applies one row of a change of `table` and `action`, carried by
    // `batch` (its "shopid" and "auteur" are read). A table the variant
    // does not apply, an action its table does not know, an update that
    // finds nothing: nothing changes. Throws the store's BoxError when a
    // box is not open, RefusedWrite when a write is refused.
    void apply(const QString &table, const QString &action, const DownloadValue &row, const DownloadValue &batch);
    // The same, for a row and batch as trees.
    void apply(const QString &table, const QString &action, const Json &row, const Json &batch);

    // The text rules above, for the download's own records.
    static std::optional<QString> textOf(const Json &value);
    static std::optional<QString> textAt(const Json &object, const char *key);
    // A quantity without its blanks, or nothing when it is not a whole decimal number.
    static std::optional<qint64> quantity(const QString &text);

    // Adds `value` to `box` and returns its key, for the download's own
    // records (its acknowledgements, its last ids). Throws RefusedWrite.
    static qint64 addChecked(Box *box, const BoxValue &value);

    // Writes back every product whose quantity changed since the last flush,
    // in the order they first changed. Throws RefusedWrite.
    void flush();
    // Forgets the quantities not yet written back (the products in memory
    // keep them): nothing is written when the object goes.
    void discard();

private:
    struct Index;
    struct Table;

    // The table's rule, box and field numbers, or nullptr when no rule has it.
    const Table *tableOf(const QString &name);
    Box *products();
    Index &index(Box *box, int field);
    std::shared_ptr<Record> find(Box *box, int field, const QString &id);
    void add(Box *box, const std::shared_ptr<Record> &record);
    // Writes a changed record back; `before` holds its indexed ids as they were.
    void save(Box *box, const std::shared_ptr<Record> &record);
    void moveInIndexes(Box *box, const std::shared_ptr<Record> &record, const std::vector<QString> &before);
    std::vector<QString> indexedIds(Box *box, const Record &record) const;

    void applyStockToProduct(const DownloadValue &row);
    void applyItems(const DownloadValue &row);
    void applyPaie(const DownloadValue &row);
    // The product's quantity plus `amount` (minus it when `lower`).
    void moveQuantity(const QString &pid, qint64 amount, bool lower);
    // Marks every payment of the customer settled.
    void settlePayments(const QString &client);
    void setQuantity(const std::shared_ptr<Record> &product, qint64 quantity);

    SyncVariant m_variant;
    QString m_writerId;
    std::vector<std::unique_ptr<Table>> m_tables;
    std::vector<std::unique_ptr<Index>> m_indexes;
    Box *m_products = nullptr;
    Box *m_items = nullptr;
    std::vector<std::shared_ptr<Record>> m_changedProducts; // first change first
    QSet<const Record *> m_changedSet;
};
