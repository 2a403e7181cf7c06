#pragma once

#include "common/xalisformat.h"
#include "models/boxes.h"
#include "vente/salescreen.h"

#include <QString>

#include <optional>

class ChipButton;
class QLabel;
class QLineEdit;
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
class Dashboards : public SaleScreen
{
    Q_OBJECT

public:
    explicit Dashboards(QWidget *parent = nullptr);
    ~Dashboards() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void getShop() override;
    void build() override;
    void buildContent(const Boxes::Products &list);
    QWidget *buildTransaction(const std::shared_ptr<AllProduct> &product, QWidget *parent);

    // Cart.
    void addToCart(const AllProduct &product);

    void onSearchChanged(const QString &text);
    void onSearchReturn();
    // Adds the product whose barcode is exactly `text`, when barcode entry
    // may take it; `onReturn`: the cashier (or scanner) ended the code.
    bool matchBarcode(const QString &text, bool onReturn);
    void takeSearchFocus();

    // State.
    QLineEdit *rechercheController = nullptr;
    Boxes::Products produits;
    QString boutique;
    std::optional<qint64> venteSession;
    std::optional<qint64> creditSession;
    std::optional<qint64> depenseSession;
    XalisFormat xalisFormat;

    // View.
    bool m_searchClearing = false;
    QLabel *m_boutiqueLabel = nullptr;
    ChipButton *m_depenseChip = nullptr;
    ChipButton *m_creditChip = nullptr;
    ChipButton *m_venteChip = nullptr;
    TileGrid *m_grid = nullptr;
    QLabel *m_noProducts = nullptr;
};
