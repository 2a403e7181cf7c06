/*
 * Builds the shop's home dashboard. A band holds the current month's sales, credits and expenses
 * with their yearly totals, the stock-alert and team counts, and a sync tile. Below it are today's
 * transactions, a three-page carousel for today, yesterday and the week, a twelve-month sales
 * chart and two navigation tiles. Every figure is a sum read from Boxes queries through sumOf.
 * Yesterday's and the week's figures and the chart are read once at construction. rebuild() reads
 * all the rest again and recolours the widgets with the accent taken from typebise; it runs at
 * construction, on each carousel page change, and when a page opened through openAndRebuild
 * closes.
 */
#include "shop/chart.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "crm/achat.h"
#include "crm/credit.h"
#include "crm/customer.h"
#include "crm/depense.h"
#include "models/allteam.h"
#include "models/allvente.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "product/carte.h"
#include "product/stock.h"
#include "shop/analytics.h"
#include "shop/carousel.h"
#include "shop/saleschartview.h"
#include "shop/synctile.h"
#include "shop/transactiondelegate.h"
#include "shop/transactionlistmodel.h"
#include "shop/users.h"
#include "store/box.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AppFonts::merriweatherFont;
using AppFonts::poppinsFont;
using ViewKit::label;

namespace {

// kBlue is the default accent and kGreen the accent when typebise holds "4"; amber and red mark
// the credit and expense icons; the light grey fills the page.
const QColor kBlue(0xFF003FA2);
const QColor kGreen(0xFF039708);
const QColor kAmber(0xFFFFC107);
const QColor kRed(0xFFF44336);
const QColor kLightGrey(0xFFF1F3F6);

// Icons of the solid icon font.
constexpr char32_t kCartIcon = 0xF07A;
constexpr char32_t kCreditIcon = 0xF09D;
constexpr char32_t kExpenseIcon = 0xF53A;
constexpr char32_t kAlertIcon = 0xF071;
constexpr char32_t kTeamIcon = 0xF0C0;
constexpr char32_t kStatsIcon = 0xF201;
constexpr char32_t kContactsIcon = 0xF2B9;

// Turns one code point into a one-character string that is drawn with iconFont().
QString iconText(char32_t icon)
{
    return QString::fromUcs4(&icon, 1);
}

QFont iconFont(int pixelSize)
{
    QFont font(AppFonts::icons());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Black);
    return font;
}

