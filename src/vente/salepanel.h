#pragma once

#include "models/cartrow.h"
#include "vente/cartrowframe.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The right-hand column of a sales screen: the cart, newest row first, and
// under it the payment box with the subtotal, the VAT and the total, the
// received amount ("recuLineEdit", grouped by thousands as it is typed)
// and the buttons "CREDIT" and "VENTE". The screen keeps the cart and the
// figures; it hands them over at each rebuild and acts on the signals.
class SalePanel : public QWidget
{
    Q_OBJECT

public:
    struct Options {
        bool emptyPicture = true; // an empty cart shows "notsale.svg" and "Aucun produit Sélectionné!"
        int paymentHeight = 270;
        bool stretchAboveButtons = false;
        CartRowFrame::Look rowLook;
    };

    SalePanel(const Options &options, QWidget *parent);

    QLineEdit *recuLineEdit() const { return m_recuLineEdit; }
    QPushButton *creditButton() const { return m_creditButton; }
    QPushButton *venteButton() const { return m_venteButton; }

    // Redraws the cart from `items` (oldest first), newest row on top.
    void setItems(const QList<CartRow> &items);
    void setTotals(qint64 sousTotal, qint64 tva, qint64 total);
    void setVenteColour(const QColor &colour);

    // Whether a received amount was typed; while none was, says so under
    // the field.
    bool checkRecu();

signals:
    // A row's quantity, amount or corner "x" was tapped (CartRowFrame).
    void qtTapped(qint64 key);
    void amountTapped(qint64 key);
    void removeTapped(qint64 key);

private:
    Options m_options;
    QWidget *m_cartEmpty = nullptr;
    QScrollArea *m_cartScroll = nullptr;
    QWidget *m_cartList = nullptr;
    QVBoxLayout *m_cartRows = nullptr;
    QLabel *m_sousTotal = nullptr;
    QLabel *m_tvaAmount = nullptr;
    QLabel *m_total = nullptr;
    QLineEdit *m_recuLineEdit = nullptr;
    QLabel *m_recuMessage = nullptr;
    QPushButton *m_creditButton = nullptr;
    QPushButton *m_venteButton = nullptr;
};
