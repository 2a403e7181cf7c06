#pragma once

#include <QList>
#include <QString>

// Table orders that live only on this computer: an order on a table that
// holds lines and has no sale yet (no `vid`). A download replaces the boxes
// with the service's copy, where such an order may be missing or older, so
// the synchronisation and the shop switch name these tables before they go on.
class OpenOrders
{
public:
    OpenOrders() = delete;

    // The numbers of the tables holding such an order, as their tiles show
    // them (the table's box key + 1), ascending, each once. Orders whose
    // table is gone are not counted.
    static QList<int> tableNumbers();
    // "Les commandes en cours des tables N° 2, 5 seront perdues."
    static QString warning(const QList<int> &numbers);
};