// A label that leaves taps to the tile under it.
QLabel *tileLabel(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    QLabel *l = label(text, font, name, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A white rounded button whose child labels form its face; the style sheets set in rebuild()
// replace this one for the two bottom tiles.
QPushButton *tileButton(const QString &name, QWidget *parent)
{
    QPushButton *button = ViewKit::flatButton(QString(), name, parent);
    button->setStyleSheet(u"QPushButton { background: white; border: none; border-radius: 10px; }"
                          u"QPushButton:hover { background: #F7F9FC; }"_s);
    return button;
}

// Gives "#RRGGBB" without alpha, which is the form that the style sheets below take.
QString colourText(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// Adds montant of each map, and tva as well when withTva is set: a map whose montant reads 1500
// and whose tva reads 270 counts 1770 with tva and 1500 without. An empty list gives 0.
qint64 sumOf(const Boxes::Maps &maps, bool withTva)
{
    qint64 sum = 0;
    for (const Boxes::Map &m : maps) {
        sum += amountValue(m.text(u"montant"));
        if (withTva) {
            sum += amountValue(m.text(u"tva"));
        }
    }
    return sum;
}

} // namespace

// imgList's size sets the number of carousel dots, one for each of the three pages; monthLabels is
// indexed by month minus one.
const QStringList Chart::imgList{u"Aujourd'hui"_s, u"Hier"_s, u"Cette semaine"_s};
const QStringList Chart::monthLabels{u"Jan"_s, u"Fév"_s, u"Mar"_s, u"Avr"_s, u"Mai"_s,  u"Jui"_s,
                                     u"Juil"_s, u"Aou"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};

Chart::Chart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"chartWidget"_s);
    ViewKit::fillBackground(this, kLightGrey);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(14, 12, 14, 12);
    page->setSpacing(12);

    // ---- The band: three month tiles, then the alert, team and sync tiles.
    auto *band = new QHBoxLayout;
    band->setSpacing(12);
    // Index 0 is sales, 1 is credits and 2 is expenses, in names, icons, m_monthTiles and the
    // captions and sums of rebuild().
    const std::array<QString, 3> names{u"vente"_s, u"credit"_s, u"depense"_s};
    const std::array<char32_t, 3> icons{kCartIcon, kCreditIcon, kExpenseIcon};
    auto *monthPanel = new QHBoxLayout;
    monthPanel->setSpacing(10);
    for (std::size_t i = 0; i < 3; ++i) {
        auto *tile = new QWidget(this);
        tile->setObjectName(names[i] + u"TileWidget"_s);
        tile->setFixedHeight(100);
        tile->setAttribute(Qt::WA_StyledBackground);
        // The rule is scoped by the tile's object name, so the labels inside it do not take the
        // white rounded background.
        tile->setStyleSheet(u"#%1 { background: white; border-radius: 10px; }"_s.arg(tile->objectName()));
        auto *grid = new QGridLayout(tile);
        grid->setContentsMargins(10, 10, 10, 6);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        MonthTile &t = m_monthTiles[i];
        t.icon = ViewKit::flatButton(iconText(icons[i]), names[i] + u"IconButton"_s, tile);
        t.icon->setFont(iconFont(18));
        t.icon->setFixedSize(44, 44);
        t.title = label(QString(), poppinsFont(12), names[i] + u"TitleLabel"_s, tile);
        t.figure = label(QString(), merriweatherFont(15), names[i] + u"MonthLabel"_s, tile);
        t.badge = label(QString(), poppinsFont(10, QFont::DemiBold), names[i] + u"BadgeLabel"_s, tile);
        // The icon spans the first two rows on the left, the title sits above the figure, and the
        // badge runs across the bottom row aligned to the right.
        grid->addWidget(t.icon, 0, 0, 2, 1, Qt::AlignVCenter);
        grid->addWidget(t.title, 0, 1, Qt::AlignBottom);
        grid->addWidget(t.figure, 1, 1, Qt::AlignTop);
        grid->addWidget(t.badge, 2, 0, 1, 2, Qt::AlignRight | Qt::AlignBottom);
        grid->setColumnStretch(1, 1);
        monthPanel->addWidget(tile, 1);
    }
    // The kinds keep their colours; the sales icon follows the accent (rebuild()).
    const auto circle = [](QPushButton *icon, const QColor &colour) {
        icon->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 22px; }"_s.arg(
            colourText(colour)));
    };
    // Only the credit and expense icons get a fixed circle here; the sales icon is styled on each
    // rebuild().
    circle(m_monthTiles[1].icon, kAmber);
    circle(m_monthTiles[2].icon, kRed);
    m_monthTiles[0].badge->setStyleSheet(u"background: #003FA2; color: white; border-radius: 6px; padding: 1px 6px;"_s);
    m_monthTiles[1].badge->setStyleSheet(u"background: #FFC107; color: #003FA2; border-radius: 6px; padding: 1px 6px;"_s);
    m_monthTiles[2].badge->setStyleSheet(u"background: #F44336; color: white; border-radius: 6px; padding: 1px 6px;"_s);
    // The sales icon answers a tap but opens nothing.
    connect(m_monthTiles[1].icon, &QPushButton::clicked, this, [this] { openAndRebuild(new Credit); });
    connect(m_monthTiles[2].icon, &QPushButton::clicked, this, [this] { openAndRebuild(new Depense); });
    band->addLayout(monthPanel, 1);

    auto *smallTiles = new QWidget(this);
    smallTiles->setObjectName(u"smallTilesWidget"_s);
    // Fixed at the month tiles' height of 100, so the band keeps one row; the width is shared by
    // the two count tiles and the sync slot.
    smallTiles->setFixedSize(235, 100);
    auto *smallRow = new QHBoxLayout(smallTiles);
    smallRow->setContentsMargins(0, 0, 0, 0);
    smallRow->setSpacing(8);
    // Builds a tile button with an icon, a caption and a count label, hands the count label back
    // through `count` so rebuild() can fill it, and returns the button.
    const auto countTile = [&](const QString &name, char32_t icon, const QString &caption, QLabel **count) {
        QPushButton *button = tileButton(name + u"Button"_s, smallTiles);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *column = new QVBoxLayout(button);
        column->setContentsMargins(4, 8, 4, 8);
        column->setSpacing(2);
        QLabel *glyph = tileLabel(iconText(icon), iconFont(18), QString(), button);
        glyph->setAlignment(Qt::AlignCenter);
        QLabel *text = tileLabel(caption, poppinsFont(11, QFont::DemiBold), QString(), button);
        text->setAlignment(Qt::AlignCenter);
        *count = tileLabel(QString(), poppinsFont(13, QFont::Bold), name + u"CountLabel"_s, button);
        (*count)->setAlignment(Qt::AlignCenter);
        column->addWidget(glyph);
        column->addWidget(text);
        column->addWidget(*count);
        smallRow->addWidget(button, 1);
        return button;
    };
    m_alertButton = countTile(u"alert"_s, kAlertIcon, u"Alert"_s, &m_alertCount);
    m_equipeButton = countTile(u"equipe"_s, kTeamIcon, u"Equipe"_s, &m_equipeCount);
    // Opens Carte when typebise holds "5", and Stock otherwise, including when typebise is unset;
    // neither page triggers a rebuild() on return.
    connect(m_alertButton, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->push(typebise && *typebise == u"5" ? static_cast<QWidget *>(new Carte) : new Stock);
        }
    });
    connect(m_equipeButton, &QPushButton::clicked, this, [] {
        if (Navigator *nav = Navigator::instance()) {
            nav->push(new User);
        }
    });
    // The slot wraps the SyncTile so that it takes an equal share of the row beside the two count
    // tiles.
    m_syncSlot = new QWidget(smallTiles);
    m_syncSlot->setObjectName(u"syncSlotWidget"_s);
    auto *syncColumn = new QVBoxLayout(m_syncSlot);
    syncColumn->setContentsMargins(0, 0, 0, 0);
    m_syncTile = new SyncTile(m_syncSlot);
    syncColumn->addWidget(m_syncTile);
    smallRow->addWidget(m_syncSlot, 1);
    band->addWidget(smallTiles);
    page->addLayout(band);

    // ---- Below: today's transactions, and the right-hand column.
    auto *lower = new QHBoxLayout;
    lower->setSpacing(12);

    // Page 0 is the empty-day label and page 1 the list; buildContent() relies on this order of
    // addWidget calls.
    m_transactions = new QStackedWidget(this);
    m_transactions->setObjectName(u"transactionsStackedWidget"_s);
    m_transactions->setAttribute(Qt::WA_StyledBackground);
    m_transactions->setStyleSheet(u"#transactionsStackedWidget { background: white; border-radius: 10px; }"_s);
    QLabel *empty = label(u"Aucune transaction aujourd'hui!"_s, poppinsFont(15), u"emptyTransactionsLabel"_s,
                          m_transactions);
    empty->setAlignment(Qt::AlignCenter);
    m_transactions->addWidget(empty);
    auto *listPanel = new QWidget(m_transactions);
    auto *listColumn = new QVBoxLayout(listPanel);
    listColumn->setContentsMargins(8, 10, 8, 8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    header->addWidget(label(u"Historique des transactions"_s, poppinsFont(14, QFont::Bold), u"historiqueLabel"_s,
                            listPanel),
                      1);
    m_aujourhui = label(u"Aujour'hui"_s, poppinsFont(13, QFont::DemiBold), u"aujourhuiLabel"_s, listPanel);
    header->addWidget(m_aujourhui);
    listColumn->addLayout(header);
    // The model and the delegate both use the Today look, so the rows and their painting agree.
    m_transactionModel = new TransactionListModel(TransactionListModel::Look::Today, this);
    m_transactionDelegate = new TransactionDelegate(TransactionListModel::Look::Today, this);
    m_transactionList = new QListView(listPanel);
    m_transactionList->setObjectName(u"transactionsListView"_s);
    m_transactionList->setModel(m_transactionModel);
    m_transactionList->setItemDelegate(m_transactionDelegate);
    m_transactionList->setFrameShape(QFrame::NoFrame);
    m_transactionList->setUniformItemSizes(true);
    m_transactionList->setMouseTracking(true);
    m_transactionList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are never selected; a click goes straight to openTransaction().
    m_transactionList->setSelectionMode(QAbstractItemView::NoSelection);
    m_transactionList->setCursor(Qt::PointingHandCursor);
    connect(m_transactionList, &QListView::clicked, this, &Chart::openTransaction);
    listColumn->addWidget(m_transactionList, 1);
    m_transactions->addWidget(listPanel);
    lower->addWidget(m_transactions, 1);

    auto *right = new QWidget(this);
    right->setObjectName(u"rightColumnWidget"_s);
    right->setFixedWidth(500);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(6);

    // The frame's background is painted with the accent in rebuild(); the carousel's pages are
    // left transparent over it.
    m_carouselFrame = new QWidget(right);
    m_carouselFrame->setObjectName(u"carouselFrameWidget"_s);
    m_carouselFrame->setAttribute(Qt::WA_StyledBackground);
    m_carouselFrame->setFixedHeight(118);
    auto *frameLayout = new QVBoxLayout(m_carouselFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_carousel = new Carousel(m_carouselFrame);
    m_carousel->setObjectName(u"reportsCarousel"_s);
    // Each page gets a title and three figure labels, in the order sales, credit and expense,
    // which the rows of rebuild()'s pages array follow.
    for (int p = 0; p < 3; ++p) {
        auto *carouselPage = new QWidget;
        carouselPage->setObjectName(u"carouselPage%1Widget"_s.arg(p));
        auto *pageColumn = new QVBoxLayout(carouselPage);
        pageColumn->setContentsMargins(18, 10, 18, 12);
        CarouselPage &cp = m_carouselPages[std::size_t(p)];
        cp.title = label(QStringList{u"Aujourd'hui"_s, u"Hier"_s, u"Cette Semaine"_s}.at(p),
                         poppinsFont(15, QFont::Bold), u"carousel%1TitleLabel"_s.arg(p), carouselPage);
        cp.title->setStyleSheet(u"color: white;"_s);
        pageColumn->addWidget(cp.title);
        auto *figures = new QHBoxLayout;
        const QStringList captions{u"Ventes Cash"_s, u"Crédit"_s, u"Dépense"_s};
        const QStringList kinds{u"Ventes"_s, u"Credit"_s, u"Depense"_s};
        for (int f = 0; f < 3; ++f) {
            auto *cell = new QVBoxLayout;
            cell->setSpacing(0);
            QLabel *value = label(QString(), merriweatherFont(16), u"carousel%1%2Label"_s.arg(p).arg(kinds.at(f)),
                                  carouselPage);
            QLabel *caption = label(captions.at(f), poppinsFont(12), QString(), carouselPage);
            // The labels let presses pass through so that a drag anywhere on the page reaches the
            // carousel.
            for (QLabel *l : {value, caption}) {
                l->setStyleSheet(u"color: white;"_s);
                l->setAlignment(Qt::AlignCenter);
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                cell->addWidget(l);
            }
            cp.figures[std::size_t(f)] = value;
            figures->addLayout(cell, 1);
        }
        pageColumn->addLayout(figures, 1);
        m_carousel->addPage(carouselPage);
    }
    connect(m_carousel, &Carousel::pageChanged, this, &Chart::onPageChanged);
    frameLayout->addWidget(m_carousel);
    rightColumn->addWidget(m_carouselFrame);

    auto *dotRow = new QHBoxLayout;
    dotRow->setSpacing(6);
    dotRow->addStretch(1);
    // A dot's tap only starts the turn; its colour changes once the carousel comes to rest on
    // another page and onPageChanged runs rebuild().
    for (int d = 0; d < int(imgList.size()); ++d) {
        QPushButton *dot = ViewKit::flatButton(QString(), u"dot%1Button"_s.arg(d), right);
        dot->setFixedSize(8, 8);
        connect(dot, &QPushButton::clicked, this, [this, d] { m_carousel->animateToPage(d); });
        dotRow->addWidget(dot);
        m_dots[std::size_t(d)] = dot;
    }
    rightColumn->addLayout(dotRow);

    // The chart receives its twelve rows once, in the constructor below, and is not refreshed by
    // rebuild().
    m_chartView = new SalesChartView(right);
    rightColumn->addWidget(m_chartView, 1);

    auto *bottomTiles = new QHBoxLayout;
    bottomTiles->setSpacing(10);
    // Builds a 58 px tall tile with an icon and a caption; its colours are set in rebuild() from
    // the accent.
    const auto bottomTile = [&](const QString &name, char32_t icon, const QString &caption) {
        QPushButton *button = tileButton(name + u"Button"_s, right);
        button->setFixedHeight(58);
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(14, 0, 14, 0);
        row->addWidget(tileLabel(iconText(icon), iconFont(18), name + u"IconLabel"_s, button));
        row->addWidget(tileLabel(caption, poppinsFont(13, QFont::DemiBold), name + u"CaptionLabel"_s, button), 1);
        bottomTiles->addWidget(button, 1);
        return button;
    };
    m_statistiquesButton = bottomTile(u"statistiques"_s, kStatsIcon, u"Statistiques"_s);
    m_clientsButton = bottomTile(u"clients"_s, kContactsIcon, u"Clients / Fournisseurs"_s);
    connect(m_statistiquesButton, &QPushButton::clicked, this, [this] { openAndRebuild(new Analytics); });
    connect(m_clientsButton, &QPushButton::clicked, this, [this] { openAndRebuild(new Customer); });
    rightColumn->addLayout(bottomTiles);
    lower->addWidget(right);
    page->addLayout(lower, 1);

    // Creation: the figures kept for the page's life, then the first build.
    GetAllData();
    chartData = getChartData();
    m_chartView->setRows(chartData);
    getShop();
}

void Chart::getShop()
{
    // Read again on each call, so a changed preference takes effect on the following rebuild.
    typebise = Preferences::instance().getString(u"typebise"_s);
    rebuild();
}

void Chart::GetAllData()
{
    // Arguments 1, 2 and 3 select sales, credits and expenses; tva is not added. These fields are
    // not refreshed by rebuild(), so they keep the values from construction.
    yesterdaySales = sumOf(Boxes::getYesterDays(1), false);
    yesterdayCredits = sumOf(Boxes::getYesterDays(2), false);
    yesterdayExpenses = sumOf(Boxes::getYesterDays(3), false);
    weekSales = sumOf(Boxes::getweeks(1), false);
    weekCredits = sumOf(Boxes::getweeks(2), false);
    weekExpenses = sumOf(Boxes::getweeks(3), false);
}

// Builds twelve rows, January to December, each holding the month's label and the three kinds "1",
// "2" and "3" for that month number.
SalesRows Chart::getChartData() const
{
    SalesRows rows;
    rows.reserve(12);
    for (int month = 1; month <= 12; ++month) {
        rows.append({monthLabels.at(month - 1), Boxes::getAllModeByMonth(u"1"_s, month),
                     Boxes::getAllModeByMonth(u"2"_s, month), Boxes::getAllModeByMonth(u"3"_s, month)});
    }
    return rows;
}

QColor Chart::accent() const
{
    return typebise && *typebise == u"4" ? kGreen : kBlue;
}

// Any sum of zero or less shows as "0.00f"; a positive one is formatted by xalisFormat with "f"
// appended.
QString Chart::carouselFigure(qint64 sum)
{
    if (sum <= 0) {
        return u"0.00f"_s;
    }
    return xalisFormat(QString::number(sum)) + u"f"_s;
}

void Chart::rebuild()
{
    // One reading of the clock names the month and gives the year.
    const QDate built = Clock::now().date();
    // The French long month name, so month 3 gives "mars".
    const QString month = QLocale(QLocale::French, QLocale::France).monthName(built.month(), QLocale::LongFormat);
    // Padded to four digits: a year of 987 would read "0987".
    const QString year = u"%1"_s.arg(built.year(), 4, 10, QChar(u'0'));

    // The monthly sales and credits include tva and the expenses do not; the yearly totals come
    // whole from Boxes.
    const std::array<qint64, 3> monthSums{sumOf(Boxes::getAllVenteMonth(), true),
                                          sumOf(Boxes::getAllCreditMonth(), true),
                                          sumOf(Boxes::getAllDepenseMonth(), false)};
    const std::array<qint64, 3> yearSums{Boxes::getAllVenteByYear(built.year()),
                                         Boxes::getAllCreditByYear(built.year()),
                                         Boxes::getAllDepenseByYear(built.year())};
    const std::array<QString, 3> captions{u"Ventes en "_s, u"Crédits en "_s, u"Dépenses en "_s};
    for (std::size_t i = 0; i < 3; ++i) {
        MonthTile &t = m_monthTiles[i];
        t.title->setText(captions[i] + month);
        t.figure->setText(xalisFormat(QString::number(monthSums[i])) + u"f cfa"_s);
        t.badge->setText(xalisFormat(QString::number(yearSums[i])) + u" En "_s + year);
    }
    const QColor colour = accent();
    m_monthTiles[0].icon->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 22px; }"_s.arg(colourText(colour)));

    // The alert count is the number of products that getProductRupture returns; the team count is
    // the number of AllTeam records.
    m_alertCount->setText(xalisFormat(QString::number(Boxes::getProductRupture().size())));
    m_equipeCount->setText(QString::number(Boxes::getTeams()->records<AllTeam>().size()));

    // The carousel: today's figures now, the kept ones for yesterday and the week.
    const std::array<std::array<qint64, 3>, 3> pages{{
        {sumOf(Boxes::getAllVenteToday(), false), sumOf(Boxes::getAllCreditToday(), false),
         sumOf(Boxes::getAllDepenseToday(), false)},
        {yesterdaySales, yesterdayCredits, yesterdayExpenses},
        {weekSales, weekCredits, weekExpenses},
    }};
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t f = 0; f < 3; ++f) {
            m_carouselPages[p].figures[f]->setText(carouselFigure(pages[p][f]));
        }
    }
    m_carouselFrame->setStyleSheet(u"#carouselFrameWidget { background: %1; border-radius: 12px; }"_s.arg(
        colourText(colour)));
    // current follows the last page the carousel rested on: its dot gets alpha 230 and the other
    // dots 102.
    for (std::size_t d = 0; d < m_dots.size(); ++d) {
        const int alpha = int(d) == current ? 230 : 102; // 90 %, 40 %
        m_dots[d]->setStyleSheet(u"QPushButton { background: rgba(0, 0, 0, %1); border: none; border-radius: 4px; }"_s.arg(alpha));
    }

    // The accent colours the "Aujour'hui" label and the amounts in the list, fills the statistics
    // tile, and colours the clients tile's text.
    m_aujourhui->setStyleSheet(u"color: %1;"_s.arg(colourText(colour)));
    m_transactionDelegate->setAmountColour(colour);
    m_statistiquesButton->setStyleSheet(
        u"QPushButton { background: %1; border: none; border-radius: 10px; } QLabel { color: white; }"_s.arg(
            colourText(colour)));
    m_clientsButton->setStyleSheet(
        u"QPushButton { background: white; border: none; border-radius: 10px; } QLabel { color: %1; }"_s.arg(
            colourText(colour)));

    // The tile reads the acknowledgements again: one may have come meanwhile.
    m_syncTile->rebuild();
    buildContent(Boxes::getAllTrToday());
}

