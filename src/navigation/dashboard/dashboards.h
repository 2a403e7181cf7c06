#pragma once

#include "common/xalisformat.h"
#include "models/boxes.h"
#include "models/cartrow.h"
#include "vente/salestate.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ChipButton;
class ComplementDialog;
class PaymentDialog;
class QLabel;
class QLineEdit;
class SalePanel;
class TileGrid;

// The shop's till: the product grid with its search and barcode entry, the
// cart, the subtotal, VAT and total, the cashier's session chips, and
// "VENTE" (behind the open-register gate) and "CREDIT". The shell makes a
// new one each time the page is shown, so every visit starts with an empty
// cart and a new id.
//
// Barcode entry adds a product whose barcode equals the search text while
// the cashier types, unless another product's barcode starts with that
// text (then Return, which scanners send after the code, adds it). The
// no-barcode placeholder "1" and an empty barcode never match.
class Dashboards
    : public QWidget
    , public SaleState
{
    Q_OBJECT

public:
    explicit Dashboards(QWidget *parent = nullptr);
    ~Dashboards() override;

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
    void openComplement(qint64 remaining, const QString &mode) override;
    void openCredit(const QList<CartRow> &cart, const QString &mode, const QString &mtc) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void getShop();
    void rebuild();
    void buildContent(const Boxes::Products &list);
    QWidget *buildTransaction(const std::shared_ptr<AllProduct> &product, QWidget *parent);

    // Dialogs.
    void Showdialogs(const CartRow &row);
    void Showdialogs2(qint64 total, const QString &tvaText);
    void watchPayment();
    void alertComplement(qint64 remaining, const QString &mode);
    void Showdialogs3(const QList<CartRow> &cart, const QString &mode, const QString &mtc);
    void _showCaisseDialog(qint64 credit, qint64 depense);

    // Cart.
    void addToCart(const AllProduct &product);
    void recomputeMontant();

    void onSearchChanged(const QString &text);
    void onSearchReturn();
    // Adds the product whose barcode is exactly `text`, when barcode entry
    // may take it; `onReturn`: the cashier (or scanner) ended the code.
    bool matchBarcode(const QString &text, bool onReturn);
    void onRecuChanged(const QString &text);
    void onVente();
    void onCredit();
    void takeSearchFocus();

    // State.
    qint64 upid;
    QDateTime dateVente;
    QList<CartRow> items;
    qint64 montant = 0;
    qint64 montantTva = 0;
    qint64 montantTtc = 0;
    std::optional<QString> recu;
    QLineEdit *recuController = nullptr;
    QLineEdit *rechercheController = nullptr;
    Boxes::Products produits;
    bool paiementLance = false;
    // What the screen's sales pay; the recorder holds whether it is being
    // recorded (the busy flag enCours) or paid.
    SaleRecorder::Cart m_cart = SaleRecorder::Cart::ofScreen();
    QString boutique;
    QString typebise;
    QString uid;
    QString tva;
    std::optional<qint64> venteSession;
    std::optional<qint64> creditSession;
    std::optional<qint64> depenseSession;
    XalisFormat xalisFormat;
    // Worked out by the last rebuild.
    qint64 creditRestant = 0;
    qint64 depenseMois = 0;

    // View.
    bool m_searchClearing = false;
    QLabel *m_boutiqueLabel = nullptr;
    ChipButton *m_depenseChip = nullptr;
    ChipButton *m_creditChip = nullptr;
    ChipButton *m_venteChip = nullptr;
    TileGrid *m_grid = nullptr;
    QLabel *m_noProducts = nullptr;
    SalePanel *m_panel = nullptr;
    QPointer<PaymentDialog> m_paymentDialog;
    QPointer<ComplementDialog> m_complementDialog;
};
