/*
 * Tests the reports page (Chart), with its carousel, transaction list and sales chart, and the
 * monthly statistics screens, all shown through a real Navigator over a SignedInShop with a fixed
 * clock. Helpers in the anonymous namespace store sale, user, product and team records in the
 * boxes and read labels by object name. Each test then builds a page with showChart or pushes a
 * screen, and checks texts, model roles, chart geometry or pixels. init fixes the clock at
 * kWednesday and makes a new shop and navigator; cleanup tears the navigator down before the shop,
 * then restores the clock and the environment. Several tests save screenshots under an artefacts
 * folder beside the test binary.
 */
#include "closedport.h"
#include "signedinshop.h"
#include "testrecords.h"
#include "widgettest.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/xalisformat.h"
#include "crm/achat.h"
#include "crm/credit.h"
#include "crm/customer.h"
#include "crm/depense.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/prefs/preferences.h"
#include "product/carte.h"
#include "product/stock.h"
#include "shop/analytics.h"
#include "shop/carousel.h"
#include "shop/chart.h"
#include "shop/saleschartview.h"
#include "shop/statistiques.h"
#include "shop/synctile.h"
#include "shop/updates.h"
#include "models/allindate.h"
#include "shop/transactionlistmodel.h"
#include "store/box.h"

#include <QAbstractItemModelTester>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineSeries>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Wednesday 12 June 2024 at 10:00, where init fixes the clock. Tests that keep it have today as 12
// June, yesterday as 11 June, and a week that starts on Monday 10 June.
const QDateTime kWednesday(QDate(2024, 6, 12), QTime(10, 0)); // the fixture's "now"

// One record to store through addVente. Tests fill it by position, so the field order (type, date,
// montant, tva, client, recu, mtc, motif, mode, vid) is part of every brace list below, and
// inserting a field shifts all of them. Going by the figures they expect, the tests use type 1 for
// sales, 2 for credit sales and 3 for expenses.
struct Sale
{
    QString type;
    QString date;
    QString montant;
    QString tva = {};
    QString client = {};
    QString recu = {};
    QString mtc = {};
    QString motif = {};
    // A sale has the Cash mode unless a test passes another one, such as Wave.
    QString mode = u"Cash"_s;
    // When left empty, addVente makes an id from its counter; a test sets it only to make two
    // records share one id.
    QString vid = {};
};

// Stores one sale in the sales box, signed with the shop's uid. It returns what storeRecord gives
// back, so tests can collect the records into a Boxes::Ventes list.
std::shared_ptr<AllVente> addVente(const Sale &s)
{
    // Shared by all tests in the run, so generated ids keep growing from one test to the next.
    static int counter = 0;
    // A field left out is stored empty (a record with a null field cannot be stored).
    const auto set = [](QString &field, const QString &value) { field = value.isNull() ? u""_s : value; };
    auto v = blankRecord<AllVente>();
    // The counter is padded to five digits after the fixed prefix: the first generated id is
    // 1718000000001, the twelfth 1718000000012.
    v->vid = s.vid.isEmpty() ? u"17180000%1"_s.arg(++counter, 5, 10, QChar(u'0')) : s.vid;
    set(v->date, s.date);
    set(v->montant, s.montant);
    set(v->type, s.type);
    set(v->tva, s.tva);
    set(v->client, s.client);
    set(v->recu, s.recu);
    set(v->mtc, s.mtc);
    set(v->motif, s.motif);
    set(v->mode, s.mode);
    v->auteur = SignedInShop::uid();
    return storeRecord(Boxes::getVentes(), v);
}

// Stores an active contact whose uid is matched against a sale's client field; transaction rows
// show its nom as their title.
void addUser(const QString &uid, const QString &nom)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->role = u"1"_s;
    u->actif = u"1"_s;
    storeRecord(Boxes::getUsers(), u);
}

// Stores a product whose id is its name, with quantity 5. The fixture's two such products are what
// make fixtureFigures expect an alert count of 2.
void addProduct(const QString &nom)
{
    auto p = blankRecord<AllProduct>();
    p->pid = nom;
    p->nom = nom;
    p->quant = u"5"_s;
    p->tpd = u"Produit"_s;
    storeRecord(Boxes::getProducts(), p);
}

// Stores a team entry for the given uid; the fixture's single entry makes the team count 1.
void addTeam(const QString &uid)
{
    auto t = blankRecord<AllTeam>();
    t->tid = uid;
    t->uid = uid;
    t->role = u"Gerant"_s;
    storeRecord(Boxes::getTeams(), t);
}

// The fixture of the page tests: today a sale with VAT, a credit sale partly
// paid and an expense with VAT; a sale yesterday at 23:59; one last year.
void addFixture()
{
    addUser(u"C1"_s, u"Awa Ndiaye"_s);
    // A sale of 10000 with 1800 VAT: it shows 10000 on today's tile and 11800 in the month.
    addVente({u"1"_s, u"2024-06-12 09:00:00.000"_s, u"10000"_s, u"1800"_s});
    // A credit sale of 5000 to C1 with 2000 in recu; every figure counts the whole 5000.
    addVente({u"2"_s, u"2024-06-12 09:15:00.000"_s, u"5000"_s, {}, u"C1"_s, u"2000"_s});
    // An expense of 2000 with 360 VAT: 2000 on the tiles and the month label, but 2360 at the
    // chart's June point.
    addVente({u"3"_s, u"2024-06-12 09:30:00.000"_s, u"2000"_s, u"360"_s, u"s"_s, {}, {}, u"Transport"_s, u"cash"_s});
    // One minute before midnight on the 11th, so it counts for yesterday and the week but not
    // today. With the first sale it makes the month's 11800 + 4000 = 15800.
    addVente({u"1"_s, u"2024-06-11 23:59:00.000"_s, u"4000"_s});
    // The same day a year earlier: outside the month, the year badge and the chart.
    addVente({u"1"_s, u"2023-06-12 10:00:00.000"_s, u"7000"_s});
    addProduct(u"Riz"_s);
    addProduct(u"Huile"_s);
    addTeam(SignedInShop::uid());
}

QString text(QWidget *parent, const QString &name)
{
    // Text of the QLabel named name under parent, found with the test helper child.
    return child<QLabel>(parent, name)->text();
}

QStringList carouselPage(Chart *chart, int page)
{
    // The three amounts of one carousel page, in the order sales, credit, expenses, read from
    // labels named like carousel0VentesLabel.
    QStringList out;
    for (const char *kind : {"Ventes", "Credit", "Depense"}) {
        out.append(text(chart, u"carousel%1%2Label"_s.arg(page).arg(QLatin1StringView(kind))));
    }
    return out;
}

// A horizontal drag across the widget: to the left turns to the next page.
void swipe(QWidget *w, bool toNext)
{
    const int y = w->height() / 2;
    // The drag starts 20 px inside one edge at mid-height and ends 20 px inside the other edge.
    const int from = toNext ? w->width() - 20 : 20;
    const int to = toNext ? 20 : w->width() - 20;
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(from, y));
    // Four equal steps: on a 1000 px wide widget, turning to the next page moves through x 740,
    // 500, 260 and 20.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(w, QPoint(from + (to - from) * step / 4, y));
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(to, y));
}

