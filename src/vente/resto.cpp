/*
 * Runs the restaurant's sales screen on two pages: table tiles, and a counter sale with a
 * searchable menu, a cart and the payment panel. The constructor reads the tables and products
 * from their boxes and builds both pages. build writes the screen's state into the widgets:
 * session figures on the chips, each table's open-order amount, the cart and the totals. rebuild
 * is called after every change. A table tap either opens the table's open order or creates one.
 * creatingTabid blocks further taps until the new order has been stored and sent through
 * ChangeSender, and the order page opens after that. Menu taps add to items, and search filters
 * the products afresh from the box.
 */
#include "vente/resto.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "crm/credit.h"
#include "crm/depense.h"
#include "models/allproduct.h"
#include "models/alltabale.h"
#include "models/allventab.h"
#include "models/recordtext.h"
#include "models/registersession.h"
#include "navigation/dashboard/mesventes.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "sync/changesender.h"
#include "vente/busyindicator.h"
#include "vente/chipbutton.h"
#include "vente/producttile.h"
#include "vente/salepanel.h"
#include "vente/salerecorder.h"
#include "vente/searchframe.h"
#include "vente/tilegrid.h"
#include "vente/ventab.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AppFonts::merriweatherFont;
using AppFonts::poppinsFont;
using ViewKit::flatButton;
using ViewKit::label;

namespace {

const QColor kBlue(0xFF003FA2);
const QColor kRed(0xFFE53935);
const QColor kAmber(0xFFFFB300);
const QColor kLightGrey(0xFFF1F3F6);
const QColor kPanelGrey(0xFFE4E7EB);

// The whole number is formatted with no unit; callers add the "f" where a chip or tile shows it.
QString amountText(qint64 value)
{
    return XalisFormat::format(QString::number(value));
}

QString tabStyle(bool selected)
{
    // The selected tab is filled kBlue with white text; the other is grey with black text.
    return selected
        ? u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(kBlue.name())
        : u"QPushButton { background: #DADDE2; color: black; border: none; border-radius: 8px; }"_s;
}

// A grid of tiles 5 apart that grows with them, in a scroll area named
// `prefix` + "ScrollArea" (the grid: `prefix` + "GridWidget").
QScrollArea *scrollingGrid(const QString &prefix, int maxExtent, double aspect, QWidget *parent, TileGrid **grid)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(prefix + u"ScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget plus a hidden horizontal bar keeps the grid at the scroll area's width,
    // so it scrolls vertically only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *holder = new QWidget;
    holder->setObjectName(prefix + u"HolderWidget"_s);
    holder->setStyleSheet(u"#%1 { background: transparent; }"_s.arg(holder->objectName()));
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    *grid = new TileGrid(TileGrid::Fill::Scroll, maxExtent, 5, aspect, holder);
    (*grid)->setObjectName(prefix + u"GridWidget"_s);
    holderColumn->addWidget(*grid);
    // The stretch under the grid keeps the tiles at the top when they do not fill the height.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

} // namespace

Resto::Resto(QWidget *parent)
    : SaleScreen(parent)
    , lastVentabId(upid)
{
    // The restaurant puts the credit form in a box 400 wide before fitting it.
    m_creditFormWidth = 400;
    setObjectName(u"restoWidget"_s);
    ViewKit::fillBackground(this, kLightGrey);

    // The table list is read once here; produits is later replaced on each search.
    for (const auto &table : Boxes::getTabales()->records<AllTabale>()) {
        tables.append(table);
    }
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        produits.append(product);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    // ---- Tab bar and chips.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    m_tablesTab = flatButton(u"TABLES"_s, u"tablesTabButton"_s, this);
    m_directsTab = flatButton(u"VENTES DIRECTS"_s, u"directsTabButton"_s, this);
    for (QPushButton *tab : {m_tablesTab, m_directsTab}) {
        tab->setFixedSize(250, 44);
        tab->setFont(poppinsFont(14, QFont::Bold));
        bar->addWidget(tab);
    }
    // 0 and 1 are the order in which the pages are added to m_pages, and onglet indexes it.
    connect(m_tablesTab, &QPushButton::clicked, this, [this] { selectTab(0); });
    connect(m_directsTab, &QPushButton::clicked, this, [this] { selectTab(1); });
    bar->addStretch(1);

    m_depenseChip = new ChipButton(u"Dépenses"_s, kRed, u"depense"_s, ChipButton::Shape::Stack, this);
    m_creditChip = new ChipButton(u"Crédit"_s, kAmber, u"credit"_s, ChipButton::Shape::Stack, this);
    m_venteChip = new ChipButton(u"Vente"_s, kBlue, u"vente"_s, ChipButton::Shape::Stack, this);
    for (ChipButton *chip : {m_depenseChip, m_creditChip, m_venteChip}) {
        bar->addWidget(chip);
    }
    // The lists behind the chips; their figures may have changed when one closes.
    const auto refresh = [this] { rebuild(); };
    m_depenseChip->opens([] { return new Depense; }, this, refresh);
    m_creditChip->opens([] { return new Credit; }, this, refresh);
    // The lambda captures this, so MesVentes gets the cashier's uid and session start current when
    // the chip is tapped.
    m_venteChip->opens([this] { return new MesVentes(uid, typebise, debutSession); }, this, refresh);
    column->addLayout(bar);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"restoPagesWidget"_s);
    column->addWidget(m_pages, 1);

