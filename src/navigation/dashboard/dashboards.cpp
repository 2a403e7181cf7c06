#include "navigation/dashboard/dashboards.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/credit.h"
#include "crm/depense.h"
#include "models/allproduct.h"
#include "models/registersession.h"
#include "navigation/dashboard/mesventes.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "vente/chipbutton.h"
#include "vente/producttile.h"
#include "vente/salepanel.h"
#include "vente/salerecorder.h"
#include "vente/searchframe.h"
#include "vente/tilegrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AppFonts::poppinsFont;
using ViewKit::label;

namespace {

const QColor kBlue(0xFF003FA2);
const QColor kGreen(0xFF039708);
const QColor kRed(0xFFE53935);
const QColor kAmber(0xFFFFB300);
const QColor kLightGrey(0xFFF1F3F6);

// Tiles at most 120 wide, 5 apart, 1.1 times as high as wide.
constexpr int kTileMaxWidth = 120;
constexpr int kTileSpacing = 5;
constexpr double kTileAspect = 1.0 / 1.1;

QColor accent(const QString &typebise)
{
    return typebise == u"4" ? kGreen : kBlue;
}

} // namespace

Dashboards::Dashboards(QWidget *parent)
    : SaleScreen(parent)
{
    setObjectName(u"dashboardsWidget"_s);
    ViewKit::fillBackground(this, kLightGrey);

    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        produits.append(product);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);

    // ---- Left column: header, search, grid.
    auto *left = new QWidget(this);
    left->setObjectName(u"leftColumnWidget"_s);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_boutiqueLabel = label(QString(), poppinsFont(20, QFont::Bold), u"boutiqueLabel"_s, left);
    header->addWidget(m_boutiqueLabel, 1);
    m_depenseChip = new ChipButton(u"Dépenses"_s, kRed, u"depense"_s, ChipButton::Shape::Row, left);
    m_creditChip = new ChipButton(u"Crédit"_s, kAmber, u"credit"_s, ChipButton::Shape::Row, left);
    m_venteChip = new ChipButton(u"Vente"_s, kBlue, u"vente"_s, ChipButton::Shape::Row, left);
    for (ChipButton *chip : {m_depenseChip, m_creditChip, m_venteChip}) {
        header->addWidget(chip);
    }
    // The lists behind the chips; their figures may have changed when one closes.
    const auto refresh = [this] { rebuild(); };
    m_depenseChip->opens([] { return new Depense; }, this, refresh);
    m_creditChip->opens([] { return new Credit; }, this, refresh);
    m_venteChip->opens([this] { return new MesVentes(uid, typebise, std::nullopt); }, this, refresh);
    leftColumn->addLayout(header);

    auto *search = new SearchFrame(6, left);
    rechercheController = search->lineEdit();
    connect(rechercheController, &QLineEdit::textChanged, this, &Dashboards::onSearchChanged);
    connect(rechercheController, &QLineEdit::returnPressed, this, &Dashboards::onSearchReturn);
    leftColumn->addWidget(search);

    m_grid = new TileGrid(TileGrid::Fill::Fit, kTileMaxWidth, kTileSpacing, kTileAspect, left);
    m_grid->setObjectName(u"productGridWidget"_s);
    leftColumn->addWidget(m_grid, 1);
    m_noProducts = label(u"Pas de produits!"_s, poppinsFont(18), u"noProductsLabel"_s, left);
    m_noProducts->setAlignment(Qt::AlignCenter);
    leftColumn->addWidget(m_noProducts, 1);
    row->addWidget(left, 1);

    // ---- Right column: the cart and the payment box.
    takePanel(new SalePanel(SalePanel::Options(), this));
    row->addWidget(m_panel);

    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, [this](const QString &key) {
        if (key == m_cart.key) {
            rebuild();
        }
    });
    getShop();
}

Dashboards::~Dashboards() = default;

void Dashboards::getShop()
{
    boutique = Preferences::instance().getString(u"boutique"_s);
    SaleScreen::getShop();
}