void tapRow(QListView *list, int row)
{
    // The click goes to the viewport, which receives the list's mouse events, at the centre of the
    // row's rectangle in viewport coordinates.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

QString artefactPath(const QString &name)
{
    // Screenshots go to an artefacts folder beside the test binary; mkpath creates it on first use
    // and leaves an existing one as it is.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(u"artefacts"_s);
    return dir.filePath(u"artefacts/"_s + name);
}

int channelDistance(QColor a, QColor b)
{
    // Largest difference over red, green and blue, with alpha ignored: (128, 159, 209) against
    // (131, 157, 209) gives 3.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

// Each private slot is one test. init and cleanup run around each one, so no test inherits
// another's clock, navigator or service URL variable.
class TestReports : public QObject
{
    Q_OBJECT

private:
    // The signed-in shop for the current test, made in init after the clock is fixed and reset
    // last in cleanup.
    std::unique_ptr<SignedInShop> shop;
    // The window all pages are shown in, 1224 x 800 unless a test resizes it.
    std::unique_ptr<Navigator> nav;

    // Builds a new reports page and makes it the navigator's only page. Tests use the returned
    // pointer only while that page is in the navigator.
    Chart *showChart()
    {
        auto *chart = new Chart;
        nav->replaceAll(chart);
        return chart;
    }

    // Returns null when the top page is not a T, so it can serve as the condition of QTRY_VERIFY
    // while a tap's push is still on its way.
    template <typename T> T *pageOnTop() const { return qobject_cast<T *>(nav->currentPage()); }

private slots:
    // Fonts are loaded once for the whole run; the geometry and pixel checks below are taken with
    // them.
    void initTestCase() { QVERIFY(AppFonts::load()); }

    void init()
    {
        // The clock is fixed before anything is built, so the shop and every page read 12 June
        // 10:00 as now.
        Clock::setFixed(kWednesday.toMSecsSinceEpoch());
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        // The navigator is shown, not just created, so layouts, grabs and mouse events act on real
        // geometry.
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // The navigator and its pages go first. Posted DeferredDelete events are then delivered,
        // so objects scheduled with deleteLater are destroyed now, before the shop they were built
        // with is reset.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shop.reset();
        // Set by twoTapsWithPendingChecksOpenTheSynchronisationOnce and cleared here, so the next
        // test does not use it.
        qunsetenv("VUNO_SERVICE_URL");
        // Undoes Clock::setFixed and any advance made by the test.
        Clock::reset();
    }

    // ---- Figures ----

    void fixtureFigures()
    {
        // Narrower than init's 1224 px; the QTRY_COMPARE below waits until the page has taken this
        // size before the screenshot.
        nav->resize(1124, 800);
        addFixture();
        Chart *chart = showChart();
        QTRY_COMPARE(chart->size(), QSize(1124, 800));
        // The screenshot is kept in artefacts for people to look at; only the save itself is
        // checked.
        QVERIFY(chart->grab().save(artefactPath(u"reports-page-today.png"_s)));
        QCOMPARE(text(chart, u"venteTitleLabel"_s), u"Ventes en juin"_s);
        QCOMPARE(text(chart, u"creditTitleLabel"_s), u"Crédits en juin"_s);
        QCOMPARE(text(chart, u"depenseTitleLabel"_s), u"Dépenses en juin"_s);
        // The month: sales and credit sales with VAT, expenses without.
        QCOMPARE(text(chart, u"venteMonthLabel"_s), u"15.800f cfa"_s);
        QCOMPARE(text(chart, u"creditMonthLabel"_s), u"5.000f cfa"_s);
        QCOMPARE(text(chart, u"depenseMonthLabel"_s), u"2.000f cfa"_s);
        // Last year's sale counts nowhere.
        QCOMPARE(text(chart, u"venteBadgeLabel"_s), u"15.800 En 2024"_s);
        QCOMPARE(text(chart, u"creditBadgeLabel"_s), u"5.000 En 2024"_s);
        QCOMPARE(text(chart, u"depenseBadgeLabel"_s), u"2.000 En 2024"_s);
        QCOMPARE(text(chart, u"alertCountLabel"_s), u"2"_s);
        QCOMPARE(text(chart, u"equipeCountLabel"_s), u"1"_s);

        // Today, yesterday and the week: plain amounts, the whole credit sale.
        const QStringList today{u"10.000f"_s, u"5.000f"_s, u"2.000f"_s};
        // Empty tiles read 0.00f, not the 0f of the month labels, so the two formats differ for
        // zero.
        const QStringList yesterday{u"4.000f"_s, u"0.00f"_s, u"0.00f"_s};
        // The week from Monday 10 June holds today's 10000 and yesterday's 4000, 14000 in all,
        // both without VAT.
        const QStringList week{u"14.000f"_s, u"5.000f"_s, u"2.000f"_s};
        QCOMPARE(carouselPage(chart, 0), today);
        QCOMPARE(carouselPage(chart, 1), yesterday);
        QCOMPARE(carouselPage(chart, 2), week);

        // Today's transactions, oldest first; yesterday's sale is not among them.
        auto *list = child<QListView>(chart, u"transactionsListView"_s);
        // Three rows for the three records dated today; the 23:59 sale of the 11th falls outside.
        QCOMPARE(list->model()->rowCount(), 3);
        // Index 1 here, while emptyStore expects the page holding emptyTransactionsLabel.
        QCOMPARE(child<QStackedWidget>(chart, u"transactionsStackedWidget"_s)->currentIndex(), 1);
        // Row 1 is the 09:15 credit sale, titled with the name of contact C1.
        QCOMPARE(list->model()->index(1, 0).data(TransactionListModel::TitleRole).toString(), u"Awa Ndiaye"_s);

        // The chart: June with VAT on every kind, last year not plotted.
        auto *view = child<SalesChartView>(chart, u"salesChartView"_s);
        // One row per month of the current year; index 5 is June.
        QCOMPARE(view->rows().size(), 12);
        const SalesData june = view->rows().at(5);
        // 10000 + 1800 VAT + 4000 from the 11th.
        QCOMPARE(june.sales, qint64(15800));
        QCOMPARE(june.credits, qint64(5000));
        // 2000 + 360: on the chart, expenses include VAT, unlike the month label.
        QCOMPARE(june.expenses, qint64(2360));
        for (int m = 0; m < 12; ++m) {
            if (m != 5) {
                // Every other month is a zero row that still carries its month label.
                QCOMPARE(view->rows().at(m), (SalesData{Chart::monthLabels.at(m), 0, 0, 0}));
            }
        }
    }

    void emptyStore()
    {
        // With nothing stored, every figure must still be drawn, as zero.
        Chart *chart = showChart();
        for (const char *kind : {"vente", "credit", "depense"}) {
            QCOMPARE(text(chart, QLatin1StringView(kind) + u"MonthLabel"_s), u"0f cfa"_s);
            QCOMPARE(text(chart, QLatin1StringView(kind) + u"BadgeLabel"_s), u"0 En 2024"_s);
        }
        for (int p = 0; p < 3; ++p) {
            QCOMPARE(carouselPage(chart, p), QStringList(3, u"0.00f"_s));
        }
        QCOMPARE(text(chart, u"alertCountLabel"_s), u"0"_s);
        QCOMPARE(text(chart, u"equipeCountLabel"_s), u"0"_s);
        auto *stack = child<QStackedWidget>(chart, u"transactionsStackedWidget"_s);
        // With no transaction today, the stack shows the empty-text label instead of the list.
        QCOMPARE(stack->currentWidget(), child<QLabel>(chart, u"emptyTransactionsLabel"_s));
        QCOMPARE(text(chart, u"emptyTransactionsLabel"_s), u"Aucune transaction aujourd'hui!"_s);
        for (const SalesData &row : child<SalesChartView>(chart, u"salesChartView"_s)->rows()) {
            QCOMPARE(row.sales + row.credits + row.expenses, qint64(0));
        }
    }

    void yesterdayOnTheFirstOfMarch()
    {
        // 1 March 2024. Since 2024 is a leap year, yesterday is 29 February, not the 28th.
        Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(8, 0)).toMSecsSinceEpoch());
        addVente({u"1"_s, u"2024-02-29 15:00:00.000"_s, u"3000"_s});
        // The 28th is two days back, so it stays off the yesterday tile.
        addVente({u"1"_s, u"2024-02-28 15:00:00.000"_s, u"900"_s});
        // An expense of 1200 with VAT 18, at 23:59 on the 29th; the tile shows 1.200, without the
        // VAT.
        addVente({u"3"_s, u"2024-02-29 23:59:00.000"_s, u"1200"_s, u"18"_s});
        Chart *chart = showChart();
        QCOMPARE(carouselPage(chart, 1), (QStringList{u"3.000f"_s, u"0.00f"_s, u"1.200f"_s}));
        // The month titles follow the fixed clock, not the records.
        QCOMPARE(text(chart, u"venteTitleLabel"_s), u"Ventes en mars"_s);
    }

    void weekOnAMonday()
    {
        // Monday 10 June at 10:00, so today is also the first day of the week.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(10, 0)).toMSecsSinceEpoch());
        addVente({u"1"_s, u"2024-06-09 23:59:00.000"_s, u"100"_s});   // Sunday: last week
        addVente({u"1"_s, u"2024-06-10 00:00:00.000"_s, u"2000"_s});  // Monday 00:00
        addVente({u"1"_s, u"2024-06-15 12:00:00.000"_s, u"3000"_s});  // later this week
        addVente({u"2"_s, u"2024-06-10 09:00:00.000"_s, u"1500"_s});
        Chart *chart = showChart();
        // The week has 2000 + 3000 = 5000 in sales and the 1500 credit sale. The Saturday sale,
        // still ahead, counts; the Sunday 100 does not.
        QCOMPARE(carouselPage(chart, 2), (QStringList{u"5.000f"_s, u"1.500f"_s, u"0.00f"_s}));
        // Today holds only Monday's records: the 00:00 sale and the 09:00 credit sale.
        QCOMPARE(carouselPage(chart, 0), (QStringList{u"2.000f"_s, u"1.500f"_s, u"0.00f"_s}));
    }

    void midnightMovesTodayAtTheNextRebuild()
    {
        // 23:59 on the 12th, so the 23:30 sale is today's when the page is built.
        Clock::setFixed(QDateTime(QDate(2024, 6, 12), QTime(23, 59)).toMSecsSinceEpoch());
        addVente({u"1"_s, u"2024-06-12 23:30:00.000"_s, u"6000"_s});
        Chart *chart = showChart();
        QCOMPARE(carouselPage(chart, 0).at(0), u"6.000f"_s);
        QCOMPARE(child<QListView>(chart, u"transactionsListView"_s)->model()->rowCount(), 1);

        // 23:59 plus 2 minutes is 00:01 on the 13th. The 23:30 sale leaves today, and the new
        // 00:00:30 sale belongs to it.
        Clock::advance(2 * 60 * 1000); // 00:01 the next day
        addVente({u"1"_s, u"2024-06-13 00:00:30.000"_s, u"2500"_s});
        swipe(child<Carousel>(chart, u"reportsCarousel"_s), true); // a turn rebuilds the page
        // Waits for the turn to reach page 1 before the figures are read.
        QTRY_COMPARE(child<Carousel>(chart, u"reportsCarousel"_s)->currentIndex(), 1);
        QCOMPARE(carouselPage(chart, 0).at(0), u"2.500f"_s);
        auto *list = child<QListView>(chart, u"transactionsListView"_s);
        // After the rebuild, only the record of the 13th is left in today's list.
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data(TransactionListModel::WhenRole).toString(),
                 u"2024-06-13 00:00:30.000"_s);
        // Yesterday's figures were taken when the page was made.
        QCOMPARE(carouselPage(chart, 1).at(0), u"0.00f"_s);
    }

    void unreadableRecordsAreLeftOut()
    {
        // A date not written in the form the other records use: it is left out of every figure and
        // of the list.
        addVente({u"1"_s, u"12/06/2024 09:00"_s, u"9000"_s});
        // A readable date with an amount that is not a number: the record is listed but adds
        // nothing.
        addVente({u"1"_s, u"2024-06-12 09:00:00.000"_s, u"beaucoup"_s});
        // A space inside the amount is accepted, so 1 500 counts as 1500.
        addVente({u"1"_s, u"2024-06-12 09:05:00.000"_s, u"1 500"_s});
        Chart *chart = showChart();
        QCOMPARE(carouselPage(chart, 0).at(0), u"1.500f"_s);
        QCOMPARE(text(chart, u"venteMonthLabel"_s), u"1.500f cfa"_s);
        // Two rows, one for each record with a readable date, whatever its amount.
        QCOMPARE(child<QListView>(chart, u"transactionsListView"_s)->model()->rowCount(), 2);
    }

    // ---- Carousel ----

    void carouselSwipesAndWraps()
    {
        addFixture();
        Chart *chart = showChart();
        auto *carousel = child<Carousel>(chart, u"reportsCarousel"_s);
        QCOMPARE(carousel->currentIndex(), 0);
        QVERIFY(carousel->page(0)->isVisible());

        // A page is on view once the turn has finished, it sits at x 0 and it is visible.
        // QTRY_VERIFY polls this while the animation runs.
        const auto onView = [carousel](int index) {
            return carousel->currentIndex() == index && !carousel->isTurning() && carousel->page(index)->x() == 0
                && carousel->page(index)->isVisible();
        };
        swipe(carousel, true);
        QTRY_VERIFY(onView(1));
        QCOMPARE(child<QLabel>(carousel->page(1), u"carousel1TitleLabel"_s)->text(), u"Hier"_s);
        swipe(carousel, true);
        QTRY_VERIFY(onView(2));
        QCOMPARE(child<QLabel>(carousel->page(2), u"carousel2TitleLabel"_s)->text(), u"Cette Semaine"_s);
        swipe(carousel, true); // after the third comes the first
        QTRY_VERIFY(onView(0));
        swipe(carousel, false); // and before the first, the third
        QTRY_VERIFY(onView(2));

        // The dots follow the page and turn it; the one on view is darker.
        QVERIFY(child<QPushButton>(chart, u"dot2Button"_s)->styleSheet().contains(u"230"_s));
        QVERIFY(child<QPushButton>(chart, u"dot0Button"_s)->styleSheet().contains(u"102"_s));
        QElapsedTimer turning;
        turning.start();
        // A dot tap animates the turn instead of jumping. The carousel is turning right after the
        // click and lands no sooner than kTurnMs, less 20 ms of timer slack.
        QTest::mouseClick(child<QPushButton>(chart, u"dot1Button"_s), Qt::LeftButton);
        QVERIFY(carousel->isTurning());
        QTRY_VERIFY(onView(1));
        QVERIFY(turning.elapsed() >= Carousel::kTurnMs - 20);
        QVERIFY(child<QPushButton>(chart, u"dot1Button"_s)->styleSheet().contains(u"230"_s));

        // A short drag springs back; nothing turns by itself.
        QTest::mousePress(carousel, Qt::LeftButton, {}, QPoint(200, 40));
        QTest::mouseMove(carousel, QPoint(180, 40));
        QTest::mouseRelease(carousel, Qt::LeftButton, {}, QPoint(180, 40));
        QTRY_VERIFY(onView(1));
        // Waiting two turn lengths shows that the carousel does not advance on its own.
        QTest::qWait(2 * Carousel::kTurnMs);
        QVERIFY(onView(1));
    }

    // ---- Transaction rows ----

    void transactionRows_data()
    {
        // One row per case: the record's fields, then the expected letter, ring colour, title,
        // kind prefix and amount of its list row.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("mtc");
        QTest::addColumn<QString>("montant");
        QTest::addColumn<QString>("motif");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("amount");

        const QColor green = TransactionListModel::kSaleColour;
        const QColor orange = TransactionListModel::kCreditColour;
        const QColor red = TransactionListModel::kOtherColour;
        // With no client, the row is titled Particulier and gets the green sale ring.
        QTest::newRow("sale, no customer") << u"1"_s << u""_s << u""_s << u"25000"_s << u""_s << u"V"_s << green
                                           << u"Particulier"_s << u"Cash "_s << u"25.000f"_s;
        // With client s and a complement in mtc, the row shows the 5.000 from mtc, not the 25000
        // from montant.
        QTest::newRow("sale to s, with a complement") << u"1"_s << u"s"_s << u"5 000"_s << u"25000"_s << u""_s
                                                      << u"V"_s << green << u"Particulier"_s << u"Cash "_s
                                                      << u"5.000f"_s;
        QTest::newRow("credit to a customer") << u"2"_s << u"C1"_s << u""_s << u"7500"_s << u""_s << u"C"_s
                                              << orange << u"Awa Ndiaye"_s << u"Crédit: "_s << u"7.500f"_s;
        // A client uid with no stored contact is titled Inconnu.
        QTest::newRow("credit to an unknown customer") << u"2"_s << u"C9"_s << u""_s << u"7500"_s << u""_s
                                                       << u"C"_s << orange << u"Inconnu"_s << u"Crédit: "_s
                                                       << u"7.500f"_s;
        // An expense is titled by its motif, not by its client, and its spaced amount reads 1.200.
        QTest::newRow("expense") << u"3"_s << u"C1"_s << u""_s << u"1 200"_s << u"Loyer"_s << u"D"_s << red
                                 << u"Loyer"_s << u"Dép.: "_s << u"1.200f"_s;
    }

    void transactionRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, client);
        QFETCH(QString, mtc);
        QFETCH(QString, montant);
        QFETCH(QString, motif);
        addUser(u"C0"_s, u"Moussa"_s);
        addUser(u"C1"_s, u"Awa Ndiaye"_s);
        addUser(u"C1"_s, u"Awa (ancienne fiche)"_s); // the first contact of a uid names it
        // Six fractional digits, unlike the other fixtures, to show that the subtitle does not
        // reformat the date.
        const QString date = u"2024-06-12 09:41:07.123456"_s;
        addVente({type, date, montant, {}, client, {}, mtc, motif});
        Chart *chart = showChart();
        auto *list = child<QListView>(chart, u"transactionsListView"_s);
        // Checks the model's consistency while the test runs and reports any breach as a test
        // failure.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list->model()->rowCount(), 1);
        const QModelIndex row = list->model()->index(0, 0);
        QTEST(row.data(TransactionListModel::LetterRole).toString(), "letter");
        QTEST(row.data(TransactionListModel::RingColourRole).value<QColor>(), "ring");
        QTEST(row.data(TransactionListModel::TitleRole).toString(), "title");
        // The kind strings carry their own trailing space or colon, so the subtitle is the kind
        // followed directly by the date.
        QFETCH(QString, kind);
        // The stored date shows whole.
        QCOMPARE(row.data(TransactionListModel::SubtitleRole).toString(), kind + date);
        QTEST(row.data(TransactionListModel::AmountRole).toString(), "amount");
    }

    // ---- Taps ----

    void tilesOpenTheirScreens_data()
    {
        // control is the button tapped, typebise the business type stored before the page is
        // built, and screen the class name of the page it must push. rebuiltOnReturn tells whether
        // the reports page reads the records again when that page is popped.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typebise");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("rebuiltOnReturn");
        QTest::newRow("credit icon") << u"creditIconButton"_s << u"1"_s << u"Credit"_s << true;
        QTest::newRow("expense icon") << u"depenseIconButton"_s << u"1"_s << u"Depense"_s << true;
        QTest::newRow("alert, shop") << u"alertButton"_s << u"1"_s << u"Stock"_s << false;
        // When typebise is 5, the same alert button opens Carte instead of Stock.
        QTest::newRow("alert, restaurant") << u"alertButton"_s << u"5"_s << u"Carte"_s << false;
        QTest::newRow("team") << u"equipeButton"_s << u"1"_s << u"User"_s << false;
        QTest::newRow("statistics") << u"statistiquesButton"_s << u"4"_s << u"Analytics"_s << true;
        QTest::newRow("contacts") << u"clientsButton"_s << u"1"_s << u"Customer"_s << true;
    }

    void tilesOpenTheirScreens()
    {
        QFETCH(QString, control);
        QFETCH(QString, typebise);
        QFETCH(QString, screen);
        QFETCH(bool, rebuiltOnReturn);
        // Set before showChart, so the page is built for this business type.
        shop->prefs().setString(u"typebise"_s, typebise);
        Chart *chart = showChart();
        QTest::mouseClick(child<QPushButton>(chart, control), Qt::LeftButton);
        QTRY_COMPARE(nav->pages().size(), 2);
        // Compared by class name, so the screen column must match the className from the
        // metaObject exactly.
        QCOMPARE(QString::fromLatin1(nav->currentPage()->metaObject()->className()), screen);

        // A sale recorded meanwhile shows on return where the page rebuilds.
        addVente({u"1"_s, u"2024-06-12 09:00:00.000"_s, u"1000"_s});
        nav->pop();
        QTRY_COMPARE(nav->pages().size(), 1);
        // 0f cfa means the page kept the figures it read when it was first built.
        QCOMPARE(text(chart, u"venteMonthLabel"_s), rebuiltOnReturn ? u"1.000f cfa"_s : u"0f cfa"_s);
    }

    void salesIconOpensNothing()
    {
        Chart *chart = showChart();
        QTest::mouseClick(child<QPushButton>(chart, u"venteIconButton"_s), Qt::LeftButton);
        // The sales icon leaves the reports page alone on the navigator.
        QCOMPARE(nav->pages().size(), 1);
    }

    void rowsOpenReceiptsOrExpenses()
    {
        // Two records share an id: the receipt shows the first stored.
        auto first = addVente({u"1"_s, u"2024-06-10 09:00:00.000"_s, u"800"_s, {}, {}, {}, {}, {}, u"Cash"_s,
                               u"1718000000001"_s});
        // Same id as the sale of the 10th but dated today, so only this one of the two is listed.
        addVente({u"1"_s, u"2024-06-12 09:00:00.000"_s, u"1000"_s, {}, {}, {}, {}, {}, u"Cash"_s, u"1718000000001"_s});
        addVente({u"3"_s, u"2024-06-12 09:10:00.000"_s, u"300"_s, {}, {}, {}, {}, u"Eau"_s});
        Chart *chart = showChart();
        auto *list = child<QListView>(chart, u"transactionsListView"_s);
        // Today's sale and today's expense; the 10 June record is not from today.
        QCOMPARE(list->model()->rowCount(), 2);

        // Row 0, the 09:00 sale, opens a receipt page.
        tapRow(list, 0);
        QTRY_VERIFY(pageOnTop<Achat>());
        QCOMPARE(nav->pages().size(), 2);
        nav->pop();
        QTRY_COMPARE(nav->pages().size(), 1);

        // Row 1, the 09:10 expense, opens the expense screen instead.
        tapRow(list, 1);
        QTRY_VERIFY(pageOnTop<Depense>());
    }

    void syncTileTakesNewAcknowledgementsAtEveryBuild()
    {
        Chart *chart = showChart();
        auto *day = child<QLabel>(chart, u"syncDayLabel"_s);
        QVERIFY(day->isHidden()); // an empty box: the large icon only
        auto i = blankRecord<AllIndate>();
        i->upid = u"S"_s;
        // The acknowledgement time is kWednesday in milliseconds; the label shows it as the day
        // 12-06-2024 followed by a space.
        i->inid = QString::number(kWednesday.toMSecsSinceEpoch());
        storeRecord(Boxes::getIndates(), i);
        swipe(child<Carousel>(chart, u"reportsCarousel"_s), true); // a turn rebuilds the page
        QTRY_COMPARE(day->text(), u"12-06-2024 "_s);
        QVERIFY(!day->isHidden());
    }

    void twoTapsWithPendingChecksOpenTheSynchronisationOnce()
    {
        // Nothing answers there: the synchronisation fails and ends on a fresh shell.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        Chart *chart = showChart();
        // Records every page pushed, so a second sync screen would be counted even if something
        // covered it later.
        QSignalSpy pushed(nav.get(), &Navigator::pagePushed);
        auto *button = child<QPushButton>(chart, u"syncButton"_s);
        button->click();
        button->click(); // both checks still pending
        // Both taps started a connectivity check, yet only one sync screen may follow.
        QCOMPARE(shop->connectivity().checks(), 2);
        QTRY_VERIFY(qobject_cast<MakeUpdates *>(nav->currentPage()));
        // Lets any push queued by the second check arrive before the screens are counted.
        QCoreApplication::processEvents();
        int syncScreens = 0;
        for (const QList<QVariant> &args : std::as_const(pushed)) {
            // Each pagePushed emission carries the pushed widget; only sync screens are counted.
            syncScreens += qobject_cast<MakeUpdates *>(args.at(0).value<QWidget *>()) != nullptr;
        }
        QCOMPARE(syncScreens, 1);
    }

    void accentFollowsTheBusinessType()
    {
        // With business type 4, the accent colour #039708 appears on the sales icon and the
        // carousel frame.
        shop->prefs().setString(u"typebise"_s, u"4"_s);
        Chart *chart = showChart();
        QVERIFY(child<QPushButton>(chart, u"venteIconButton"_s)->styleSheet().contains(u"#039708"_s));
        QVERIFY(child<QWidget>(chart, u"carouselFrameWidget"_s)->styleSheet().contains(u"#039708"_s));
        // The sales badge and the sales series stay blue.
        QVERIFY(child<QLabel>(chart, u"venteBadgeLabel"_s)->styleSheet().contains(u"#003FA2"_s));
        // Series 0 is sales; its border keeps the sales colour whatever the accent.
        QCOMPARE(child<SalesChartView>(chart, u"salesChartView"_s)->areas().at(0)->borderColor(), QColor(0xFF003FA2));
    }

    // ---- Chart ----

    void chartSeries()
    {
        addFixture();
        Chart *chart = showChart();
        auto *view = child<SalesChartView>(chart, u"salesChartView"_s);
        QCOMPARE(view->chart()->title(), u"Evolution des transactions"_s);
        QVERIFY(!view->chart()->legend()->isVisible());
        // No animation, so the tests read point positions without waiting for one to finish.
        QCOMPARE(view->chart()->animationOptions(), QChart::NoAnimation);
        const QList<QAbstractSeries *> series = view->chart()->series();
        QCOMPARE(series.size(), 3);
        const QStringList names{u"Ventes"_s, u"Crédits"_s, u"Dépenses"_s};
        // Sales, credits and expenses, in series order; each fill uses the same colour at about
        // half opacity.
        const QList<QColor> colours{QColor(0xFF003FA2), QColor(0xFFFFC107), QColor(0xFFF44336)};
        for (int s = 0; s < 3; ++s) {
            auto *area = qobject_cast<QAreaSeries *>(series.at(s));
            QVERIFY(area);
            QCOMPARE(area, view->areas().at(s));
            QCOMPARE(area->name(), names.at(s));
            QCOMPARE(area->borderColor(), colours.at(s));
            QColor fill = area->brush().color();
            QCOMPARE(fill.rgb(), colours.at(s).rgb());
            QVERIFY(qAbs(fill.alphaF() - 0.5) < 0.01);
        }
        auto *axis = qobject_cast<QBarCategoryAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->categories(), Chart::monthLabels);
        const QList<QAbstractAxis *> vertical = view->chart()->axes(Qt::Vertical);
        QCOMPARE(vertical.size(), 1);
        // One vertical axis, present but hidden; the amounts are read from the point labels
        // checked next.
        QVERIFY(!vertical.at(0)->isVisible());

        // Every point carries its value.
        XalisFormat xalisFormat;
        for (int m = 0; m < 12; ++m) {
            const SalesData &row = view->rows().at(m);
            // Each label is the raw amount passed through XalisFormat, with no currency suffix, so
            // June's 15800 reads 15.800.
            QCOMPARE(view->dataLabel(0, m), xalisFormat(QString::number(row.sales)));
            QCOMPARE(view->dataLabel(1, m), xalisFormat(QString::number(row.credits)));
            QCOMPARE(view->dataLabel(2, m), xalisFormat(QString::number(row.expenses)));
        }
        QCOMPARE(view->dataLabel(0, 5), u"15.800"_s);
        // The curve passes through the month's value.
        const QList<QPointF> upper = view->areas().at(0)->upperSeries()->points();
        // The smoothed upper series has kSamplesPerMonth points per month with x in month units.
        // Sample 5 * kSamplesPerMonth is therefore June at x 5, passing through 15800.
        QCOMPARE(upper.at(5 * SalesChartView::kSamplesPerMonth), QPointF(5, 15800));
    }

    void chartLabelsNeverOverlap_data()
    {
        // Five cases at each of three window sizes, fifteen rows in all, each tag naming its size.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QList<qint64>>("sales");
        QTest::addColumn<QList<qint64>>("credits");
        QTest::addColumn<QList<qint64>>("expenses");
        // Whether every amount, not only each month's largest, has room for its label.
        QTest::addColumn<bool>("roomForAll");
        using Amounts = QList<qint64>;
        // A kind with no amount in any month.
        const Amounts none(12, 0);
        for (const QSize window : {QSize(1024, 600), QSize(1224, 800), QSize(1600, 1000)}) {
            const QString size = u" at %1x%2"_s.arg(window.width()).arg(window.height());
            // Nearly equal sales in four neighbouring months, so their labels sit side by side at
            // almost one height.
            QTest::addRow("%s", qPrintable(u"close neighbours"_s + size))
                << window << Amounts{25110000, 25110000, 25100000, 24900000, 0, 0, 0, 0, 0, 0, 0, 0} << none << none
                << true;
            // Sales and credits interleaved, within 25000 of each other month by month.
            QTest::addRow("%s", qPrintable(u"two kinds at one level"_s + size))
                << window << Amounts{900000, 910000, 905000, 900000, 915000, 0, 0, 0, 0, 0, 0, 0}
                << Amounts{890000, 900000, 910000, 895000, 905000, 0, 0, 0, 0, 0, 0, 0} << none << true;
            // Small close amounts beside a month far above them.
            QTest::addRow("%s", qPrintable(u"June beside July"_s + size))
                << window << Amounts{0, 0, 0, 0, 0, 300000, 6000000, 0, 0, 0, 0, 0}
                << Amounts{0, 0, 0, 0, 0, 290000, 1000000, 0, 0, 0, 0, 0}
                << Amounts{0, 0, 0, 0, 0, 280000, 1000000, 0, 0, 0, 0, 0} << false;
            QTest::addRow("%s", qPrintable(u"a year of very different months"_s + size))
                << window
                << Amounts{120000, 4500, 80000, 2500000, 900000, 300000, 6000000, 40000, 15000, 0, 7000000, 650000}
                << Amounts{0, 12000, 75000, 2400000, 880000, 290000, 1000000, 35000, 0, 2000, 6900000, 640000}
                << Amounts{95000, 4000, 82000, 100000, 910000, 280000, 1000000, 38000, 14000, 1500, 250000, 0} << false;
            // All three kinds stay within about 25000 of each other over the whole year; only each
            // month's largest must be labelled.
            QTest::addRow("%s", qPrintable(u"three kinds at one level"_s + size))
                << window << Amounts{900000, 910000, 905000, 900000, 915000, 890000,
                                     900000, 912000, 898000, 905000, 900000, 910000}
                << Amounts{890000, 900000, 910000, 895000, 905000, 900000,
                           890000, 905000, 900000, 910000, 895000, 900000}
                << Amounts{895000, 905000, 900000, 910000, 900000, 895000,
                           910000, 900000, 905000, 900000, 910000, 905000}
                << false;
        }
    }

    // The chart as the page lays it out: each label stands clear of every
    // other one and inside the plot, over its own point; every month with an
    // amount shows at least its largest; the points stay where the amounts
    // put them.
    void chartLabelsNeverOverlap()
    {
        QFETCH(QSize, window);
        QFETCH(QList<qint64>, sales);
        QFETCH(QList<qint64>, credits);
        QFETCH(QList<qint64>, expenses);
        QFETCH(bool, roomForAll);
        SalesRows rows;
        for (int m = 0; m < 12; ++m) {
            // The rows are built directly rather than from records; setRows below puts them in
            // place of the page's own data.
            rows.append({Chart::monthLabels.at(m), sales.at(m), credits.at(m), expenses.at(m)});
        }
        nav->resize(window);
        Chart *chart = showChart();
        QTRY_COMPARE(chart->size(), window);
        auto *view = child<SalesChartView>(chart, u"salesChartView"_s);
        view->setRows(rows);
        // Delivers pending events so the view lays out the new rows before the labels are
        // measured.
        QCoreApplication::processEvents();
        // Kept to be looked at: what the owner sees of each case.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        QVERIFY(view->grab().save(artefactPath(u"reports-chart-%1.png"_s.arg(tag))));

        // The plot area is in chart item coordinates. Mapped to the scene and then to the view, it
        // becomes a polygon whose bounding rectangle can be compared with the label rectangles.
        const QRectF plot = view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect();
        const QList<QList<qint64>> values{sales, credits, expenses};
        QList<QRectF> shown;
        for (int s = 0; s < 3; ++s) {
            for (int m = 0; m < 12; ++m) {
                // No rectangle means the label is hidden.
                const std::optional<QRectF> rect = view->dataLabelRect(s, m);
                if (!rect) {
                    continue;
                }
                const QString where = u"%1 %2"_s.arg(s).arg(m);
                // Each shown label is tested against every label shown before it, across all three
                // kinds, so an overlapping pair fails exactly once.
                for (const QRectF &other : std::as_const(shown)) {
                    QVERIFY2(!other.intersects(*rect), qPrintable(where));
                }
                shown.append(*rect);
                QVERIFY2(QRectF(view->rect()).contains(*rect), qPrintable(where));
                // Half a pixel of tolerance for rounding at the plot edges.
                QVERIFY2(rect->top() >= plot.top() - 0.5 && rect->bottom() <= plot.bottom() + 0.5, qPrintable(where));
                const qreal x = view->pointPosition(s, m).x();
                // The label spans its point's x, so it stands over its own month.
                QVERIFY2(rect->left() <= x && x <= rect->right(), qPrintable(where));
            }
        }
        for (int m = 0; m < 12; ++m) {
            const qint64 largest = std::max({sales.at(m), credits.at(m), expenses.at(m)});
            if (largest == 0) {
                continue;
            }
            bool labelled = false;
            for (int s = 0; s < 3; ++s) {
                // Ties count: any kind that holds the month's largest amount and has a label
                // satisfies the check.
                labelled = labelled || (values.at(s).at(m) == largest && view->dataLabelRect(s, m));
            }
            QVERIFY2(labelled, qPrintable(Chart::monthLabels.at(m)));
            // Only in cases marked roomForAll must every non-zero amount also have a label.
            for (int s = 0; s < 3 && roomForAll; ++s) {
                QVERIFY2(values.at(s).at(m) == 0 || view->dataLabelRect(s, m), qPrintable(view->dataLabel(s, m)));
            }
        }
        // The points: a month at one x for every kind, the higher amount higher.
        for (int s = 0; s < 3; ++s) {
            for (int m = 0; m < 12; ++m) {
                QCOMPARE(view->pointPosition(s, m).x(), view->pointPosition(0, m).x());
                for (int n = 0; n < 12; ++n) {
                    // Screen y grows downward, so within one kind a larger amount needs a y no
                    // greater than a smaller one.
                    if (values.at(s).at(m) > values.at(s).at(n)) {
                        QVERIFY(view->pointPosition(s, m).y() <= view->pointPosition(s, n).y());
                    }
                }
            }
        }
    }

    void smoothCurveStaysWithinItsMonths()
    {
        // Flat runs, sharp rises and falls, and two close neighbours, to catch any overshoot above
        // or below the ends of a month.
        const QList<qreal> values{0, 0, 12500, 0, 300, 9000, 9100, 0, 0, 0, 7000, 100};
        // Read from the view rather than hard-coded, so the size and index checks follow it. For
        // the chord check at the end, halfway between 300 and 9000 is 4650.
        const int per = SalesChartView::kSamplesPerMonth;
        const QList<QPointF> curve = SalesChartView::smoothCurve(values, per);
        // Eleven gaps between twelve months, kSamplesPerMonth samples each, plus the last point.
        QCOMPARE(curve.size(), 11 * per + 1);
        for (int k = 0; k + 1 < values.size(); ++k) {
            // Each month's value is hit exactly at x = k.
            QCOMPARE(curve.at(k * per), QPointF(k, values.at(k)));
            const qreal lo = std::min(values.at(k), values.at(k + 1));
            const qreal hi = std::max(values.at(k), values.at(k + 1));
            // j runs up to per, so each gap's check includes the next month's point.
            for (int j = 0; j <= per; ++j) {
                const qreal y = curve.at(k * per + j).y();
                QVERIFY2(y >= lo && y <= hi, qPrintable(u"month %1, sample %2: %3"_s.arg(k).arg(j).arg(y)));
            }
        }
        // Smooth, not straight: halfway up a rise the curve is off the chord.
        QVERIFY(std::abs(curve.at(4 * per + per / 2).y() - 4650) > 1);
    }

    void tooltipStaysThreeSeconds()
    {
        // A March sale, so the sales point at index 2 carries 12500.
        addVente({u"1"_s, u"2024-03-05 10:00:00.000"_s, u"12500"_s});
        Chart *chart = showChart();
        auto *view = child<SalesChartView>(chart, u"salesChartView"_s);
        QVERIFY(!view->tooltipVisible());
        QElapsedTimer shown;
        // The click lands on the sales point for March, index 2.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->pointPosition(0, 2).toPoint());
        shown.start();
        QVERIFY(view->tooltipVisible());
        // The series name, then the month's short label and the formatted amount.
        QCOMPARE(view->tooltipText(), u"Ventes\nMar : 12.500"_s);
        // Allows up to 5 s for the tooltip to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(!view->tooltipVisible(), 5000);
        // It must not disappear before kTooltipMs, less 50 ms for timer slack.
        QVERIFY2(shown.elapsed() >= SalesChartView::kTooltipMs - 50, qPrintable(QString::number(shown.elapsed())));
    }

    void chartRendering()
    {
        nav->resize(1124, 800);
        addVente({u"1"_s, u"2024-03-05 10:00:00.000"_s, u"12500"_s});
        addVente({u"3"_s, u"2024-07-02 10:00:00.000"_s, u"8000"_s});
        addVente({u"1"_s, u"2023-10-05 10:00:00.000"_s, u"50000"_s}); // another year: not plotted
        Chart *chart = showChart();
        QTRY_COMPARE(chart->size(), QSize(1124, 800));
        auto *view = child<SalesChartView>(chart, u"salesChartView"_s);
        QCoreApplication::processEvents();

        const QImage page = chart->grab().toImage();
        QVERIFY(page.save(artefactPath(u"reports-page.png"_s)));
        // Converted to RGB32, so pixel colours compare without alpha.
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(image.save(artefactPath(u"reports-chart.png"_s)));
        QCOMPARE(image.size(), view->size());

        // Halfway up March's area: the sales colour at 50 % over white.
        const QPointF march = view->pointPosition(0, 2);
        const QPointF marchBase = view->pointPosition(1, 2); // credits are 0 in March
        // A gap of more than 60 px puts the midpoint well inside the sales area, clear of its
        // border line.
        QVERIFY(marchBase.y() - march.y() > 60);
        const QPoint inside(int(march.x()), int((march.y() + marchBase.y()) / 2));
        // The sales colour (0, 63, 162) halfway over white gives (127.5, 159, 208.5), written here
        // as (128, 159, 209). A difference of 6 per channel is allowed for rendering.
        const QColor blend(128, 159, 209);
        QVERIFY2(channelDistance(image.pixelColor(inside), blend) <= 6,
                 qPrintable(image.pixelColor(inside).name()));
        // Above October, with nothing plotted there: the background.
        const QPoint october(int(view->pointPosition(0, 9).x()), inside.y());
        QCOMPARE(image.pixelColor(october), QColor(Qt::white));
        QCOMPARE(view->dataLabel(0, 2), u"12.500"_s);
        // The July expense lands on the expenses series, index 2, month 6.
        QCOMPARE(view->dataLabel(2, 6), u"8.000"_s);
        // October's 50000 is from 2023, so its label reads 0.
        QCOMPARE(view->dataLabel(0, 9), u"0"_s);
    }

    // ---- Monthly statistics ----

    void monthsInOrderOfFirstAppearance()
    {
        addVente({u"1"_s, u"2023-03-10 10:00:00.000"_s, u"400"_s});
        addVente({u"1"_s, u"2023-12-20 10:00:00.000"_s, u"2000"_s});
        addVente({u"1"_s, u"2024-01-05 10:00:00.000"_s, u"1000"_s});
        addVente({u"1"_s, u"2024-01-06 10:00:00.000"_s, u"500"_s});
        addVente({u"1"_s, u"2024-03-01 10:00:00.000"_s, u"700"_s});
        // An unreadable date: counted in no month and not in the total.
        addVente({u"1"_s, u"pas une date"_s, u"9000"_s});
        // A credit sale: shown only on the credits tab, for its whole 5000.
        addVente({u"2"_s, u"2024-03-02 10:00:00.000"_s, u"5000"_s, {}, u"C1"_s, u"2000"_s});
        auto *screen = new Analytics;
        // Pushed directly; the existing comment below shows it reads the boxes only once, when it
        // is made.
        nav->push(screen);
        QCOMPARE(child<TitleBar>(screen, u"titleBarWidget"_s)->title(), u"Statistiques"_s);
        // Collects the month rows in order by probing monthRow0Button, monthRow1Button and so on,
        // until one is missing or hidden, each written as label = sum.
        const auto rows = [screen] {
            QStringList out;
            for (int i = 0;; ++i) {
                auto *row = screen->findChild<QPushButton *>(u"monthRow%1Button"_s.arg(i));
                if (!row || !row->isVisibleTo(screen)) {
                    return out;
                }
                out.append(text(row, u"monthLabel"_s) + u" = "_s + text(row, u"monthSumLabel"_s));
            }
        };
        // Newest first; March of two years makes two rows; the unreadable date counts nowhere.
        QCOMPARE(rows(), (QStringList{u"mars 2024 = 700f cfa"_s, u"janvier 2024 = 1.500f cfa"_s,
                                      u"décembre 2023 = 2.000f cfa"_s, u"mars 2023 = 400f cfa"_s}));
        // 400 + 2000 + 1500 + 700 = 4600; the 9000 with no readable date stays out.
        QCOMPARE(text(screen, u"totalLabel"_s), u"4.600f cfa"_s);

        // The lists were read once: a sale stored now shows nowhere.
        addVente({u"1"_s, u"2024-06-12 09:00:00.000"_s, u"100000"_s});
        QTest::mouseClick(child<QPushButton>(screen, u"depensesTabButton"_s), Qt::LeftButton);
        // No expenses were stored, so that tab shows no rows.
        QCOMPARE(rows(), QStringList());
        QCOMPARE(text(screen, u"totalLabel"_s), u"0f cfa"_s);
        QTest::mouseClick(child<QPushButton>(screen, u"creditsTabButton"_s), Qt::LeftButton);
        QCOMPARE(rows(), QStringList{u"mars 2024 = 5.000f cfa"_s});
        QTest::mouseClick(child<QPushButton>(screen, u"ventesTabButton"_s), Qt::LeftButton);
        // Back on sales: still four months and the same total, without the 100000 sale.
        QCOMPARE(rows().size(), 4);
        QCOMPARE(text(screen, u"totalLabel"_s), u"4.600f cfa"_s);

        // A month opens its transactions, in the month's order.
        QTest::mouseClick(child<QPushButton>(screen, u"monthRow1Button"_s), Qt::LeftButton);
        auto *month = pageOnTop<Statistiques>();
        QVERIFY(month);
        QCOMPARE(child<TitleBar>(month, u"titleBarWidget"_s)->title(), u"Ventes En janvier 2024"_s);
        auto *list = child<QListView>(month, u"transactionsListView"_s);
        QCOMPARE(list->model()->rowCount(), 2);
        // Row 0 is the 500 sale of 6 January; with the 1000 of the 5th it makes the 1500 total.
        QCOMPARE(list->model()->index(0, 0).data(TransactionListModel::AmountRole).toString(), u"500f"_s);
        QCOMPARE(text(month, u"totalLabel"_s), u"1.500f cfa"_s);
    }

    void monthTransactions()
    {
        addUser(u"C1"_s, u"Awa Ndiaye"_s);
        // The records are handed to the screen directly, and it lists them whatever else is
        // stored.
        const Boxes::Ventes records{
            addVente({u"2"_s, u"2024-01-31 14:05:09.123"_s, u"25000"_s, u"4500"_s, u""_s, {}, u"9 000"_s}),
            addVente({u"2"_s, u"2024-01-20 08:00:00.000"_s, u"1500"_s, {}, u"s"_s}),
            addVente({u"2"_s, u"2024-01-19 08:00:00.000"_s, u"0"_s, {}, u"C1"_s, {}, {}, {}, u"Wave"_s}),
        };
        // Kind 2 gives the credits title, where 1 gives Ventes and 3 gives Dépenses below.
        auto *month = new Statistiques(records, u"janvier 2024"_s, 2);
        nav->push(month);
        QCOMPARE(child<TitleBar>(month, u"titleBarWidget"_s)->title(), u"Credits En janvier 2024"_s);
        auto *list = child<QListView>(month, u"transactionsListView"_s);
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto data = [list](int row, int role) { return list->model()->index(row, 0).data(role).toString(); };
        // An empty client and the client s are both titled Particulier.
        QCOMPARE(data(0, TransactionListModel::TitleRole), u"Particulier"_s);
        QCOMPARE(data(1, TransactionListModel::TitleRole), u"Particulier"_s);
        QCOMPARE(data(2, TransactionListModel::TitleRole), u"Awa Ndiaye"_s);
        QCOMPARE(data(0, TransactionListModel::KindRole), u"Crédit: "_s);
        // Here the date shows as dd-MM-yyyy HH:mm, unlike the raw date in the reports page list.
        QCOMPARE(data(0, TransactionListModel::WhenRole), u"31-01-2024 14:05"_s);
        // Always montant, never the complement, no VAT.
        QCOMPARE(data(0, TransactionListModel::AmountRole), u"25.000f"_s);
        // 25000 + 1500 + 0.
        QCOMPARE(text(month, u"totalLabel"_s), u"26.500f cfa"_s);

        // A credit sale opens its receipt, which only closes.
        tapRow(list, 1);
        QTRY_VERIFY(pageOnTop<Achat>());
    }

    void monthKindsAndExpenses()
    {
        const Boxes::Ventes sales{
            addVente({u"1"_s, u"2024-01-31 14:05:09.123"_s, u"1500"_s, {}, {}, {}, {}, {}, u"Wave"_s}),
        };
        auto *month = new Statistiques(sales, u"janvier 2024"_s, 1);
        nav->push(month);
        auto *list = child<QListView>(month, u"transactionsListView"_s);
        // A sale paid by Wave is still labelled Cash.
        QCOMPARE(list->model()->index(0, 0).data(TransactionListModel::KindRole).toString(), u"Cash "_s);
        QCOMPARE(child<TitleBar>(month, u"titleBarWidget"_s)->title(), u"Ventes En janvier 2024"_s);

        const Boxes::Ventes expenses{
            addVente({u"3"_s, u"2024-01-31 14:05:09.123"_s, u"1 500"_s, {}, u"C1"_s, {}, {}, u"Loyer"_s, u"cash"_s}),
            addVente({u"3"_s, u"31-01-2024"_s, u"9000"_s, {}, {}, {}, {}, u"Illisible"_s}),
        };
        auto *spent = new Statistiques(expenses, u"janvier 2024"_s, 3);
        nav->push(spent);
        auto *spentList = child<QListView>(spent, u"transactionsListView"_s);
        QCOMPARE(child<TitleBar>(spent, u"titleBarWidget"_s)->title(), u"Dépenses En janvier 2024"_s);
        QCOMPARE(spentList->model()->rowCount(), 1); // the unreadable date is left out
        const QModelIndex row = spentList->model()->index(0, 0);
        QCOMPARE(row.data(TransactionListModel::TitleRole).toString(), u"Loyer"_s);
        QCOMPARE(row.data(TransactionListModel::LetterRole).toString(), u"D"_s);
        QCOMPARE(row.data(TransactionListModel::KindRole).toString(), u"Dép.: "_s);
        QCOMPARE(row.data(TransactionListModel::AmountRole).toString(), u"1.500f"_s);
        // Only the readable 1 500 counts; the 9000 with the unreadable date adds nothing.
        QCOMPARE(text(spent, u"totalLabel"_s), u"1.500f cfa"_s);
        // The receipt never shows an expense: a tap opens nothing.
        tapRow(spentList, 0);
        // Gives any push time to happen before checking that none did.
        QCoreApplication::processEvents();
        QCOMPARE(nav->currentPage(), spent);
    }
};

// Generates main, which creates the application object and runs each slot of TestReports. The moc
// include that follows is needed because this Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
