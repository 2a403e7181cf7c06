#pragma once

#include "vente/salestateref.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class PaymentModeGrid;

// The payment dialog of a sales screen: the total, the amount received and
// what is owed or given back, and the four payment modes. A mode settles
// the sale when the amount received covers the total; otherwise it opens
// the screen's complement for the remaining amount, this dialog staying
// beneath. Shown by the screen's Showdialogs2 (a tap outside closes it).
class PaymentDialog : public QFrame
{
    Q_OBJECT

public:
    // `total`: the cart's total, VAT included; `tvaText`: its VAT as
    // decimal text, recorded with the sale.
    PaymentDialog(SaleState *state, qint64 total, const QString &tvaText, QWidget *parent = nullptr);

    // Shows a new one over the screen (a tap outside closes it); null
    // without a navigator.
    static PaymentDialog *open(SaleState *state, qint64 total, const QString &tvaText);

    // Runs `left` once `dialog` closes while the screen's cart is still open
    // (no sale of it under way or recorded, by any control): the
    // screen may then free what it held for the payment ("CREDIT" waits
    // while a payment is under way). Nothing happens once the screen is gone.
    static void whenLeftWithoutSale(PaymentDialog *dialog, SaleState *state, std::function<void()> left);

    qint64 total() const { return m_total; }
    qint64 received() const { return m_received; }
    // Worked out once, when the dialog opens: total − received when short, else 0.
    qint64 remaining() const { return m_remaining; }

    // Redraws the tiles from the stage of the screen's cart.
    void refresh();

private:
    void onModeTapped(const QString &mode);

    SaleStateRef m_state;
    qint64 m_total;
    QString m_tvaText;
    qint64 m_received;
    qint64 m_remaining;
    PaymentModeGrid *m_modes = nullptr;
};