    // ---- Tab "TABLES": the tiles on a light-grey panel.
    auto *tablesPage = new QFrame(m_pages);
    tablesPage->setObjectName(u"tablesFrame"_s);
    tablesPage->setStyleSheet(u"#tablesFrame { background: %1; border-radius: 14px; }"_s.arg(kPanelGrey.name()));
    auto *tablesColumn = new QVBoxLayout(tablesPage);
    tablesColumn->setContentsMargins(12, 12, 12, 12);
    m_noTables = label(u"Pas de produits!"_s, poppinsFont(18), u"noTablesLabel"_s, tablesPage);
    m_noTables->setAlignment(Qt::AlignCenter);
    // The label and the scroll area share one slot; buildContent shows only one of them.
    tablesColumn->addWidget(m_noTables, 1);
    m_tableScroll = scrollingGrid(u"tables"_s, 160, 30.0 / 29.0, tablesPage, &m_tableGrid);
    tablesColumn->addWidget(m_tableScroll, 1);
    m_pages->addWidget(tablesPage);

    // ---- Tab "VENTES DIRECTS": menu on the left, cart and payment on the right.
    auto *directPage = new QWidget(m_pages);
    directPage->setObjectName(u"directsWidget"_s);
    auto *directRow = new QHBoxLayout(directPage);
    directRow->setContentsMargins(0, 0, 0, 0);
    directRow->setSpacing(16);

    auto *left = new QWidget(directPage);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    leftColumn->addWidget(label(u"AuJourd'hui"_s, poppinsFont(20, QFont::Bold), u"headingLabel"_s, left));

    auto *search = new SearchFrame(4, left);
    m_searchLineEdit = search->lineEdit();
    connect(m_searchLineEdit, &QLineEdit::textChanged, this, &Resto::onSearchChanged);
    leftColumn->addWidget(search);

    m_noProducts = label(u"Pas de produits!"_s, poppinsFont(18), u"noProductsLabel"_s, left);
    m_noProducts->setAlignment(Qt::AlignCenter);
    leftColumn->addWidget(m_noProducts, 1);
    m_menuScroll = scrollingGrid(u"menu"_s, 200, 0.9375, left, &m_menuGrid);
    leftColumn->addWidget(m_menuScroll, 1);
    directRow->addWidget(left, 1);

    SalePanel::Options panel;
    panel.emptyPicture = false;
    panel.paymentHeight = 265;
    panel.stretchAboveButtons = true;
    panel.rowLook.rightMargin = 10;
    panel.rowLook.qtWidth = 34;
    panel.rowLook.removable = false;
    takePanel(new SalePanel(panel, directPage));
    directRow->addWidget(m_panel);
    m_pages->addWidget(directPage);

    // The tiles are built before the cart signal is connected, so the first rebuild finds them in
    // place.
    buildContent(tables);
    buildProductContent(produits);
    // The counter cart's stage, and a table order paid (its tile's amount).
    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, &Resto::rebuild);
    getShop();
}

Resto::~Resto() = default;

