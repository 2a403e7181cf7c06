#include "vente/resto.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/myseparator.h"
#include "common/thousandsseparatorinputformatter.h"
#include "common/xalisformat.h"
#include "crm/credit.h"
#include "crm/depense.h"
#include "models/allproduct.h"
#include "models/alltabale.h"
#include "models/allventab.h"
#include "models/recordtext.h"
#include "models/registersession.h"
#include "models/saletotals.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/mesventes.h"
#include "navigation/navigator.h"
#include "platform/net/changesender.h"
#include "platform/net/connectivity.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "vente/busyindicator.h"
#include "vente/complementdialog.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/prixdialog.h"
#include "vente/salerecorder.h"
#include "vente/ventab.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF003FA2);
const QColor kRed(0xFFE53935);
const QColor kAmber(0xFFFFB300);
const QColor kLightGrey(0xFFF1F3F6);
const QColor kPanelGrey(0xFFE4E7EB);
const QString kEmptyRecuMessage = u"Renseignez montant d'abord !"_s;

QFont poppins(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(AppFonts::poppins());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont merriweather(int pixelSize, QFont::Weight weight = QFont::Bold)
{
    QFont font(AppFonts::merriweather());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    if (!name.isEmpty()) {
        l->setObjectName(name);
    }
    return l;
}

QString amountText(qint64 value)
{
    return XalisFormat::format(QString::number(value));
}

// The picture scaled to cover `size`, cropped to it, corners rounded.
QPixmap coverPixmap(const QString &path, const QSize &size, int radius)
{
    QPixmap out(size);
    out.fill(Qt::transparent);
    const QPixmap source(path);
    if (source.isNull() || size.isEmpty()) {
        return out;
    }
    const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(QPoint(0, 0), scaled,
                       QRect((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                             size.height()));
    return out;
}

QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString tabStyle(bool selected)
{
    return selected ? u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(
                          kBlue.name())
                    : u"QPushButton { background: #DADDE2; color: black; border: none; border-radius: 8px; }"_s;
}

} // namespace

namespace resto_detail {

// Tiles at most `maxExtent` wide, `spacing` apart both ways, as many to a
// row as that allows, each `aspect` times as wide as high. It grows in
// height with its tiles, for a scroll area around it.
class TileGrid : public QWidget
{
public:
    TileGrid(int maxExtent, int spacing, double aspect, QWidget *parent)
        : QWidget(parent)
        , m_maxExtent(maxExtent)
        , m_spacing(spacing)
        , m_aspect(aspect)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Takes the tiles over (they become children) and drops the former ones.
    void setTiles(const QList<QWidget *> &tiles)
    {
        for (QWidget *tile : std::as_const(m_tiles)) {
            tile->hide();
            tile->deleteLater();
        }
        m_tiles = tiles;
        for (QWidget *tile : std::as_const(m_tiles)) {
            tile->setParent(this);
            tile->show();
        }
        relayout();
        updateGeometry();
    }

    const QList<QWidget *> &tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (m_tiles.isEmpty() || width <= 0) {
            return 0;
        }
        const int columns = columnsFor(width);
        const int rows = int((m_tiles.size() + columns - 1) / columns);
        return int(std::ceil(rows * tileHeight(width) + (rows - 1) * m_spacing));
    }
    QSize sizeHint() const override { return QSize(m_maxExtent, heightForWidth(m_maxExtent)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    // As many columns as it takes to keep each tile within the maximum.
    int columnsFor(int width) const
    {
        return qMax(1, int(std::ceil(double(width) / double(m_maxExtent + m_spacing))));
    }
    double tileWidth(int width) const
    {
        const int columns = columnsFor(width);
        return double(width - m_spacing * (columns - 1)) / columns;
    }
    double tileHeight(int width) const { return tileWidth(width) / m_aspect; }

    void relayout()
    {
        const int w = width();
        if (w <= 0) {
            return;
        }
        const int columns = columnsFor(w);
        const double tw = tileWidth(w);
        const double th = tileHeight(w);
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const int row = int(i / columns);
            const int column = int(i % columns);
            m_tiles.at(i)->setGeometry(
                QRectF(column * (tw + m_spacing), row * (th + m_spacing), tw, th).toRect());
        }
    }

    int m_maxExtent;
    int m_spacing;
    double m_aspect;
    QList<QWidget *> m_tiles;
};

} // namespace resto_detail

using resto_detail::TileGrid;

Resto::Resto(QWidget *parent)
    : QWidget(parent)
    , upid(Clock::nowMs())
    , dateVente(Clock::now())
    , lastVentabId(upid)
{
    setObjectName(u"restoWidget"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);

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
        tab->setFont(poppins(14, QFont::Bold));
        bar->addWidget(tab);
    }
    connect(m_tablesTab, &QPushButton::clicked, this, [this] { selectTab(0); });
    connect(m_directsTab, &QPushButton::clicked, this, [this] { selectTab(1); });
    bar->addStretch(1);

    auto makeChip = [this, bar](const QString &caption, const QColor &colour, const QString &name,
                                QLabel **amount) {
        QPushButton *chip = flatButton(QString(), name + u"ChipButton"_s, this);
        chip->setFixedSize(160, 52);
        chip->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 12px; }"_s.arg(colour.name()));
        auto *inner = new QVBoxLayout(chip);
        inner->setContentsMargins(12, 5, 12, 5);
        inner->setSpacing(1);
        QLabel *box = label(caption, poppins(10, QFont::DemiBold), QString(), chip);
        box->setStyleSheet(u"background: white; color: %1; border-radius: 5px; padding: 0px 6px;"_s.arg(colour.name()));
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        inner->addWidget(box, 0, Qt::AlignLeft);
        *amount = label(QString(), merriweather(13), name + u"AmountLabel"_s, chip);
        (*amount)->setStyleSheet(u"color: white;"_s);
        inner->addWidget(*amount);
        bar->addWidget(chip);
        return chip;
    };
    QPushButton *depenseChip = makeChip(u"Dépenses"_s, kRed, u"depense"_s, &m_depenseAmount);
    QPushButton *creditChip = makeChip(u"Crédit"_s, kAmber, u"credit"_s, &m_creditAmount);
    QPushButton *venteChip = makeChip(u"Vente"_s, kBlue, u"vente"_s, &m_venteAmount);
    connect(depenseChip, &QPushButton::clicked, this, [this] { openChipPage(new Depense); });
    connect(creditChip, &QPushButton::clicked, this, [this] { openChipPage(new Credit); });
    connect(venteChip, &QPushButton::clicked, this,
            [this] { openChipPage(new MesVentes(uid, typebise, debutSession)); });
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
    m_noTables = label(u"Pas de produits!"_s, poppins(18), u"noTablesLabel"_s, tablesPage);
    m_noTables->setAlignment(Qt::AlignCenter);
    tablesColumn->addWidget(m_noTables, 1);
    m_tableScroll = new QScrollArea(tablesPage);
    m_tableScroll->setObjectName(u"tablesScrollArea"_s);
    m_tableScroll->setFrameShape(QFrame::NoFrame);
    m_tableScroll->setWidgetResizable(true);
    m_tableScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableScroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *tableHolder = new QWidget;
    tableHolder->setObjectName(u"tablesHolderWidget"_s);
    tableHolder->setStyleSheet(u"#tablesHolderWidget { background: transparent; }"_s);
    auto *tableHolderColumn = new QVBoxLayout(tableHolder);
    tableHolderColumn->setContentsMargins(0, 0, 0, 0);
    m_tableGrid = new TileGrid(160, 5, 30.0 / 29.0, tableHolder);
    m_tableGrid->setObjectName(u"tablesGridWidget"_s);
    tableHolderColumn->addWidget(m_tableGrid);
    tableHolderColumn->addStretch(1);
    m_tableScroll->setWidget(tableHolder);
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
    leftColumn->addWidget(label(u"AuJourd'hui"_s, poppins(20, QFont::Bold), u"headingLabel"_s, left));

    auto *search = new QFrame(left);
    search->setObjectName(u"searchFrame"_s);
    search->setStyleSheet(u"#searchFrame { background: white; border-radius: 10px; }"_s);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(14, 4, 14, 4);
    QFont glassFont(AppFonts::icons());
    glassFont.setPixelSize(16);
    glassFont.setWeight(QFont::Black);
    QLabel *glass = label(QString(QChar(0xF002)), glassFont, QString(), search); // magnifying-glass
    glass->setStyleSheet(u"color: #9E9E9E;"_s);
    searchRow->addWidget(glass);
    m_searchLineEdit = new QLineEdit(search);
    m_searchLineEdit->setObjectName(u"rechercheLineEdit"_s);
    m_searchLineEdit->setPlaceholderText(u"Rechercher"_s);
    m_searchLineEdit->setFrame(false);
    m_searchLineEdit->setFont(poppins(15));
    m_searchLineEdit->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 6px; }"_s);
    connect(m_searchLineEdit, &QLineEdit::textChanged, this, &Resto::onSearchChanged);
    searchRow->addWidget(m_searchLineEdit, 1);
    leftColumn->addWidget(search);

    m_noProducts = label(u"Pas de produits!"_s, poppins(18), u"noProductsLabel"_s, left);
    m_noProducts->setAlignment(Qt::AlignCenter);
    leftColumn->addWidget(m_noProducts, 1);
    m_menuScroll = new QScrollArea(left);
    m_menuScroll->setObjectName(u"menuScrollArea"_s);
    m_menuScroll->setFrameShape(QFrame::NoFrame);
    m_menuScroll->setWidgetResizable(true);
    m_menuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_menuScroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *menuHolder = new QWidget;
    menuHolder->setObjectName(u"menuHolderWidget"_s);
    menuHolder->setStyleSheet(u"#menuHolderWidget { background: transparent; }"_s);
    auto *menuHolderColumn = new QVBoxLayout(menuHolder);
    menuHolderColumn->setContentsMargins(0, 0, 0, 0);
    m_menuGrid = new TileGrid(200, 5, 0.9375, menuHolder);
    m_menuGrid->setObjectName(u"menuGridWidget"_s);
    menuHolderColumn->addWidget(m_menuGrid);
    menuHolderColumn->addStretch(1);
    m_menuScroll->setWidget(menuHolder);
    leftColumn->addWidget(m_menuScroll, 1);
    directRow->addWidget(left, 1);

    auto *right = new QWidget(directPage);
    right->setObjectName(u"rightColumnWidget"_s);
    right->setFixedWidth(300);
    right->setStyleSheet(u"#cartFrame, #paymentFrame { background: white; border-radius: 14px; }"_s);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(12);

    auto *cart = new QFrame(right);
    cart->setObjectName(u"cartFrame"_s);
    auto *cartColumn = new QVBoxLayout(cart);
    cartColumn->setContentsMargins(8, 10, 8, 10);
    auto *cartScroll = new QScrollArea(cart);
    cartScroll->setObjectName(u"cartScrollArea"_s);
    cartScroll->setFrameShape(QFrame::NoFrame);
    cartScroll->setWidgetResizable(true);
    cartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cartScroll->setStyleSheet(u"QScrollArea, #cartListWidget { background: white; }"_s);
    m_cartList = new QWidget;
    m_cartList->setObjectName(u"cartListWidget"_s);
    m_cartRows = new QVBoxLayout(m_cartList);
    m_cartRows->setContentsMargins(0, 0, 4, 0);
    m_cartRows->setSpacing(6);
    m_cartRows->addStretch();
    cartScroll->setWidget(m_cartList);
    cartColumn->addWidget(cartScroll, 1);
    rightColumn->addWidget(cart, 1);

    auto *payment = new QFrame(right);
    payment->setObjectName(u"paymentFrame"_s);
    payment->setFixedHeight(265);
    auto *paymentColumn = new QVBoxLayout(payment);
    paymentColumn->setContentsMargins(10, 10, 10, 10);
    paymentColumn->setSpacing(6);
    auto *totals = new QFrame(payment);
    totals->setObjectName(u"totalsFrame"_s);
    totals->setStyleSheet(u"#totalsFrame { background: #EEF0F3; border-radius: 8px; }"_s);
    auto *totalsColumn = new QVBoxLayout(totals);
    totalsColumn->setContentsMargins(12, 6, 12, 6);
    totalsColumn->setSpacing(2);
    auto totalLine = [totals, totalsColumn](const QString &caption, const QString &name, int size, bool bold) {
        auto *line = new QHBoxLayout;
        line->addWidget(label(caption, poppins(size, bold ? QFont::Bold : QFont::Medium), QString(), totals));
        line->addStretch();
        QLabel *value = label(u"0"_s, merriweather(size, bold ? QFont::Bold : QFont::Normal), name, totals);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        totalsColumn->addLayout(line);
        return value;
    };
    m_sousTotal = totalLine(u"Sous Total"_s, u"sousTotalLabel"_s, 13, false);
    m_tvaAmount = totalLine(u"Tva"_s, u"tvaLabel"_s, 13, false);
    totalsColumn->addWidget(new MySeparator(2, QColor(0xFF333333), totals));
    m_total = totalLine(u"Total"_s, u"totalLabel"_s, 16, true);
    paymentColumn->addWidget(totals);

    recuController = new QLineEdit(payment);
    recuController->setObjectName(u"recuLineEdit"_s);
    recuController->setPlaceholderText(u"Montant reçu"_s);
    recuController->setInputMethodHints(Qt::ImhDigitsOnly);
    recuController->setFont(merriweather(18));
    recuController->setStyleSheet(u"QLineEdit { border: 1px solid #BDBDBD; border-radius: 8px; padding: 4px 10px; }"
                                  " QLineEdit:focus { border-color: #003FA2; }"_s);
    new ThousandsSeparatorInputFormatter(recuController);
    connect(recuController, &QLineEdit::textChanged, this, &Resto::onRecuChanged);
    paymentColumn->addWidget(recuController);
    m_recuMessage = label(QString(), poppins(11), u"recuMessageLabel"_s, payment);
    m_recuMessage->setStyleSheet(u"color: #D32F2F;"_s);
    m_recuMessage->hide();
    paymentColumn->addWidget(m_recuMessage);
    paymentColumn->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *creditButton = flatButton(u"CREDIT"_s, u"creditButton"_s, payment);
    QPushButton *venteButton = flatButton(u"VENTE"_s, u"venteButton"_s, payment);
    for (QPushButton *button : {creditButton, venteButton}) {
        button->setFont(poppins(14, QFont::Bold));
        button->setMinimumHeight(44);
    }
    venteButton->setFixedWidth(180);
    creditButton->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(kAmber.name()));
    venteButton->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(kBlue.name()));
    connect(creditButton, &QPushButton::clicked, this, &Resto::onCredit);
    connect(venteButton, &QPushButton::clicked, this, &Resto::onVente);
    buttons->addWidget(creditButton, 1);
    buttons->addWidget(venteButton);
    paymentColumn->addLayout(buttons);
    rightColumn->addWidget(payment);
    directRow->addWidget(right);
    m_pages->addWidget(directPage);

    buildContent(tables);
    buildProductContent(produits);
    getShop();
}