// An empty list shows the "Aucune transaction" page instead of an empty list view.
void Chart::buildContent(const Boxes::Ventes &list)
{
    m_transactionModel->setVentes(list);
    m_transactions->setCurrentIndex(list.isEmpty() ? 0 : 1);
}

// An index with no row, or no navigator, opens nothing; an expense row opens the Depense page
// instead of a receipt.
void Chart::openTransaction(const QModelIndex &index)
{
    const std::shared_ptr<AllVente> row = m_transactionModel->vente(index.row());
    Navigator *nav = Navigator::instance();
    if (!row || !nav) {
        return;
    }
    if (row->type == u"3") {
        nav->push(new Depense);
        return;
    }
    // The receipt of the first sale stored under the row's id.
    const std::shared_ptr<AllVente> first = Boxes::getVente(row->vid);
    // Falls back to the tapped row when no sale is stored under its id.
    nav->push(new Achat(first ? first : row, 0));
}

// Runs only when the carousel rests on a page other than the one it left; the whole view is
// rebuilt, so today's figures are read again as well.
void Chart::onPageChanged(int index)
{
    current = index;
    rebuild();
}

// Takes ownership of page: it is deleted when there is no navigator to receive it. Otherwise
// rebuild() is registered through the navigator's whenClosed for that page, so the figures are
// read again after it closes.
void Chart::openAndRebuild(QWidget *page)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
    nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
}
