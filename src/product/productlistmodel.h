#pragma once

#include "models/boxes.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>

// The rows of the product list and the menu: the stored product records
// themselves, so that a record changed elsewhere (the product page, the
// editor, a stock receipt) shows its new values when the rows are drawn
// again.
class ProductListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "S" for a service, "P" otherwise
        QuantityRole,                // the quantity as shown
        PriceRole,                   // the price as shown, "25.000f"
        ProductRole,                 // the record (std::shared_ptr<AllProduct>)
    };

    // `asset`: the picture of a product without one.
    explicit ProductListModel(const QString &asset, QObject *parent = nullptr);

    void setRows(const Boxes::Products &rows);
    const Boxes::Products &rows() const { return m_rows; }
    // The records may have changed: draw every row again.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The quantity a row shows: a service's without its sign (it may run
    // below zero), any other record's as stored.
    static QString quantityText(const AllProduct &product);

private:
    QString m_asset;
    Boxes::Products m_rows;
    // Decoded pictures by record, kept while the record's `image` is the same.
    mutable QHash<const AllProduct *, std::pair<QString, QPixmap>> m_pictures;
};
