#pragma once

#include "platform/net/jsontext.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class AllProduct;

// One row of a sales screen's cart, also the line format of a table order
// (kept as JSON text in AllVentab.selecteds) and of the "vente" field and
// "items" list a recorded sale sends.
//
// `prix` is the price text as stored, grouping blanks included ("1 500"):
// read it through prixValue(). `qt` is the quantity as decimal text of at
// least two digits ("01", "10", "100").
struct CartRow {
    qint64 key = 0; // the product's box key in "prodcts"; a cart has one row per key
    QString pid;
    QString nom;
    QString prix;
    QString image;
    QString qt;
    std::optional<QString> vid; // the sale's vid, once the sale is recorded

    // A new row of one piece of `product` (its box key must be set).
    static CartRow fromProduct(const AllProduct &product);

    // The quantity as text: at least two digits, "0"-padded on the left.
    static QString qtText(qint64 quantity);
    // `qt` as an integer (0 when it is not one).
    qint64 quantity() const;
    // `prix` without its blanks, as an integer (0 when it is not one).
    qint64 prixValue() const;
    // prixValue() × quantity().
    qint64 lineAmount() const;

    // The JSON object with the keys in the order key, pid, nom, prix,
    // image, qt[, vid]; `key` is a number, the rest strings.
    Json toJson() const;
    // Tolerant reading: `key` may be a number or a digit string and the
    // other values strings or numbers; a missing text value reads as "".
    // Nothing when the value is not an object or has no readable key.
    static std::optional<CartRow> fromJson(const Json &value);

    static Json listJson(const QList<CartRow> &rows);
    static QByteArray listText(const QList<CartRow> &rows);
    // The rows of a JSON list text; nothing when the text is not a JSON
    // list. Entries that are not rows are skipped.
    static std::optional<QList<CartRow>> fromListText(const QByteArray &text);

    // Cart operations shared by the sales screens and the table orders.
    // The sum of the line amounts.
    static qint64 subtotal(const QList<CartRow> &rows);
    // One more piece of `product`: its row's quantity goes up by one, or a
    // new row is appended.
    static void addOne(QList<CartRow> &rows, const AllProduct &product);
    // One piece less on the row of `key`; a row at one piece is removed.
    static void removeOne(QList<CartRow> &rows, qint64 key);
    // Removes the row of `key`.
    static void removeRow(QList<CartRow> &rows, qint64 key);
    // The index of the row of `key`, or -1.
    static qsizetype indexOf(const QList<CartRow> &rows, qint64 key);

    friend bool operator==(const CartRow &, const CartRow &) = default;
};