void Resto::build()
{
    // The session figures, while this cashier's session is open; otherwise
    // they keep what they were.
    debutSession = RegisterSession::debutSession(uid);
    if (debutSession) {
        venteSession = RegisterSession::sessionSum(*debutSession, 1, uid);
        creditSession = RegisterSession::sessionSum(*debutSession, 2, uid);
    }
    // These two are read whether or not a session is open.
    creditRestant = RegisterSession::creditRestant();
    depenseMois = RegisterSession::depenseMois();

    m_depenseChip->amountLabel()->setText(amountText(depenseMois));
    // A credit of zero or below shows "0.00f"; the expense chip shows its figure with no "f".
    m_creditChip->amountLabel()->setText(creditRestant > 0 ? amountText(creditRestant) + u"f"_s : u"0.00f"_s);
    // The sale chip adds the session's sales and credits.
    m_venteChip->amountLabel()->setText(amountText(venteSession + creditSession));

    m_tablesTab->setStyleSheet(tabStyle(onglet == 0));
    m_directsTab->setStyleSheet(tabStyle(onglet == 1));
    m_pages->setCurrentIndex(onglet);

    // Table tiles: the amount of each table's open order, read anew.
    for (const TableTile &tile : std::as_const(m_tableTiles)) {
        bool unreadable = false;
        // Each build reads the amount anew from the box, so it follows changes made on the order
        // page.
        const std::optional<qint64> amount = montantCommande(tile.table->tabid, &unreadable);
        tile.amount->setText(amount ? amountText(*amount) + u"f"_s : u"0.00f"_s);
        if (unreadable) {
            // This is the first open order, the same one montantCommande read. reportedUnreadable
            // lives as long as the screen, so each bad order is logged once however often the
            // screen rebuilds.
            const std::shared_ptr<AllVentab> order = commandesOuvertes(tile.table->tabid).value(0);
            if (order && !reportedUnreadable.contains(order->boxKey())) {
                reportedUnreadable.append(order->boxKey());
                qWarning().noquote() << "table order" << order->vtid << "of table" << tile.table->tabid
                                     << "has unreadable lines; shown as empty";
            }
        }
        // A null creatingTabid means no order is being created; the busy indicator replaces the
        // amount on that one tile.
        const bool creating = !creatingTabid.isNull() && tile.table->tabid == creatingTabid;
        tile.busy->setVisible(creating);
        tile.amount->setVisible(!creating);
    }

    // Cart and payment box.
    m_panel->setItems(items);
    m_panel->setTotals(montant, montantTva, montantTtc);
    // A cart being recorded or paid offers no payment.
    m_panel->venteButton()->setEnabled(saleOpen());
    m_panel->creditButton()->setEnabled(saleOpen());
    refreshDialogs();
}

void Resto::selectTab(int tab)
{
    onglet = tab;
    rebuild();
}

// ---- Tables ----

QList<std::shared_ptr<AllVentab>> Resto::commandesOuvertes(const QString &tabid)
{
    QList<std::shared_ptr<AllVentab>> open;
    for (auto &order : Boxes::getVentabs()->records<AllVentab>()) {
        // An order is open while its vid is empty; createVentab stores new orders that way.
        if (order->tabid == tabid && order->vid.isEmpty()) {
            open.append(std::move(order));
        }
    }
    return open;
}

std::optional<qint64> Resto::montantCommande(const QString &tabid, bool *unreadable)
{
    if (unreadable) {
        *unreadable = false;
    }
    // Only the first open order counts; value(0) gives a null pointer when there is none, and the
    // tile then shows "0.00f".
    const std::shared_ptr<AllVentab> order = commandesOuvertes(tabid).value(0);
    if (!order || order->selecteds.isEmpty()) {
        return std::nullopt;
    }
    // Lines that cannot be read set *unreadable and give no amount, rather than a partial sum.
    const std::optional<QList<CartRow>> lines = CartRow::fromListText(order->selecteds.toUtf8());
    if (!lines) {
        if (unreadable) {
            *unreadable = true;
        }
        return std::nullopt;
    }
    return CartRow::subtotal(*lines);
}