Resto::~Resto() = default;

void Resto::getShop()
{
    const Preferences &prefs = Preferences::instance();
    typebise = prefs.getString(u"typebise"_s);
    tva = prefs.getString(u"tva"_s);
    uid = prefs.getString(u"uid"_s);
    rebuild();
}

void Resto::rebuild()
{
    // Totals in whole francs, the VAT rounded up once.
    const SaleTotals totals = SaleTotals::of(montant, tva);
    montantTva = totals.tva;
    montantTtc = totals.total;

    // The session figures, while this cashier's session is open; otherwise
    // they keep what they were.
    debutSession = RegisterSession::debutSession(uid);
    if (debutSession) {
        venteSession = RegisterSession::sessionSum(*debutSession, 1, uid);
        creditSession = RegisterSession::sessionSum(*debutSession, 2, uid);
    }
    creditRestant = RegisterSession::creditRestant();
    depenseMois = RegisterSession::depenseMois();

    m_depenseAmount->setText(amountText(depenseMois));
    m_creditAmount->setText(creditRestant > 0 ? amountText(creditRestant) + u"f"_s : u"0.00f"_s);
    m_venteAmount->setText(amountText(venteSession + creditSession));

    m_tablesTab->setStyleSheet(tabStyle(onglet == 0));
    m_directsTab->setStyleSheet(tabStyle(onglet == 1));
    m_pages->setCurrentIndex(onglet);

    // Table tiles: the amount of each table's open order, read anew.
    for (const TableTile &tile : std::as_const(m_tableTiles)) {
        bool unreadable = false;
        const std::optional<qint64> amount = montantCommande(tile.table->tabid, &unreadable);
        tile.amount->setText(amount ? amountText(*amount) + u"f"_s : u"0.00f"_s);
        if (unreadable) {
            const std::shared_ptr<AllVentab> order = commandesOuvertes(tile.table->tabid).value(0);
            if (order && !reportedUnreadable.contains(order->boxKey())) {
                reportedUnreadable.append(order->boxKey());
                qWarning().noquote() << "table order" << order->vtid << "of table" << tile.table->tabid
                                     << "has unreadable lines; shown as empty";
            }
        }
        const bool creating = !creatingTabid.isNull() && tile.table->tabid == creatingTabid;
        tile.busy->setVisible(creating);
        tile.amount->setVisible(!creating);
    }

    // Cart, newest row first.
    while (m_cartRows->count() > 1) {
        QLayoutItem *item = m_cartRows->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        m_cartRows->insertWidget(m_cartRows->count() - 1, buildCartRow(items.at(i), m_cartList));
    }

    m_sousTotal->setText(amountText(montant));
    m_tvaAmount->setText(amountText(montantTva));
    m_total->setText(amountText(montantTtc));

    if (m_paymentDialog) {
        m_paymentDialog->refresh();
    }
    if (m_complementDialog) {
        m_complementDialog->refresh();
    }
}

