#pragma once

#include "vente/salestateref.h"

#include <QFrame>
#include <QList>
#include <QString>

class PaymentModeGrid;
class QPushButton;

// The complement of a short payment: the remaining amount, settled by a
// second payment mode (the sale is then recorded with both modes, the
// remainder as `mtc`) or on credit through the screen's credit dialog,
// this dialog staying beneath. Shown by the screen's alertComplement.
class ComplementDialog : public QFrame
{
    Q_OBJECT

public:
    // `mode`: the first mode's code, chosen in the payment dialog.
    ComplementDialog(SaleState *state, qint64 remaining, const QString &mode, QWidget *parent = nullptr);

    // Shows a new one over the payment dialog (a tap outside closes it);
    // null without a navigator.
    static ComplementDialog *open(SaleState *state, qint64 remaining, const QString &mode);

    qint64 remaining() const { return m_remaining; }
    QString mode() const { return m_mode; }

    // Redraws the tiles from the stage of the screen's cart.
    void refresh();

private:
    void onModeTapped(const QString &cpar);

    SaleStateRef m_state;
    qint64 m_remaining;
    QString m_mode;
    PaymentModeGrid *m_modes = nullptr;
    QPushButton *m_credit = nullptr;
};