void Resto::buildContent(const QList<std::shared_ptr<AllTabale>> &list)
{
    // Tiles are replaced wholesale, so build only visits the current tables.
    m_tableTiles.clear();
    QList<QWidget *> buttons;
    for (const auto &table : list) {
        const TableTile tile = buildTransaction(table, m_tableGrid);
        m_tableTiles.append(tile);
        buttons.append(tile.button);
    }
    m_tableGrid->setTiles(buttons);
    m_noTables->setVisible(list.isEmpty());
    m_tableScroll->setVisible(!list.isEmpty());
}

Resto::TableTile Resto::buildTransaction(const std::shared_ptr<AllTabale> &table, QWidget *parent)
{
    TableTile tile;
    tile.table = table;
    tile.button = flatButton(QString(), u"tableTileButton"_s, parent);
    tile.button->setProperty("tabid", table->tabid);
    tile.button->setStyleSheet(u"QPushButton { background: white; border: none; border-radius: 12px; }"
                               " QPushButton:pressed { background: #F3F4F6; }"_s);
    auto *column = new QVBoxLayout(tile.button);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(6);
    column->addStretch(1);
    QLabel *word = label(u"TABLE"_s, poppinsFont(16, QFont::Bold), u"tableWordLabel"_s, tile.button);
    word->setAlignment(Qt::AlignCenter);
    column->addWidget(word);
    QLabel *number
        = label(QString::number(table->boxKey() + 1), poppinsFont(13, QFont::Bold), u"tableNumberLabel"_s, tile.button);
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(30, 30);
    number->setStyleSheet(u"background: %1; color: white; border-radius: 15px;"_s.arg(kBlue.name()));
    column->addWidget(number, 0, Qt::AlignHCenter);
    tile.amount = label(u"0.00f"_s, merriweatherFont(14), u"tableAmountLabel"_s, tile.button);
    tile.amount->setAlignment(Qt::AlignCenter);
    column->addWidget(tile.amount);
    tile.busy = new BusyIndicator(20, kBlue, tile.button);
    tile.busy->setObjectName(u"tableBusyIndicator"_s);
    tile.busy->hide();
    column->addWidget(tile.busy, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The weak pointer keeps the connection from holding the table alive; a tap after it is
    // released does nothing.
    const std::weak_ptr<AllTabale> weak = table;
    connect(tile.button, &QPushButton::clicked, this, [this, weak] {
        if (const auto t = weak.lock()) {
            onTableTapped(t);
        }
    });
    return tile;
}

void Resto::onTableTapped(const std::shared_ptr<AllTabale> &table)
{
    // One order at a time: a second tap while the first order is being
    // stored and sent would open a second page, or a second order.
    if (!creatingTabid.isNull()) {
        return;
    }
    // With no register session open, the register dialog is shown with the current figures and no
    // order is touched.
    if (!RegisterSession::isOpen()) {
        _showCaisseDialog(creditRestant, depenseMois);
        return;
    }
    const QList<std::shared_ptr<AllVentab>> open = commandesOuvertes(table->tabid);
    if (!open.isEmpty()) {
        // An existing order's page rebuilds this screen when closed, so its tile shows the new
        // amount.
        openVenteTab(table, open.first(), true);
        return;
    }
    createVentab(table->tabid, table);
}

qint64 Resto::nextVentabId()
{
    // Two tables opened in the same millisecond, or on a pinned clock,
    // still get two ids; each differs from the counter sale's upid too.
    lastVentabId = qMax(Clock::nowMs(), lastVentabId + 1);
    return lastVentabId;
}

void Resto::createVentab(const QString &tabid, const std::shared_ptr<AllTabale> &table)
{
    // The id is set before rebuild, so the tile shows its busy indicator and further taps are
    // ignored.
    creatingTabid = tabid;
    rebuild();
    // The session is read at tap time and captured, so the request uses it even if the online
    // check takes a while.
    const Session session = Session::read();
    ChangeSender::whenOnlineKnown(this, [this, tabid, table, session](bool online) {
        // Each order has an id of its own, so the service can tell the
        // orders of two tables apart when they are paid. It is dated when
        // it is opened, like a sale when it is paid.
        const qint64 id = nextVentabId();
        auto order = std::make_shared<AllVentab>();
        order->vtid = RecordText::idText(id);
        order->selecteds = u""_s;
        order->tabid = tabid;
        // An empty vid makes the new order count as open for commandesOuvertes.
        order->vid = u""_s;
        order->date = RecordText::dateTimeText(Clock::now());
        // The record names its author by user id; the wire keeps the token.
        order->auteur = session.uid.isNull() ? u""_s : session.uid;

        // Noted under the key the order is about to get, then stored.
        const qint64 key = Boxes::nextKey(&Boxes::getVentabs);
        ChangeRequest request(order->vtid, u"ventabs&create=yes"_s);
        request.session = session;
        request.online = online;
        request.printAnswer = true;
        request.fields = {{u"token"_s, session.token}, {u"shopid"_s, session.shopid}, {u"device"_s, session.device},
                          {u"vid"_s, order->vid},      {u"vtid"_s, order->vtid},      {u"tabid"_s, order->tabid},
                          {u"date"_s, order->date}};
        // The stored record keeps the user id in auteur, while the map sent over the wire replaces
        // it with the token.
        const RecordMap map = RecordMap::ofFields(*order, {u"vid"_s, u"tabid"_s, u"selecteds"_s, u"vtid"_s, u"date"_s})
                                  .add(u"auteur"_s, session.token.isNull() ? u""_s : session.token);
        request.changes = {ChangeRequest::Change(u"ventab"_s, u"create"_s, map, QString::number(key))};
        // The store callback and the outcome callback share this holder; store fills it and the
        // outcome reads it.
        auto stored = std::make_shared<std::shared_ptr<AllVentab>>();
        request.store = [order, tabid, stored] {
            Box *box = Boxes::getVentabs();
            QString error;
            // A negative result from add is a failure; false tells ChangeSender that nothing was
            // stored.
            if (box->add(BoxValue(BoxValue::Record(order)), &error) < 0) {
                qWarning().noquote() << "table order of table" << tabid << "not stored:" << error;
                return false;
            }
            *stored = box->lastRecord<AllVentab>();
            return true;
        };
        ChangeSender::send(std::move(request), this, [this, table, stored](const ChangeOutcome &outcome) {
            // The id is cleared on every outcome, failures included, so the table can be tapped
            // again.
            creatingTabid = QString();
            rebuild();
            if (!outcome.stored) {
                return;
            }
            // When the session changed, the order stays stored but no page is opened.
            if (!outcome.sessionChanged) {
                // A fresh order's page is pushed without a rebuild on close, unlike an existing
                // order's.
                openVenteTab(table, *stored, false);
            }
        });
    });
}

void Resto::openVenteTab(const std::shared_ptr<AllTabale> &table, const std::shared_ptr<AllVentab> &ventab,
                         bool rebuildWhenClosed)
{
    Navigator *nav = Navigator::instance();
    // Without a navigator, no page is opened.
    if (!nav) {
        return;
    }
    auto *page = new VenteTab(table, ventab);
    nav->push(page);
    if (rebuildWhenClosed) {
        nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
    }
}

// ---- Menu and cart ----

void Resto::buildProductContent(const Boxes::Products &list)
{
    QList<QWidget *> tiles;
    tiles.reserve(list.size());
    for (const auto &product : list) {
        tiles.append(buildProducts(product, m_menuGrid));
    }
    m_menuGrid->setTiles(tiles);
    m_noProducts->setVisible(list.isEmpty());
    m_menuScroll->setVisible(!list.isEmpty());
}

QWidget *Resto::buildProducts(const std::shared_ptr<AllProduct> &product, QWidget *parent)
{
    auto *tile = new ProductTile(product, ProductTile::Look::Menu, parent);
    connect(tile, &ProductTile::tapped, this, [this](const AllProduct &p) {
        // The totals are worked out again before rebuild so the panel shows them along with the
        // new row.
        CartRow::addOne(items, p);
        recomputeMontant();
        rebuild();
    });
    return tile;
}

void Resto::onSearchChanged(const QString &text)
{
    // The match is a case-insensitive substring of the name or the barcode field; empty text
    // matches every product, since every string contains the empty one.
    const QString needle = text.toLower();
    // The list is rebuilt from the box on each keystroke rather than from the previous result, so
    // deleting characters widens it again.
    produits.clear();
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        if (product->nom.toLower().contains(needle) || product->upcean.toLower().contains(needle)) {
            produits.append(product);
        }
    }
    buildProductContent(produits);
    rebuild();
}
