#pragma once

#include "vente/addeur_client.h"

#include <QFrame>

class SaleState;

// The credit dialog of the sales screens: hosts the credit-sale form
// AddeurC, which records the credit sale and opens its receipt itself.
// Shown by a screen's Showdialogs3 (a tap outside closes it), from its
// "CREDIT" button or from the complement of a short payment.
class CreditDialog : public QFrame
{
    Q_OBJECT

public:
    // `formBoxWidth` > 0 puts the form in a box of that width first (the
    // restaurant screen's 400).
    explicit CreditDialog(const AddeurCArgs &args, int formBoxWidth = 0, QWidget *parent = nullptr);

    // Shows one over the screen for a credit sale ("Crédit") of `cart` with
    // the screen's received amount, subtotal and VAT; `mode` and `mtc` as in
    // AddeurCArgs. A tap outside closes it.
    static void open(const SaleState &state, const QList<CartRow> &cart, const QString &mode, const QString &mtc,
                     int formBoxWidth = 0);

    AddeurC *form() const { return m_form; }

private:
    AddeurC *m_form;
};