void Resto::selectTab(int tab)
{
    onglet = tab;
    rebuild();
}

void Resto::openChipPage(QWidget *page)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
    nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
}

// ---- Tables ----

QList<std::shared_ptr<AllVentab>> Resto::commandesOuvertes(const QString &tabid)
{
    QList<std::shared_ptr<AllVentab>> open;
    for (auto &order : Boxes::getVentabs()->records<AllVentab>()) {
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
    const std::shared_ptr<AllVentab> order = commandesOuvertes(tabid).value(0);
    if (!order || order->selecteds.isEmpty()) {
        return std::nullopt;
    }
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
    QLabel *word = label(u"TABLE"_s, poppins(16, QFont::Bold), u"tableWordLabel"_s, tile.button);
    word->setAlignment(Qt::AlignCenter);
    column->addWidget(word);
    QLabel *number = label(QString::number(table->boxKey() + 1), poppins(13, QFont::Bold), u"tableNumberLabel"_s,
                           tile.button);
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(30, 30);
    number->setStyleSheet(u"background: %1; color: white; border-radius: 15px;"_s.arg(kBlue.name()));
    column->addWidget(number, 0, Qt::AlignHCenter);
    tile.amount = label(u"0.00f"_s, merriweather(14), u"tableAmountLabel"_s, tile.button);
    tile.amount->setAlignment(Qt::AlignCenter);
    column->addWidget(tile.amount);
    tile.busy = new BusyIndicator(20, kBlue, tile.button);
    tile.busy->setObjectName(u"tableBusyIndicator"_s);
    tile.busy->hide();
    column->addWidget(tile.busy, 0, Qt::AlignHCenter);
    column->addStretch(1);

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
    if (!RegisterSession::isOpen()) {
        _showCaisseDialog(creditRestant, depenseMois);
        return;
    }
    const QList<std::shared_ptr<AllVentab>> open = commandesOuvertes(table->tabid);
    if (!open.isEmpty()) {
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
    creatingTabid = tabid;
    rebuild();
    const Session session = Session::read();
    Connectivity::instance().check(this, [this, tabid, table, session](bool online) {
        // Each order has an id of its own, so the service can tell the
        // orders of two tables apart when they are paid. It is dated when
        // it is opened, like a sale when it is paid.
        const qint64 id = nextVentabId();
        auto order = std::make_shared<AllVentab>();
        order->vtid = RecordText::idText(id);
        order->selecteds = u""_s;
        order->tabid = tabid;
        order->vid = u""_s;
        order->date = RecordText::dateTimeText(Clock::now());
        order->auteur = session.token.isNull() ? u""_s : session.token;

        Box *box = Boxes::getVentabs();
        QString error;
        if (box->add(BoxValue(BoxValue::Record(order)), &error) < 0) {
            qWarning().noquote() << "table order of table" << tabid << "not stored:" << error;
            creatingTabid = QString();
            rebuild();
            return;
        }
        const std::shared_ptr<AllVentab> stored = box->lastRecord<AllVentab>();

        ChangeRequest request(stored->vtid, u"ventabs&create=yes"_s);
        request.session = session;
        request.online = online;
        request.printAnswer = true;
        request.fields = {{u"token"_s, session.token},   {u"shopid"_s, session.shopid},
                          {u"device"_s, session.device}, {u"vid"_s, stored->vid},
                          {u"vtid"_s, stored->vtid},     {u"tabid"_s, stored->tabid},
                          {u"date"_s, stored->date}};
        const RecordMap map = RecordMap::ofFields(
            *stored, {u"vid"_s, u"tabid"_s, u"selecteds"_s, u"vtid"_s, u"date"_s, u"auteur"_s});
        request.changes = {
            ChangeRequest::Change(u"ventab"_s, u"create"_s, map, QString::number(stored->boxKey()))};
        ChangeSender::send(std::move(request), this, [this, table, stored](const ChangeOutcome &) {
            creatingTabid = QString();
            rebuild();
            openVenteTab(table, stored, false);
        });
    });
}

void Resto::openVenteTab(const std::shared_ptr<AllTabale> &table, const std::shared_ptr<AllVentab> &ventab,
                         bool rebuildWhenClosed)
{
    Navigator *nav = Navigator::instance();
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
    QPushButton *tile = flatButton(QString(), u"productTileButton"_s, parent);
    tile->setProperty("productKey", product->boxKey());
    tile->setStyleSheet(u"QPushButton { background: white; border: none; border-radius: 12px; }"
                        " QPushButton:pressed { background: #EEF0F3; }"_s);
    const std::weak_ptr<AllProduct> weak = product;
    connect(tile, &QPushButton::clicked, this, [this, weak] {
        if (const auto p = weak.lock()) {
            CartRow::addOne(items, *p);
            montant = CartRow::subtotal(items);
            rebuild();
        }
    });

    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(6, 6, 6, 8);
    column->setSpacing(4);
    auto *picture = new QLabel(tile);
    picture->setObjectName(u"tilePictureLabel"_s);
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    column->addWidget(picture, 1);

    QString quant = product->quant;
    if (product->tpd == u"Service") {
        if (const std::optional<qint64> n = readAmount(quant)) {
            quant = QString::number(qAbs(*n));
        }
    }
    QLabel *stock = label(quant, poppins(10, QFont::Bold), u"tileStockLabel"_s, picture);
    stock->setAlignment(Qt::AlignCenter);
    stock->setMinimumSize(26, 26);
    stock->setStyleSheet(u"background: white; border-radius: 13px; color: black; padding: 0 4px;"_s);

    QLabel *name = label(QString(), poppins(13, QFont::Bold), u"tileNameLabel"_s, tile);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(product->nom);
    column->addWidget(name);
    QLabel *price = label(XalisFormat::format(product->prix) + u"f"_s, merriweather(13), u"tilePriceLabel"_s, tile);
    price->setStyleSheet(u"color: %1;"_s.arg(kBlue.name()));
    column->addWidget(price);

    // The picture covers its box, the badge sits at its top right and the
    // name is cut to the tile's width, once the tile has its size.
    struct Fitter : QObject
    {
        Fitter(QPushButton *t, QLabel *p, QLabel *s, QLabel *n, QString text)
            : QObject(t), tile(t), picture(p), stock(s), name(n), nom(std::move(text))
        {
            t->installEventFilter(this);
            p->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                const QSize size = picture->size();
                if (!size.isEmpty() && picture->pixmap().size() != size) {
                    picture->setPixmap(coverPixmap(u":/images/default.png"_s, size, 10));
                }
                stock->adjustSize();
                stock->move(size.width() - stock->width() - 4, 4);
                const int room = qMax(10, tile->width() - 12);
                name->setText(name->fontMetrics().elidedText(nom, Qt::ElideRight, room));
            }
            return false;
        }
        QPushButton *tile;
        QLabel *picture;
        QLabel *stock;
        QLabel *name;
        QString nom;
    };
    new Fitter(tile, picture, stock, name, product->nom);
    return tile;
}

QWidget *Resto::buildCartRow(const CartRow &row, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"cartRowFrame"_s);
    frame->setProperty("productKey", row.key);
    frame->setFixedHeight(58);
    frame->setStyleSheet(u"#cartRowFrame { background: #F6F7F9; border-radius: 8px; }"_s);
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(4, 6, 10, 6);
    line->setSpacing(6);

    QPushButton *qt = flatButton(row.qt, u"qtButton"_s, frame);
    qt->setFixedWidth(34);
    qt->setFont(poppins(13, QFont::Bold));
    qt->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    const qint64 key = row.key;
    connect(qt, &QPushButton::clicked, this, [this, key] {
        CartRow::removeOne(items, key);
        montant = CartRow::subtotal(items);
        rebuild();
    });
    line->addWidget(qt);

    auto *picture = new QLabel(frame);
    picture->setPixmap(coverPixmap(u":/images/default.png"_s, QSize(40, 40), 6));
    picture->setFixedSize(40, 40);
    line->addWidget(picture);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *name = label(QString(), poppins(13, QFont::Bold), u"cartNameLabel"_s, frame);
    name->setText(name->fontMetrics().elidedText(row.nom, Qt::ElideRight, 110));
    name->setToolTip(row.nom);
    texts->addWidget(name);
    QLabel *description = label(u"description"_s, poppins(11), QString(), frame);
    description->setStyleSheet(u"color: #9E9E9E;"_s);
    texts->addWidget(description);
    line->addLayout(texts, 1);

    QPushButton *amount = flatButton(amountText(row.lineAmount()), u"lineAmountButton"_s, frame);
    amount->setFont(merriweather(12));
    amount->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(amount, &QPushButton::clicked, this, [this, key] {
        const qsizetype i = CartRow::indexOf(items, key);
        if (i >= 0) {
            Showdialogs(items.at(i));
        }
    });
    line->addWidget(amount);
    return frame;
}

