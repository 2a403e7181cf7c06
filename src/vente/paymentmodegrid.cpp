/*
 * Lays out one PaymentModeTile for each entry of PaymentModeTile::modes and forwards each tile's
 * click as modeTapped with that mode's code. setBusy passes the same flag to every tile, and the
 * tiles are kept in m_tiles for that purpose.
 */
#include "vente/paymentmodegrid.h"

#include "common/viewkit.h"
#include "vente/paymentmodetile.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

PaymentModeGrid::PaymentModeGrid(int pictureHeight, int barePictureHeight, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"modesWidget"_s);
    // The grid has a fixed height of 210, which the complement dialog's 280-pixel content box
    // allows for.
    setFixedHeight(210);
    auto *tiles = new QGridLayout(this);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(10);
    int i = 0;
    for (const PaymentModeTile::Mode &mode : PaymentModeTile::modes()) {
        auto *tile = new PaymentModeTile(mode, pictureHeight, barePictureHeight, this);
        connect(tile, &QPushButton::clicked, this, [this, code = mode.code] { emit modeTapped(code); });
        // A paid cart's modes take no tap: they look it.
        ViewKit::fadeWhenDisabled(tile);
        // Two per row: i / 2 is the row and i % 2 the column, so the third mode (i = 2) lands in
        // row 1, column 0.
        tiles->addWidget(tile, i / 2, i % 2);
        m_tiles.append(tile);
        ++i;
    }
}

void PaymentModeGrid::setBusy(bool busy)
{
    for (PaymentModeTile *tile : std::as_const(m_tiles)) {
        tile->setBusy(busy);
    }
}
