/*
 * Keeps the product rows given to setRows beside a map from product id to that product's last
 * count, and answers every role from the two. setRows resets the whole model, while refresh keeps
 * the rows, reads the counts again and reports every row as changed. A product with no count
 * answers empty strings for its count roles and false for the flags.
 */
#include "shop/inventorylistmodel.h"

#include "common/amount.h"
#include "models/allinventory.h"
#include "models/allproduct.h"
#include "store/box.h"

InventoryListModel::InventoryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void InventoryListModel::setRows(const Boxes::Products &rows)
{
    // The reset brackets the swap so attached views drop their indexes before the row count
    // changes under them.
    beginResetModel();
    m_rows = rows;
    m_latest = latestCounts();
    endResetModel();
}

void InventoryListModel::refresh()
{
    m_latest = latestCounts();
    // With no rows, index(0) and index(-1) would both be invalid, so nothing is emitted.
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

QHash<QString, std::shared_ptr<AllInventory>> InventoryListModel::latestCounts()
{
    QHash<QString, std::shared_ptr<AllInventory>> latest;
    // Box order: a later count of the same product replaces an earlier one.
    for (const auto &count : Boxes::getInventors()->records<AllInventory>()) {
        // Null records are skipped, so any count that data() finds in the map can be dereferenced.
        if (count) {
            latest.insert(count->productId, count);
        }
    }
    return latest;
}

bool InventoryListModel::isShort(const QString &ecr)
{
    // For example "-3" is short, while "0" and "2" are not.
    return amountValue(ecr) < 0;
}

int InventoryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InventoryListModel::data(const QModelIndex &index, int role) const
{
    // This rejects indexes from other models and rows past the end, so m_rows.at() below stays in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const std::shared_ptr<AllProduct> &product = m_rows.at(index.row());
    const std::shared_ptr<AllInventory> count = m_latest.value(product->pid);
    switch (role) {
    case Qt::DisplayRole:
        // A product with an empty nom shows its upcean instead.
        return product->nom.isEmpty() ? product->upcean : product->nom;
    case QttRole:
        return product->quant;
    case QtrRole:
        return count ? count->qtr : QString();
    case EcrRole:
        return count ? count->ecr : QString();
    case CountedRole:
        return bool(count);
    case ShortRole:
        return count && isShort(count->ecr);
    case ProductRole:
        return QVariant::fromValue(product);
    default:
        return {};
    }
}