void Resto::onSearchChanged(const QString &text)
{
    const QString needle = text.toLower();
    produits.clear();
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        if (product->nom.toLower().contains(needle) || product->upcean.toLower().contains(needle)) {
            produits.append(product);
        }
    }
    buildProductContent(produits);
    rebuild();
}

void Resto::onRecuChanged(const QString &text)
{
    recu = amountDigits(text);
}

void Resto::onVente()
{
    if (!RegisterSession::isOpen()) {
        _showCaisseDialog(creditRestant, depenseMois);
        return;
    }
    if (!recu) {
        return;
    }
    const bool empty = recuController->text().isEmpty();
    m_recuMessage->setText(empty ? kEmptyRecuMessage : QString());
    m_recuMessage->setVisible(empty);
    if (empty) {
        return;
    }
    paiementLance = true;
    rebuild();
    Showdialogs2(montantTtc, QString::number(montantTva));
}

void Resto::onCredit()
{
    if (paiementLance) {
        return;
    }
    Showdialogs3(items, u""_s, u""_s);
}

// ---- Dialogs ----

void Resto::Showdialogs(const CartRow &row)
{
    PrixDialog::open(row, this, [this](qint64 key, const QString &prix) {
        PrixDialog::applyTo(items, key, prix);
        montant = CartRow::subtotal(items);
        rebuild();
    });
}

