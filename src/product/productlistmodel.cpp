/*
 * Serves the shared product records to the list views and to the row delegate. setRows swaps the
 * whole row set and clears the picture cache inside a model reset. refresh tells views that every
 * row changed without touching the rows. data answers the display, decoration and custom roles.
 * Pictures are decoded on first request per record pointer and reused until that record's image
 * text changes.
 */
#include "product/productlistmodel.h"

#include "common/amount.h"
#include "common/xalisformat.h"
#include "models/allproduct.h"
#include "product/productpicture.h"

#include <cstdlib>

namespace {
constexpr int kPictureDiameter = 40;
}

ProductListModel::ProductListModel(const QString &asset, QObject *parent)
    : QAbstractListModel(parent)
    , m_asset(asset)
{
}

void ProductListModel::setRows(const Boxes::Products &rows)
{
    beginResetModel();
    m_rows = rows;
    // The cache is keyed by raw pointer. Clearing it with the rows means the address of a dropped
    // record, if reused by a new one, cannot find a stale picture.
    m_pictures.clear();
    endResetModel();
}

void ProductListModel::refresh()
{
    // With no rows, index(-1) would be invalid, so nothing is emitted.
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

int ProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString ProductListModel::quantityText(const AllProduct &product)
{
    if (product.tpd == u"Service") {
        // A quantity that is not a whole number is shown as stored.
        if (const std::optional<qint64> value = readAmount(product.quant)) {
            // A service's "-12" shows as "12". A quantity readAmount rejects falls through and
            // shows unchanged.
            return QString::number(std::llabs(*value));
        }
    }
    return product.quant;
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const std::shared_ptr<AllProduct> &product = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // A record with an empty name shows its barcode text instead.
        return product->nom.isEmpty() ? product->upcean : product->nom;
    case Qt::DecorationRole: {
        auto it = m_pictures.find(product.get());
        // A record whose image text changed is decoded again. Inserting under the same pointer
        // replaces the stale pair.
        if (it == m_pictures.end() || it->first != product->image) {
            it = m_pictures.insert(product.get(),
                                   {product->image, ProductPicture::ofImage(product->image, kPictureDiameter, m_asset)});
        }
        return it->second;
    }
    case KindRole:
        return product->tpd == u"Service" ? QStringLiteral("S") : QStringLiteral("P");
    case QuantityRole:
        return quantityText(*product);
    case PriceRole:
        return QString(XalisFormat::format(product->prix) + QStringLiteral("f"));
    case ProductRole:
        return QVariant::fromValue(product);
    default:
        return {};
    }
}
