/*
 * Lists the tables whose orders exist only locally and words the warning that names them.
 * tableNumbers first maps each tabid to a table number, then keeps the unsold orders whose cart
 * holds lines and sorts those numbers; warning joins them.
 */
#include "sync/openorders.h"

#include "models/allventab.h"
#include "models/alltabale.h"
#include "models/boxes.h"
#include "models/cartrow.h"
#include "store/box.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

QList<int> OpenOrders::tableNumbers()
{
    QHash<QString, int> numbers; // tabid -> the first table's number
    Boxes::getTabales()->forEachValue([&](const BoxValue &value) {
        if (auto table = value.as<AllTabale>(); table && !numbers.contains(table->tabid)) {
            // Only the first table seen for a tabid sets its number, its box key plus one: key 4
            // shows as 5.
            numbers.insert(table->tabid, int(table->boxKey() + 1));
        }
    });
    QList<int> out;
    Boxes::getVentabs()->forEachValue([&](const BoxValue &value) {
        auto order = value.as<AllVentab>();
        // Orders with a sale (`vid` set) or whose table is gone are skipped.
        if (!order || !order->vid.isEmpty() || !numbers.contains(order->tabid)) {
            return;
        }
        const auto rows = CartRow::fromListText(order->selecteds.toUtf8());
        // A cart that does not parse, or holds no rows, is not an open order.
        if (!rows || rows->isEmpty()) {
            return;
        }
        const int number = numbers.value(order->tabid);
        // Several orders on one table name it once.
        if (!out.contains(number)) {
            out.append(number);
        }
    });
    std::sort(out.begin(), out.end());
    return out;
}

QString OpenOrders::warning(const QList<int> &numbers)
{
    QStringList texts;
    for (const int n : numbers) {
        texts.append(QString::number(n));
    }
    return u"Les commandes en cours des tables N° "_s + texts.join(u", "_s) + u" seront perdues."_s;
}
