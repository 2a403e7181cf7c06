#pragma once

#include "models/cartrow.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

// "Modifier le prix": raises the unit price of one cart row for this sale
// only. The price may never go below the product's catalogue price; the
// catalogue itself is not touched. The dialog gives the accepted price
// back; the screen puts it on its row and works its totals out again:
//
//     void Dashboards::Showdialogs(const CartRow &row)
//     {
//         PrixDialog::open(row, this, [this](qint64 key, const QString &prix) {
//             PrixDialog::applyTo(items, key, prix);
//             montant = CartRow::subtotal(items);
//             rebuild();
//         });
//     }
class PrixDialog : public QWidget
{
    Q_OBJECT

public:
    using Accepted = std::function<void(qint64 key, const QString &prix)>;

    // What differs between the screens that use it: the confirming button,
    // and whether the price field takes digits only (the table orders,
    // whose totals read every price as a whole number).
    struct Look {
        QString confirmText = QStringLiteral("Modifié");
        QString confirmName = QStringLiteral("modifieButton");
        bool digitsOnly = false;
    };

    explicit PrixDialog(const CartRow &row, QWidget *parent = nullptr);
    PrixDialog(const CartRow &row, const Look &look, QWidget *parent = nullptr);

    // Opens the dialog over the current screen (a tap outside closes it
    // without a change). `accepted` runs once with the row's key and the new
    // price as typed, unless `context` is gone by then.
    static PrixDialog *open(const CartRow &row, QObject *context, Accepted accepted);
    static PrixDialog *open(const CartRow &row, const Look &look, QObject *context, Accepted accepted);

    // The lowest price accepted for the row: its product's price in
    // "prodcts" (by box key), or the row's own price when the product is gone.
    static QString minimumPrixFor(const CartRow &row);
    // The refusal message for `text`, or a null QString when it is accepted:
    // a whole number (blanks aside) at least the minimum.
    static QString prixError(const QString &text, const QString &minimumPrix);
    // Puts `prix` on the row of `key`, wherever it stands; false when none.
    static bool applyTo(QList<CartRow> &rows, qint64 key, const QString &prix);

    QString minimumPrix() const { return m_minimumPrix; }

signals:
    void accepted(qint64 key, const QString &prix);

private:
    void modifie();
    void closeDialog();

    qint64 m_key;
    QString m_minimumPrix;
    QString nouveauPrix; // null until a price is accepted
    QLineEdit *m_prixLineEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
};
