#pragma once

#include "models/cartrow.h"
#include "vente/salestate.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ComplementDialog;
class PaymentDialog;
class QLineEdit;
class SalePanel;

// The steps the shop's till (Dashboards) and the restaurant's counter sale
// (Resto) take alike, over the cart and the payment box (SalePanel) each
// puts on its screen: the shop's preferences, the totals, the received
// amount, "VENTE" behind the open-register gate, "CREDIT", the price change
// of a cart row, the payment, complement and credit dialogs, and the
// recording of the sale. Each screen keeps its own grid and chips and draws
// them in build().
//
// The totals are worked out here, at every rebuild, from the cart and the
// shop's VAT rate: what "VENTE" charges is never left to a screen to keep
// up to date.
class SaleScreen
    : public QWidget
    , public SaleState
{
    Q_OBJECT

public:
    // The screen's id: the sale's vid, its lines' id and its change's upid.
    qint64 saleId() const { return upid; }

    // SaleState.
    QWidget *saleWidget() override { return this; }
    std::optional<QString> saleRecu() const override { return recu; }
    qint64 saleMontant() const override { return montant; }
    qint64 saleTva() const override { return montantTva; }
    QList<CartRow> saleItems() const override { return items; }
    SaleRecorder::Cart saleCart() const override { return m_cart; }
    void createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                     const QString &tvaText) override;
    void alertComplement(qint64 remaining, const QString &mode) override;
    void Showdialogs3(const QList<CartRow> &cart, const QString &mode, const QString &mtc) override;

protected:
    explicit SaleScreen(QWidget *parent = nullptr);
    ~SaleScreen() override;

    // Reads the preferences `typebise`, `tva` and `uid`, then rebuilds. A
    // screen that reads more reads its own first, then calls this.
    virtual void getShop();
    // Redraws the whole screen from its state: the totals, then build().
    void rebuild();
    // The screen's own figures and view, drawn from its state with the
    // totals already worked out.
    virtual void build() = 0;

    // Acts on the panel's field, buttons and cart rows.
    void takePanel(SalePanel *panel);
    // The subtotal of the cart; the totals follow at the next rebuild().
    void recomputeMontant();

    void onRecuChanged(const QString &text);
    void onVente();
    void onCredit();

    // Dialogs.
    void Showdialogs(const CartRow &row);
    void Showdialogs2(qint64 total, const QString &tvaText);
    void watchPayment();
    void _showCaisseDialog(qint64 credit, qint64 depense);
    // Redraws the payment dialogs still open over the screen.
    void refreshDialogs();

    // State.
    qint64 upid;
    QDateTime dateVente;
    QList<CartRow> items;
    qint64 montant = 0;
    qint64 montantTva = 0;
    qint64 montantTtc = 0;
    // The shop's preferences, read by getShop(); `tva` is the VAT rate.
    QString typebise;
    QString tva;
    QString uid;
    std::optional<QString> recu;
    QLineEdit *recuController = nullptr;
    bool paiementLance = false;
    // What the screen's sales pay; the recorder holds whether it is being
    // recorded (the busy flag enCours) or paid.
    SaleRecorder::Cart m_cart = SaleRecorder::Cart::ofScreen();
    // Worked out by the last rebuild.
    qint64 creditRestant = 0;
    qint64 depenseMois = 0;
    // The width of the box the credit form is put in before it is fitted
    // (0: the form's own).
    int m_creditFormWidth = 0;

    // View.
    SalePanel *m_panel = nullptr;
    QPointer<PaymentDialog> m_paymentDialog;
    QPointer<ComplementDialog> m_complementDialog;
};
