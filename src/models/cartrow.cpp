/*
 * Converts cart rows between product records, JSON objects and JSON list text, and edits cart
 * lists in place. Quantities are stored as padded decimal text and parsed on each use, so
 * quantity(), addOne and removeOne all round-trip through qtText. List operations find a row by
 * box key with a linear scan that stops at the first match. Reading accepts numbers where strings
 * are expected.
 */
#include "models/cartrow.h"

#include "common/amount.h"
#include "models/allproduct.h"

using namespace Qt::StringLiterals;

namespace {

// A value written by us is a string; older or foreign writers may have
// stored numbers. Anything else reads as the empty text.
QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return u""_s;
    }
    if (it->is_string()) {
        return JsonText::text(it->get<std::string>());
    }
    if (it->is_number_integer()) {
        return QString::number(it->get<qint64>());
    }
    if (it->is_number()) {
        // A non-integer number is written without decimals, rounded: 12.6 reads as "13". Booleans,
        // null, lists and objects fall through to the empty text below.
        return QString::number(it->get<double>(), 'f', 0);
    }
    return u""_s;
}

} // namespace

CartRow CartRow::fromProduct(const AllProduct &product)
{
    CartRow row;
    row.key = product.boxKey();
    // Null product fields become empty but non-null texts, so every field of the row is set.
    row.pid = product.pid.isNull() ? u""_s : product.pid;
    row.nom = product.nom.isNull() ? u""_s : product.nom;
    row.prix = product.prix.isNull() ? u""_s : product.prix;
    row.image = product.image.isNull() ? u""_s : product.image;
    // A new row holds one piece, written "01".
    row.qt = qtText(1);
    return row;
}

QString CartRow::qtText(qint64 quantity)
{
    // 5 gives "05", while 12 stays "12" and 123 stays "123"; padding only adds digits.
    return QString::number(quantity).rightJustified(2, u'0');
}

qint64 CartRow::quantity() const
{
    bool ok = false;
    const qint64 n = qt.toLongLong(&ok);
    // A quantity that does not read counts as zero, so its line adds nothing to subtotal().
    return ok ? n : 0;
}

qint64 CartRow::prixValue() const
{
    return amountValue(prix);
}

qint64 CartRow::lineAmount() const
{
    // With prix "1 500" and qt "03", this is 1500 × 3 = 4500.
    return prixValue() * quantity();
}

Json CartRow::toJson() const
{
    Json object = Json::object();
    object["key"] = key;
    object["pid"] = JsonText::key(pid);
    object["nom"] = JsonText::key(nom);
    object["prix"] = JsonText::key(prix);
    object["image"] = JsonText::key(image);
    object["qt"] = JsonText::key(qt);
    // vid is written only once it is set, so a row with no vid has no "vid" key.
    if (vid) {
        object["vid"] = JsonText::key(*vid);
    }
    return object;
}

std::optional<CartRow> CartRow::fromJson(const Json &value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto keyIt = value.find("key");
    if (keyIt == value.end()) {
        return std::nullopt;
    }
    CartRow row;
    // Only an integer, or a string of digits after trimming such as " 42 ", is accepted as a key.
    // A fractional number or any other kind is refused.
    if (keyIt->is_number_integer()) {
        row.key = keyIt->get<qint64>();
    } else if (keyIt->is_string()) {
        bool ok = false;
        row.key = JsonText::text(keyIt->get<std::string>()).trimmed().toLongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    row.pid = textOf(value, "pid");
    row.nom = textOf(value, "nom");
    row.prix = textOf(value, "prix");
    row.image = textOf(value, "image");
    row.qt = textOf(value, "qt");
    // A "vid" key holding a value that is not a text still sets vid, to the empty text.
    if (value.contains("vid")) {
        row.vid = textOf(value, "vid");
    }
    return row;
}

Json CartRow::listJson(const QList<CartRow> &rows)
{
    Json list = Json::array();
    for (const CartRow &row : rows) {
        list.push_back(row.toJson());
    }
    return list;
}

QByteArray CartRow::listText(const QList<CartRow> &rows)
{
    return JsonText::write(listJson(rows));
}

std::optional<QList<CartRow>> CartRow::fromListText(const QByteArray &text)
{
    const std::optional<Json> json = JsonText::read(text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    QList<CartRow> rows;
    // Entries that are not rows are dropped, so the result may be shorter than the list.
    for (const Json &entry : *json) {
        if (std::optional<CartRow> row = fromJson(entry)) {
            rows.append(std::move(*row));
        }
    }
    return rows;
}

qint64 CartRow::subtotal(const QList<CartRow> &rows)
{
    qint64 sum = 0;
    for (const CartRow &row : rows) {
        sum += row.lineAmount();
    }
    return sum;
}

qsizetype CartRow::indexOf(const QList<CartRow> &rows, qint64 key)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // First match only. If a list holds duplicate keys, the later rows with that key are out
        // of reach of these operations.
        if (rows.at(i).key == key) {
            return i;
        }
    }
    return -1;
}

void CartRow::addOne(QList<CartRow> &rows, const AllProduct &product)
{
    const qsizetype i = indexOf(rows, product.boxKey());
    if (i >= 0) {
        CartRow &row = rows[i];
        // A row whose quantity does not read restarts at "01".
        row.qt = qtText(row.quantity() + 1);
        return;
    }
    rows.append(fromProduct(product));
}

void CartRow::removeOne(QList<CartRow> &rows, qint64 key)
{
    const qsizetype i = indexOf(rows, key);
    if (i < 0) {
        return;
    }
    CartRow &row = rows[i];
    // A row at one piece, or whose quantity does not read, is removed entirely.
    if (row.quantity() <= 1) {
        rows.removeAt(i);
        return;
    }
    row.qt = qtText(row.quantity() - 1);
}

void CartRow::removeRow(QList<CartRow> &rows, qint64 key)
{
    // Removes the row whatever its quantity; an absent key changes nothing.
    const qsizetype i = indexOf(rows, key);
    if (i >= 0) {
        rows.removeAt(i);
    }
}
