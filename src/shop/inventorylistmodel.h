#pragma once

#include "models/boxes.h"

#include <QAbstractListModel>
#include <QHash>

#include <memory>

class AllInventory;

// The rows of the stock-count overview: the stored product records with
// the latest count of each. The counts are read again from "inventors" at
// every refresh, in one pass, so a count just recorded shows on its row.
class InventoryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        QttRole = Qt::UserRole + 1, // the product's quantity as stored
        QtrRole,                    // the latest count's qtr; "" when never counted
        EcrRole,                    // the latest count's ecr; "" when never counted
        CountedRole,                // whether the product has a count (bool)
        ShortRole,                  // whether the latest count found less than the stock (bool)
        ProductRole,                // the record (std::shared_ptr<AllProduct>)
    };

    explicit InventoryListModel(QObject *parent = nullptr);

    void setRows(const Boxes::Products &rows);
    const Boxes::Products &rows() const { return m_rows; }
    // Reads the counts again and draws every row anew.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The last count of each product in "inventors", by `productId`.
    static QHash<QString, std::shared_ptr<AllInventory>> latestCounts();
    // Whether a count's difference shows red: below 0 once read as a number
    // (a text that is not one reads 0).
    static bool isShort(const QString &ecr);

private:
    Boxes::Products m_rows;
    QHash<QString, std::shared_ptr<AllInventory>> m_latest;
};