void Dashboards::build()
{
    // The cashier's session figures, when this cashier opened the register.
    if (const std::optional<QString> debutSession = RegisterSession::debutSession(uid)) {
        venteSession = RegisterSession::sessionSum(*debutSession, 1, uid);
        creditSession = RegisterSession::sessionSum(*debutSession, 2, uid);
        depenseSession = RegisterSession::sessionSum(*debutSession, 3, uid);
    }
    creditRestant = RegisterSession::creditRestant();
    depenseMois = RegisterSession::depenseMois();

    // Header.
    m_boutiqueLabel->setText(boutique.toUpper());
    m_venteChip->setBackground(accent(typebise));
    auto sum = [this](const std::optional<qint64> &value) {
        return value ? xalisFormat(QString::number(*value)) : QString();
    };
    m_depenseChip->amountLabel()->setText(sum(depenseSession));
    m_creditChip->amountLabel()->setText(creditRestant > 0 ? sum(creditSession) + u"f"_s : u"0.00f"_s);
    m_venteChip->amountLabel()->setText(sum(venteSession) + u"f"_s);

    // Grid.
    buildContent(produits);

    // Cart and payment box.
    m_panel->setItems(items);
    m_panel->setTotals(montant, montantTva, montantTtc);
    m_panel->setVenteColour(accent(typebise));
    // A cart being recorded or paid offers no payment.
    m_panel->venteButton()->setEnabled(saleOpen());
    m_panel->creditButton()->setEnabled(saleOpen());

    refreshDialogs();
    if (rechercheController->text().isEmpty()) {
        takeSearchFocus();
    }
}

void Dashboards::takeSearchFocus()
{
    // Scanned characters land in the search field, but never while a
    // dialog or another page lies over the screen.
    Navigator *nav = Navigator::instance();
    QWidget *top = nav ? nav->topRoute() : nullptr;
    if (nav && top && top != this && !top->isAncestorOf(this)) {
        return;
    }
    rechercheController->setFocus(Qt::OtherFocusReason);
}

void Dashboards::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (rechercheController->text().isEmpty()) {
        takeSearchFocus();
    }
}

void Dashboards::buildContent(const Boxes::Products &list)
{
    m_grid->setVisible(!list.isEmpty());
    m_noProducts->setVisible(list.isEmpty());
    m_grid->setTileFactory(list.size(),
                           [this, list](qsizetype i, QWidget *parent) { return buildTransaction(list.at(i), parent); });
}

QWidget *Dashboards::buildTransaction(const std::shared_ptr<AllProduct> &product, QWidget *parent)
{
    auto *tile = new ProductTile(product, ProductTile::Look::Till, parent);
    connect(tile, &ProductTile::tapped, this, &Dashboards::addToCart);
    return tile;
}

void Dashboards::addToCart(const AllProduct &product)
{
    CartRow::addOne(items, product);
    recomputeMontant();
    rebuild();
}

void Dashboards::onSearchChanged(const QString &text)
{
    if (m_searchClearing) {
        return;
    }
    produits = Boxes::searchProducts(text);
    rebuild();
    matchBarcode(text, false);
}

void Dashboards::onSearchReturn()
{
    matchBarcode(rechercheController->text(), true);
}

bool Dashboards::matchBarcode(const QString &text, bool onReturn)
{
    // "1" is what a product saved without a barcode carries.
    if (text.isEmpty() || text == u"1") {
        return false;
    }
    std::shared_ptr<AllProduct> match;
    bool longerCode = false;
    for (const auto &product : std::as_const(produits)) {
        if (product->upcean == text) {
            if (!match) {
                match = product;
            }
        } else if (product->upcean.startsWith(text)) {
            longerCode = true;
        }
    }
    // While typing, 123 must not be taken when 1234 is being scanned.
    if (!match || (longerCode && !onReturn)) {
        return false;
    }
    CartRow::addOne(items, *match);
    recomputeMontant();
    m_searchClearing = true;
    rechercheController->clear();
    m_searchClearing = false;
    produits.clear();
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        produits.append(product);
    }
    rebuild();
    return true;
}
