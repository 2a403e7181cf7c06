#pragma once

#include "models/cartrow.h"
#include "models/salewriter.h"
#include "vente/salerecorder.h"

#include <QList>
#include <QString>

#include <optional>

// What the payment dialogs (PaymentDialog, ComplementDialog, CreditDialog)
// need of the screen whose cart they settle, so they are written once. The
// shop's till and the restaurant's counter sale implement it through
// SaleScreen, the table checkout (AddVentab) directly:
//
//     class AddVentab : public QWidget, public SaleState { ... };
//     m_paymentDialog = PaymentDialog::open(this, total, u"0"_s);
//
// and a dialog calls back the screen's own openers (alertComplement,
// Showdialogs3) and createVente. Every method runs on the interface thread.
// A dialog may outlive its screen: it holds the screen through a
// SaleStateRef, which watches the screen's QWidget (saleWidget()), and does
// nothing once the screen is gone.
class SaleState
{
public:
    virtual ~SaleState() = default;

    // The screen itself (its lifetime guards the dialogs' calls).
    virtual QWidget *saleWidget() = 0;

    // The received amount typed on the screen, digits only; none while the
    // field was never changed.
    virtual std::optional<QString> saleRecu() const = 0;
    // The cart's subtotal and its VAT in whole francs.
    virtual qint64 saleMontant() const = 0;
    virtual qint64 saleTva() const = 0;
    virtual QList<CartRow> saleItems() const = 0;

    // What the screen's sales pay, as SaleRecorder knows it. The recorder
    // holds whether it is being recorded or paid; the screen redraws itself
    // and its open payment dialogs when that changes (cartChanged).
    virtual SaleRecorder::Cart saleCart() const = 0;
    // The payment busy flag: a sale of the cart is being recorded, whoever
    // started it.
    bool saleEnCours() const { return SaleRecorder::instance().stage(saleCart()) == SaleRecorder::Stage::Recording; }
    // No sale of the cart is being recorded or was: a payment may start.
    bool saleOpen() const { return SaleRecorder::instance().isOpen(saleCart()); }

    // Records the sale (not awaited): `type` "1", the first `mode`, the
    // second mode `cpar` and its amount `mtc` (both empty for one mode),
    // the VAT text `tva`. Nothing happens unless the cart is open.
    virtual void createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                             const QString &tva)
        = 0;

    // The screen's own dialog openers, called by the dialogs above: the
    // complement of a short payment (`mode`: the first mode's code), and
    // the credit dialog for `items` (`mode` and `mtc`: the first mode and
    // the remaining amount after a short payment, both empty for a sale
    // wholly on credit).
    virtual void alertComplement(qint64 remaining, const QString &mode) = 0;
    virtual void Showdialogs3(const QList<CartRow> &items, const QString &mode, const QString &mtc) = 0;

    // The sale on the screen as SaleRecorder records it: the cart, its
    // subtotal and the received amount, with the arguments of createVente.
    SaleWriter::Draft saleDraft(const QString &upid, const QDateTime &date, const QString &type, const QString &mode,
                                const QString &cpar, const QString &mtc, const QString &tva) const
    {
        SaleWriter::Draft draft;
        draft.upid = upid;
        draft.date = date;
        draft.montant = saleMontant();
        draft.items = saleItems();
        draft.recu = saleRecu();
        draft.type = type;
        draft.mode = mode;
        draft.cpar = cpar;
        draft.mtc = mtc;
        draft.tva = tva;
        return draft;
    }
};