void Resto::Showdialogs2(qint64 total, const QString &tvaText)
{
    if (Navigator *nav = Navigator::instance()) {
        m_paymentDialog = new PaymentDialog(this, total, tvaText);
        nav->showDialog(m_paymentDialog, true);
    }
}

void Resto::alertComplement(qint64 remaining, const QString &mode)
{
    if (Navigator *nav = Navigator::instance()) {
        m_complementDialog = new ComplementDialog(this, remaining, mode);
        nav->showDialog(m_complementDialog, true);
    }
}

void Resto::Showdialogs3(const QList<CartRow> &cart, const QString &mode, const QString &mtc)
{
    if (Navigator *nav = Navigator::instance()) {
        AddeurCArgs args;
        args.cpar = u"Crédit"_s;
        args.mode = mode;
        args.mtc = mtc;
        args.recu = recu;
        args.montant = montant;
        args.items = cart;
        args.ttva = double(montantTva);
        // The restaurant puts the form in a box 400 wide before fitting it.
        nav->showDialog(new CreditDialog(args, 400), true);
    }
}

void Resto::_showCaisseDialog(qint64 credit, qint64 depense)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->showDialog(new AddCaisse(credit, depense), false);
    }
}

void Resto::setSaleEnCours(bool busy)
{
    enCours = busy;
    rebuild();
}

void Resto::createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                        const QString &tvaText)
{
    // Dated when the payment is validated: the screen may have been made
    // before the register was opened.
    dateVente = Clock::now();
    SaleWriter::Draft draft;
    draft.upid = RecordText::idText(upid);
    draft.date = dateVente;
    draft.montant = montant;
    draft.items = items;
    draft.recu = recu;
    draft.type = type;
    draft.mode = mode;
    draft.cpar = cpar;
    draft.mtc = mtc;
    draft.tva = tvaText;
    SaleRecorder::instance().record(std::move(draft), this, [this](const SaleRecorder::Result &result) {
        if (result.vente) {
            items = result.items;
        }
        enCours = false;
        rebuild();
    });
}

void Resto::openComplement(qint64 remaining, const QString &mode)
{
    alertComplement(remaining, mode);
}

void Resto::openCredit(const QList<CartRow> &cart, const QString &mode, const QString &mtc)
{
    Showdialogs3(cart, mode, mtc);
}
