/*
 * Widget tests that drive the table-order screen (VenteTab) inside a Navigator, and the dialogs it
 * opens for checkout, payment, complement, credit and price. Each one taps product rows, line
 * buttons and dialog tiles, then checks the widgets on screen, the records in Boxes, the queued
 * updates, and the requests a StandinService received. init() fixes the clock and builds an
 * offline signed-in shop, an HTTP client whose service URL points nowhere, and a 1224×800
 * navigator; cleanup() removes them in reverse order. Tests that need answers call goOnline()
 * first and may slow down or fail a route with a StandinFault. Anonymous-namespace helpers store
 * tables, orders and products, and find children by object name that are visible on a given
 * screen.
 */
#include "closedport.h"
#include "cpubudget.h"
#include "common/clock.h"
#include "crm/achat.h"
#include "models/boxes.h"
#include "models/records.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "store/box.h"
#include "testrecords.h"
#include "vente/addventab.h"
#include "vente/complementdialog.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/prixdialog.h"
#include "vente/ventab.h"
#include "widgettest.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Read once from SignedInShop; tables and products are authored with it, and the tests expect it
// back as a sale's auteur and as the author of the order update.
const QString kUid = SignedInShop::uid();
// The fixed instant the clock is set to in init(). The payment test advances it by 60000 ms and
// expects the sale date to be kNow + 60000, formatted by RecordText::dateTimeText.
const qint64 kNow = QDateTime(QDate(2024, 6, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();

// Stores a table with the given tabid and returns the stored shared record, which VenteTab takes
// directly. For tabid "T1" the screen title is expected to read "TABLE N°: 1".
std::shared_ptr<AllTabale> addTable(const QString &tabid)
{
    auto t = blankRecord<AllTabale>();
    t->tabid = tabid;
    t->nbc = u"4"_s;
    t->date = u"2024-06-01 08:00:00.000"_s;
    t->auteur = kUid;
    return storeRecord(Boxes::getTabales(), t);
}

// Stores an order for tabid with a fixed vtid and an empty vid; the tests treat an empty vid as
// unpaid and expect it to become the sale id once paid. selecteds holds the order's lines as list
// text and is empty by default.
std::shared_ptr<AllVentab> addOrder(const QString &tabid, const QString &selecteds = u""_s)
{
    auto v = blankRecord<AllVentab>();
    v->vtid = u"1717000000000"_s;
    v->selecteds = selecteds;
    v->tabid = tabid;
    v->vid = u""_s;
    v->date = u"2024-06-09 20:00:00.000"_s;
    v->auteur = u"tok"_s;
    return storeRecord(Boxes::getVentabs(), v);
}

// The pid is "P" + nom, so two products with one name would share a pid. prix is kept as typed,
// blanks included ("1 500"). quant is the stock as text; the tests give services a negative quant.
std::shared_ptr<AllProduct> addProduct(const QString &nom, const QString &prix, const QString &quant = u"10"_s,
                                       const QString &upcean = u""_s, const QString &tpd = u"Produit"_s)
{
    auto p = blankRecord<AllProduct>();
    p->pid = u"P"_s + nom;
    p->nom = nom;
    p->upcean = upcean;
    p->prix = prix;
    p->image = u"default.png"_s;
    p->shopid = u"12"_s;
    p->quant = quant;
    p->tpd = tpd;
    p->typec = u"Plats"_s;
    p->auteur = kUid;
    return storeRecord(Boxes::getProducts(), p);
}

// A cart line whose pid is "P" + key. The recorded items take their pid from the key ("0", "1" in
// recordingOffline), and lines that share a key count as one product in the price dialog.
CartRow row(qint64 key, const QString &prix, const QString &qt, const QString &nom = u"Plat"_s)
{
    CartRow r;
    r.key = key;
    r.pid = u"P"_s + QString::number(key);
    r.nom = nom;
    r.prix = prix;
    r.image = u"default.png"_s;
    r.qt = qt;
    return r;
}

// Serialises rows with CartRow::listText into the text stored in an order's selecteds; orderOf and
// paidOrderLooksFixed build stored orders from it.
QString linesText(const QList<CartRow> &rows)
{
    return QString::fromUtf8(CartRow::listText(rows));
}

// Returns the children named `name` that would be visible if screen were shown (isVisibleTo), in
// findChildren order. Hidden ones, such as product rows filtered out by the search or line frames
// of removed lines, are left out.
template <typename T> QList<T *> shown(QWidget *screen, const QString &name)
{
    QList<T *> out;
    for (T *w : screen->findChildren<T *>(name)) {
        if (w->isVisibleTo(screen)) {
            out << w;
        }
    }
    return out;
}

// Texts of the visible push buttons with that object name, in findChildren order; the tests
// compare them as the order of the lines on screen.
QStringList shownTexts(QWidget *screen, const QString &name)
{
    QStringList texts;
    for (QPushButton *b : shown<QPushButton>(screen, name)) {
        texts << b->text();
    }
    return texts;
}

} // namespace

// One QTest object whose private slots are the test functions. Every test gets fresh objects from
// init() and loses them in cleanup(), so no records or dialogs carry over between tests.
class TestVentab : public QObject
{
    Q_OBJECT

private:
    // Recreated in each init(). Tests reach its connectivity and preferences through it.
    std::unique_ptr<SignedInShop> shop;
    // Points into the shop's preferences, so cleanup() clears it before resetting shop.
    Preferences *prefs = nullptr;
    // Installed with HttpClient::setInstance in init(). cleanup() uninstalls it before destroying
    // it, after the navigator is gone.
    std::unique_ptr<HttpClient> client;
    // Null unless the test called goOnline(); cleanup() resets it either way.
    std::unique_ptr<StandinService> service;
    std::unique_ptr<Navigator> nav;
    // The id serveSignedInShop returned, used to read that shop's change log on the service.
    QString shopId;

    void goOnline()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        shopId = serveSignedInShop(*service, u"5"_s);
        shop->connectivity().setReachable(true);
    }

    // Builds a page over the given shared table and order records and makes it the navigator's
    // only page. Opening the same records again gives a fresh page built from what was stored,
    // which is how tests check persistence.
    VenteTab *openOrder(const std::shared_ptr<AllTabale> &table, const std::shared_ptr<AllVentab> &order)
    {
        auto *page = new VenteTab(table, order);
        nav->replaceAll(page);
        return page;
    }

    // Finds the first visible product row whose name label matches. If none does, qFatal ends the
    // whole run, because no later step of the test can work without it.
    static QPushButton *productRow(VenteTab *page, const QString &nom)
    {
        for (QPushButton *b : shown<QPushButton>(page, u"productRowButton"_s)) {
            if (child<QLabel>(b, u"productNameLabel"_s)->text() == nom) {
                return b;
            }
        }
        qFatal("no product row %s", qPrintable(nom));
    }

    // The names of the visible product rows in display order; the search test compares them after
    // each filter.
    static QStringList productNames(VenteTab *page)
    {
        QStringList names;
        for (QPushButton *b : shown<QPushButton>(page, u"productRowButton"_s)) {
            names << child<QLabel>(b, u"productNameLabel"_s)->text();
        }
        return names;
    }

    // Indexes the visible order-line frames, so index 0 is the first line shown. Out of range is
    // fatal rather than a null return.
    static QPushButton *lineButton(VenteTab *page, int line, const QString &name)
    {
        const QList<QFrame *> frames = shown<QFrame>(page, u"orderLineFrame"_s);
        if (line >= frames.size()) {
            qFatal("no line %d", line);
        }
        return child<QPushButton>(frames.at(line), name);
    }

    // The bottom bar, which holds the total and Suivant; the tests expect it hidden while the
    // order has no lines.
    static bool barShown(VenteTab *page) { return child<QWidget>(page, u"bottomBarFrame"_s)->isVisibleTo(page); }
    // Total text as shown: thousands grouped with a point and an "f" suffix, e.g. 5000 → "5.000f",
    // 500 → "500f".
    static QString totalText(VenteTab *page) { return child<QLabel>(page, u"totalLabel"_s)->text(); }

    // Taps Suivant and returns the AddVentab inside the dialog now on top. If Suivant opened no
    // dialog the run stops.
    AddVentab *openCheckout(VenteTab *page)
    {
        tap(child<QPushButton>(page, u"suivantButton"_s));
        QWidget *dialog = nav->topDialog();
        if (!dialog) {
            qFatal("no checkout dialog");
        }
        return child<AddVentab>(dialog, u"addVentabWidget"_s);
    }

    // Focuses the field before typing so the keystrokes reach it and pass through its input
    // filtering the way a cashier's keystrokes would.
    static void typeRecu(AddVentab *checkout, const QString &text)
    {
        auto *field = child<QLineEdit>(checkout, u"recuLineEdit"_s);
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // A table order of `rows` on table 1, open on its screen.
    VenteTab *orderOf(const QList<CartRow> &rows)
    {
        // Table T1 and an order on it whose stored lines are the serialised rows, then opens them.
        return openOrder(addTable(u"T1"_s), addOrder(u"T1"_s, linesText(rows)));
    }

    // Chooses the first customer of the credit form and presses "Ajouter ".
    static void creditToFirstClient(CreditDialog *dialog)
    {
        auto *clients = child<QComboBox>(dialog, u"clientsComboBox"_s);
        clients->setFocus();
        // Down arrow on the focused combo box moves the selection to the first client before
        // Ajouter is pressed.
        QTest::keyClick(clients, Qt::Key_Down);
        tap(child<QPushButton>(dialog, u"ajouterButton"_s));
    }

    // Types the amount and presses Régler. Returns the new top dialog as a PaymentDialog, or null
    // if Régler opened none or opened another kind. With empty text nothing is typed and the field
    // keeps what it held.
    PaymentDialog *regler(AddVentab *checkout, const QString &recu)
    {
        typeRecu(checkout, recu);
        tap(child<QPushButton>(checkout, u"reglerButton"_s));
        return qobject_cast<PaymentDialog *>(nav->topDialog());
    }

private slots:
    // Per-test setup. Each test starts offline, and goOnline() is the only place that makes it
    // reachable.
    void init()
    {
        // Fixed first, so every date recorded during the test follows from kNow and
        // Clock::advance.
        Clock::setFixed(kNow);
        shop = std::make_unique<SignedInShop>();
        shop->connectivity().setReachable(false);
        prefs = &shop->prefs();
        // Set to the same value goOnline() passes to serveSignedInShop.
        prefs->setString(u"typebise"_s, u"5"_s);
        // Nothing listens there: the suppliers' refresh fails at once.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        client = std::make_unique<HttpClient>();
        HttpClient::setInstance(client.get());
        nav = std::make_unique<Navigator>();
        // The size linesAreaFollowsItsLines asserts; its 40 % cap is taken from the page height
        // that results.
        nav->resize(1224, 800);
        nav->show();
    }

    // Runs in reverse order of init(). The navigator, with its pages and dialogs, goes first, and
    // settle() handles pending events before the environment variable, service, HTTP client and
    // shop go.
    void cleanup()
    {
        nav.reset();
        settle();
        qunsetenv("VUNO_SERVICE_URL");
        service.reset();
        HttpClient::setInstance(nullptr);
        client.reset();
        prefs = nullptr;
        shop.reset();
        // Undoes Clock::setFixed so the next test starts from a clock set again by init().
        Clock::reset();
    }

    // ---- The order screen ----

    void newOrderKeepsItsLines()
    {
        // Prices "1 500" and "2000" are shown as "1.500" and "2.000". After the taps below, the
        // total is 1500 × 2 + 2000 × 1 = 5000.
        addProduct(u"Thiep"_s, u"1 500"_s);
        addProduct(u"Yassa"_s, u"2000"_s);
        const auto table = addTable(u"T1"_s);
        const auto order = addOrder(u"T1"_s);
        VenteTab *page = openOrder(table, order);
        QCOMPARE(child<QLabel>(page, u"titleLabel"_s)->text(), u"TABLE N°: 1"_s);
        // A new order shows no lines and no bottom bar.
        QVERIFY(shown<QFrame>(page, u"orderLineFrame"_s).isEmpty());
        QVERIFY(!barShown(page));

        // The first tap adds a line with quantity "01" (two digits) and writes it to selecteds at
        // once. Its key is 0, the key of the first product in the fresh box.
        tap(productRow(page, u"Thiep"_s));
        QCOMPARE(shownTexts(page, u"lineQtButton"_s), QStringList{u"01"_s});
        QVERIFY(barShown(page));
        const std::optional<QList<CartRow>> stored = CartRow::fromListText(order->selecteds.toUtf8());
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE(stored->first().qt, u"01"_s);
        QCOMPARE(stored->first().key, 0);
        // Written back under its key: the box reads it so.
        QCOMPARE(Boxes::getVentabs()->get(BoxKey(std::uint32_t(order->boxKey()))).as<AllVentab>()->selecteds,
                 order->selecteds);

        // Tapping Thiep again raises its existing line to 02 and keeps it first rather than adding
        // a third line.
        tap(productRow(page, u"Yassa"_s));
        tap(productRow(page, u"Thiep"_s));
        QCOMPARE(shownTexts(page, u"lineQtButton"_s), (QStringList{u"02"_s, u"01"_s}));
        QCOMPARE(shownTexts(page, u"linePrixButton"_s), (QStringList{u"1.500"_s, u"2.000"_s}));
        QCOMPARE(totalText(page), u"5.000f"_s);
        QCOMPARE(page->orderTotal(), 5000);

        // Left and opened again: the same lines and total.
        tap(child<QPushButton>(page, u"retourButton"_s));
        // Reopening reads the lines back from order->selecteds, so quantities, prices and the
        // total must match. No queued update is expected, because editing lines only changes the
        // local record.
        VenteTab *again = openOrder(table, order);
        QCOMPARE(shownTexts(again, u"lineQtButton"_s), (QStringList{u"02"_s, u"01"_s}));
        QCOMPARE(shownTexts(again, u"linePrixButton"_s), (QStringList{u"1.500"_s, u"2.000"_s}));
        QCOMPARE(totalText(again), u"5.000f"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // Rows for both ways of adding one more, through the product row or the line's plus button.
    // They show the two-digit padding and its end: 01 → 02, 09 → 10, 99 → 100.
    void plusTaps_data()
    {
        QTest::addColumn<bool>("viaProduct");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const bool viaProduct : {true, false}) {
            const char *how = viaProduct ? "product " : "plus ";
            QTest::addRow("%s01", how) << viaProduct << u"01"_s << u"02"_s;
            QTest::addRow("%s09", how) << viaProduct << u"09"_s << u"10"_s;
            QTest::addRow("%s99", how) << viaProduct << u"99"_s << u"100"_s;
        }
    }

    void plusTaps()
    {
        QFETCH(bool, viaProduct);
        QFETCH(QString, from);
        addProduct(u"Thiep"_s, u"1000"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, from, u"Thiep"_s)});
        // Either tap must raise the one existing line; a second line would make the frame count 2.
        tap(viaProduct ? productRow(page, u"Thiep"_s) : lineButton(page, 0, u"linePlusButton"_s));
        QCOMPARE(shown<QFrame>(page, u"orderLineFrame"_s).size(), 1);
        QTEST(shownTexts(page, u"lineQtButton"_s).value(0), "to");
        QTEST(CartRow::fromListText(page->ventab()->selecteds.toUtf8())->first().qt, "to");
        // Catalogue price 1000 times the new quantity, e.g. from "99": 1000 × 100 = 100000.
        QCOMPARE(page->orderTotal(), 1000 * (from.toInt() + 1));
    }

    // A null `to` marks the rows where the line must disappear. The name and quantity buttons also
    // take one away, as the minus button does.
    void minusTaps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("minus 10") << u"lineMinusButton"_s << u"10"_s << u"09"_s;
        QTest::newRow("minus 02") << u"lineMinusButton"_s << u"02"_s << u"01"_s;
        QTest::newRow("name 10") << u"lineNomButton"_s << u"10"_s << u"09"_s;
        QTest::newRow("quantity 100") << u"lineQtButton"_s << u"100"_s << u"99"_s;
        QTest::newRow("minus 01") << u"lineMinusButton"_s << u"01"_s << QString();
        QTest::newRow("name 01") << u"lineNomButton"_s << u"01"_s << QString();
    }

    void minusTaps()
    {
        QFETCH(QString, button);
        QFETCH(QString, from);
        QFETCH(QString, to);
        addProduct(u"Thiep"_s, u"1000"_s);
        addProduct(u"Yassa"_s, u"500"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, from, u"Thiep"_s), row(1, u"500"_s, u"01"_s, u"Yassa"_s)});
        // The minus button reads "x" on a line at 01, where the tap removes the line, and "-"
        // otherwise.
        QCOMPARE(lineButton(page, 0, u"lineMinusButton"_s)->text(), from == u"01" ? u"x"_s : u"-"_s);
        tap(lineButton(page, 0, button));
        const QList<CartRow> stored = *CartRow::fromListText(page->ventab()->selecteds.toUtf8());
        // Removal case: only Yassa is left, stored alone, and the total of 500 is shown without a
        // group point.
        if (to.isNull()) {
            QCOMPARE(shownTexts(page, u"lineNomButton"_s), QStringList{u"Yassa"_s});
            QCOMPARE(stored.size(), 1);
            QCOMPARE(totalText(page), u"500f"_s);
        } else {
            QCOMPARE(shownTexts(page, u"lineQtButton"_s), (QStringList{to, u"01"_s}));
            QCOMPARE(stored.first().qt, to);
            // E.g. 10 → 09 gives 1000 × 9 + 500 = 9500.
            QCOMPARE(page->orderTotal(), 1000 * to.toInt() + 500);
        }
    }

    // Removing the last line stores "[]" rather than an empty string, hides the bottom bar, and
    // leaves vid empty: the order stays unpaid.
    void lastRemovalStoresAnEmptyList()
    {
        addProduct(u"Thiep"_s, u"1000"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"01"_s)});
        QVERIFY(barShown(page));
        tap(lineButton(page, 0, u"lineMinusButton"_s));
        QCOMPARE(page->ventab()->selecteds, u"[]"_s);
        QVERIFY(shown<QFrame>(page, u"orderLineFrame"_s).isEmpty());
        QVERIFY(!barShown(page));
        QCOMPARE(page->ventab()->vid, u""_s);
    }

    // The third product has no name and is listed under its upcean "ZZ9". The search matches names
    // and upcean codes regardless of case ("BOU", "abc"); settle() lets the filter apply after
    // typing.
    void search()
    {
        addProduct(u"Thiep Bou Dien"_s, u"1000"_s, u"10"_s, u"6001"_s);
        addProduct(u"Yassa"_s, u"1000"_s, u"10"_s, u"ABC-77"_s);
        addProduct(u""_s, u"1000"_s, u"-3"_s, u"ZZ9"_s, u"Service"_s);
        VenteTab *page = orderOf({});
        QCOMPARE(productNames(page), (QStringList{u"Thiep Bou Dien"_s, u"Yassa"_s, u"ZZ9"_s}));
        // A service shows its stock as a positive count.
        QCOMPARE(child<QLabel>(productRow(page, u"ZZ9"_s), u"productStockLabel"_s)->text(), u"3"_s);
        QCOMPARE(child<QLabel>(productRow(page, u"ZZ9"_s), u"productKindLabel"_s)->text(), u"S"_s);
        auto *field = child<QLineEdit>(page, u"rechercheLineEdit"_s);
        QTest::keyClicks(field, u"BOU"_s);
        settle();
        QCOMPARE(productNames(page), QStringList{u"Thiep Bou Dien"_s});
        field->clear();
        QTest::keyClicks(field, u"abc"_s);
        settle();
        QCOMPARE(productNames(page), QStringList{u"Yassa"_s});
        // "abcx" matches nothing, which empties the list and shows the no-products label.
        QTest::keyClicks(field, u"x"_s);
        settle();
        QVERIFY(productNames(page).isEmpty());
        QVERIFY(child<QLabel>(page, u"noProductsLabel"_s)->isVisibleTo(page));
        field->clear();
        settle();
        QCOMPARE(productNames(page).size(), 3);
        // Adding keeps the search.
        QTest::keyClicks(field, u"yas"_s);
        settle();
        tap(productRow(page, u"Yassa"_s));
        QCOMPARE(productNames(page), QStringList{u"Yassa"_s});
    }

    // The warning is declared expected before it happens: it is emitted when the page is opened
    // again over the unreadable selecteds.
    void unreadableLinesShowAnEmptyOrder()
    {
        addProduct(u"Thiep"_s, u"1000"_s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"table order .* unreadable"_s));
        VenteTab *page = orderOf({});
        // Changes the shared record the page holds, so the reopened page reads this text.
        page->ventab()->selecteds = u"{not json"_s;
        VenteTab *broken = openOrder(page->table(), page->ventab());
        QVERIFY(shown<QFrame>(broken, u"orderLineFrame"_s).isEmpty());
        QVERIFY(!barShown(broken));
        // After an unreadable list the first tap starts a new list at "01".
        tap(productRow(broken, u"Thiep"_s));
        QCOMPARE(shownTexts(broken, u"lineQtButton"_s), QStringList{u"01"_s});
    }

    // ---- The price dialog ----

    void priceDialog()
    {
        // Rows 0 and 2 share key 0, stored at "1 500" and "1500". Total 1500 × 2 + 700 + 1500 =
        // 5200.
        addProduct(u"Thiep"_s, u"1 500"_s);
        addProduct(u"Yassa"_s, u"700"_s);
        // Two lines of one product (an order written elsewhere) both take the price.
        VenteTab *page = orderOf({row(0, u"1 500"_s, u"02"_s, u"Thiep"_s), row(1, u"700"_s, u"01"_s, u"Yassa"_s),
                                  row(0, u"1500"_s, u"01"_s, u"Thiep"_s)});
        QCOMPARE(totalText(page), u"5.200f"_s);
        tap(lineButton(page, 0, u"linePrixButton"_s));
        auto *dialog = qobject_cast<PrixDialog *>(nav->topDialog());
        QVERIFY(dialog);
        QCOMPARE(child<QLabel>(dialog, u"titleLabel"_s)->text(), u"Modifier le prix"_s);
        auto *field = child<QLineEdit>(dialog, u"prixLineEdit"_s);
        // The dialog shows the line's price with its blank removed.
        QCOMPARE(field->text(), u"1500"_s);
        auto *creer = child<QPushButton>(dialog, u"creerButton"_s);
        QCOMPARE(creer->text(), u"Créer"_s);

        field->clear();
        QTest::keyClicks(field, u"12a.0 0"_s);
        QCOMPARE(field->text(), u"1200"_s); // letters, points and blanks cannot be typed
        tap(creer);
        // The catalogue price is the minimum: 1200 is refused with an error, and the dialog stays
        // open.
        QCOMPARE(child<QLabel>(dialog, u"prixErrorLabel"_s)->text(), u"Prix minimum 1 500"_s);
        QCOMPARE(nav->topDialog(), dialog);
        field->clear();
        tap(creer);
        QCOMPARE(nav->topDialog(), dialog); // empty refused too
        QTest::keyClicks(field, u"2000"_s);
        tap(creer);
        // QTRY polls, because the dialog does not close within the tap's own event handling.
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
        // Both key-0 lines take 2000: 2000 × 2 + 700 + 2000 = 6700. The change is stored in
        // selecteds only; the catalogue product keeps "1 500".
        QCOMPARE(shownTexts(page, u"linePrixButton"_s), (QStringList{u"2.000"_s, u"700"_s, u"2.000"_s}));
        QCOMPARE(totalText(page), u"6.700f"_s);
        const QList<CartRow> stored = *CartRow::fromListText(page->ventab()->selecteds.toUtf8());
        QCOMPARE(stored.at(0).prix, u"2000"_s);
        QCOMPARE(stored.at(2).prix, u"2000"_s);
        QCOMPARE(Boxes::getProducts()->records<AllProduct>().front()->prix, u"1 500"_s);

        // Lowered again down to the catalogue price.
        tap(lineButton(page, 0, u"linePrixButton"_s));
        dialog = qobject_cast<PrixDialog *>(nav->topDialog());
        field = child<QLineEdit>(dialog, u"prixLineEdit"_s);
        field->clear();
        // Exactly the catalogue price is accepted, so the minimum is inclusive and the total
        // returns to 5200.
        QTest::keyClicks(field, u"1500"_s);
        tap(child<QPushButton>(dialog, u"creerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
        QCOMPARE(totalText(page), u"5.200f"_s);
    }

    void deletedProductKeepsItsLinePrice()
    {
        // No product with key 5 is stored, so the minimum comes from the line's own price: 799 is
        // refused against 800, and Annuler keeps 800.
        VenteTab *page = orderOf({row(5, u"800"_s, u"01"_s)});
        tap(lineButton(page, 0, u"linePrixButton"_s));
        auto *dialog = qobject_cast<PrixDialog *>(nav->topDialog());
        QVERIFY(dialog);
        auto *field = child<QLineEdit>(dialog, u"prixLineEdit"_s);
        field->clear();
        QTest::keyClicks(field, u"799"_s);
        tap(child<QPushButton>(dialog, u"creerButton"_s));
        QCOMPARE(child<QLabel>(dialog, u"prixErrorLabel"_s)->text(), u"Prix minimum 800"_s);
        tap(child<QPushButton>(dialog, u"annulerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
        QCOMPARE(shownTexts(page, u"linePrixButton"_s), QStringList{u"800"_s});
    }

    // ---- The checkout ----

    void checkoutBackArrowKeepsTheOrder()
    {
        // Two at 1500 make a checkout total of 3000, and its line shows quantity 02 and line total
        // "3.000". The checkout is expected to be 500 wide.
        addProduct(u"Thiep"_s, u"1500"_s);
        VenteTab *page = orderOf({row(0, u"1500"_s, u"02"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        QWidget *dialog = nav->topDialog();
        QCOMPARE(child<QLabel>(dialog, u"finaliserTitleLabel"_s)->text(), u"FINALISER LA VENTE"_s);
        QCOMPARE(checkout->width(), 500);
        QCOMPARE(child<QLabel>(checkout, u"totalLabel"_s)->text(), u"3.000f"_s);
        QCOMPARE(child<QLabel>(checkout, u"lineQtLabel"_s)->text(), u"02"_s);
        QCOMPARE(child<QLabel>(checkout, u"lineTotalLabel"_s)->text(), u"3.000"_s);
        // A tap outside does not close it.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        settle();
        QCOMPARE(nav->topDialog(), dialog);
        // The back arrow closes the checkout and leaves the lines and total as they were. No sale
        // is stored.
        tap(child<QToolButton>(dialog, u"finaliserBackButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
        QCOMPARE(shownTexts(page, u"lineQtButton"_s), QStringList{u"02"_s});
        QCOMPARE(totalText(page), u"3.000f"_s);
        QCOMPARE(Boxes::getVentes()->length(), 0);
    }

    void emptyAmountIsRefused()
    {
        VenteTab *page = orderOf({row(0, u"1500"_s, u"01"_s)});
        AddVentab *checkout = openCheckout(page);
        auto *field = child<QLineEdit>(checkout, u"recuLineEdit"_s);
        const QString restingStyle = field->styleSheet();
        // Régler with no amount opens no payment dialog. It shows a message and changes the
        // field's style to one containing #D32F2F.
        tap(child<QPushButton>(checkout, u"reglerButton"_s));
        QCOMPARE(child<QLabel>(checkout, u"recuMessageLabel"_s)->text(), u"Renseignez montant d'abord !"_s);
        QCOMPARE(nav->dialogCount(), 1);
        QVERIFY(field->styleSheet() != restingStyle);
        QVERIFY(field->styleSheet().contains(u"#D32F2F"_s));
        // Letters and points are dropped and the digits grouped with a blank: "12a3.4" → "1 234".
        QTest::keyClicks(field, u"12a3.4"_s);
        QCOMPARE(field->text(), u"1 234"_s);
    }

    // The total is 2 × 2500 = 5000. Paying it exactly or more owes nothing back ("A Rendre",
    // change 2500 for 7500). Paying less shows "Doit:" with 2000 left, opens the complement, and
    // records cpar "Carte" and mtc "2000".
    void payment_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("recuShown");
        QTest::addColumn<QString>("recu");
        QTest::addColumn<QString>("cpar");
        QTest::addColumn<QString>("mtc");
        // Total 5000.
        QTest::newRow("equal") << u"5000"_s << u"A Rendre"_s << u"0f"_s << u"5.000f"_s << u"5000"_s << u""_s << u""_s;
        QTest::newRow("typed with a blank") << u"5 000"_s << u"A Rendre"_s << u"0f"_s << u"5.000f"_s << u"5000"_s
                                            << u""_s << u""_s;
        QTest::newRow("above") << u"7500"_s << u"A Rendre"_s << u"2.500"_s << u"7.500f"_s << u"7500"_s << u""_s
                               << u""_s;
        QTest::newRow("below") << u"3000"_s << u"Doit:"_s << u"2.000f"_s << u"3.000f"_s << u"3000"_s << u"Carte"_s
                               << u"2000"_s;
    }

    void payment()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cpar);
        prefs->setString(u"tva"_s, u"18"_s); // a table sale carries none
        // Stock 2, and two are sold, so it must end at "0".
        const auto thiep = addProduct(u"Thiep"_s, u"2500"_s, u"2"_s);
        VenteTab *page = orderOf({row(0, u"2 500"_s, u"02"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        // Moved after the checkout opens: the sale's date must be the time of payment, kNow +
        // 60000.
        Clock::advance(60000);
        PaymentDialog *payment = regler(checkout, typed);
        QVERIFY(payment);
        QCOMPARE(payment->total(), 5000);
        QCOMPARE(child<QLabel>(payment, u"totalAmountLabel"_s)->text(), u"5.000f"_s);
        QTEST(child<QLabel>(payment, u"recuAmountLabel"_s)->text(), "recuShown");
        QTEST(child<QLabel>(payment, u"resteCaptionLabel"_s)->text(), "caption");
        QTEST(child<QLabel>(payment, u"resteAmountLabel"_s)->text(), "owed");

        // When something is still owed, the first tile opens a 500×400 complement for the 2000
        // left, and nothing is recorded until its Carte tile is pressed. Mode stays "Wave" from
        // the first tile.
        tap(child<QPushButton>(payment, u"waveTileButton"_s));
        if (!cpar.isEmpty()) {
            auto *complement = qobject_cast<ComplementDialog *>(nav->topDialog());
            QVERIFY(complement);
            QCOMPARE(complement->size(), QSize(500, 400));
            QCOMPARE(complement->remaining(), 2000);
            QCOMPARE(Boxes::getVentes()->length(), 0);
            tap(child<QPushButton>(complement, u"carteTileButton"_s));
        }
        // The receipt page (Achat) replaces the order page once the sale is recorded.
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));

        const auto ventes = Boxes::getVentes()->records<AllVente>();
        QCOMPARE(ventes.size(), std::size_t(1));
        const AllVente &v = *ventes.front();
        // The sale's vid is the checkout's saleId as text. The order takes the same vid, which
        // marks it paid.
        QCOMPARE(v.vid, QString::number(checkout->saleId()));
        QCOMPARE(v.date, RecordText::dateTimeText(QDateTime::fromMSecsSinceEpoch(kNow + 60000)));
        QCOMPARE(v.montant, u"5000"_s);
        QCOMPARE(v.client, u""_s);
        QCOMPARE(v.type, u"1"_s);
        QTEST(v.recu, "recu");
        QCOMPARE(v.auteur, kUid);
        QCOMPARE(v.mode, u"Wave"_s);
        QCOMPARE(v.tva, u"0"_s);
        QCOMPARE(v.cpar, cpar);
        QTEST(v.mtc, "mtc");
        QCOMPARE(v.motif, u""_s);
        QCOMPARE(thiep->quant, u"0"_s);
        QCOMPARE(page->ventab()->vid, v.vid);
    }

    void doubleTapsRecordOnce_data()
    {
        QTest::addColumn<bool>("complement");
        QTest::newRow("payment") << false;
        QTest::newRow("complement") << true;
    }

    // Online with createVente delayed 300 ms, so the second tap lands while the first send is in
    // flight. Exactly one sale, one item, one request and one stock decrease (5 → 4) must result.
    void doubleTapsRecordOnce()
    {
        QFETCH(bool, complement);
        goOnline();
        StandinFault slow;
        slow.delayMs = 300;
        service->setFault(u"createVente"_s, slow);
        const auto thiep = addProduct(u"Thiep"_s, u"1000"_s, u"5"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"01"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        PaymentDialog *payment = regler(checkout, complement ? u"500"_s : u"1000"_s);
        // The widget whose cash tile is tapped twice: the payment dialog, or, when 500 of 1000 is
        // paid, the complement that the first cash tap opens.
        QWidget *tiles = payment;
        if (complement) {
            tap(child<QPushButton>(payment, u"cashTileButton"_s));
            tiles = nav->topDialog();
        }
        auto *tile = child<QPushButton>(tiles, u"cashTileButton"_s);
        tap(tile);
        QVERIFY(checkout->saleEnCours());
        tap(tile);
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(thiep->quant, u"4"_s);
        QCOMPARE(Boxes::getItems()->length(), 1);
        // Two acknowledgements arrive online, one for the sale and one for the order.
        QTRY_COMPARE(Boxes::getIndates()->length(), 2);
        QCOMPARE(service->requests(u"createVente"_s).size(), 1);
        QVERIFY(!checkout->saleEnCours());
    }

    // The cashier leaves the checkout while its sale is being recorded (a
    // tap outside the payment dialog, the checkout's back arrow): the order
    // page shows the recording, then the order paid with the sale's receipt
    // over it, and never offers a second checkout.
    void leavingTheCheckoutDuringARecording_data()
    {
        // Three ways to start the recording: a payment tile, a complement tile, or the credit
        // form.
        QTest::addColumn<bool>("complement");
        QTest::addColumn<bool>("credit");
        QTest::newRow("payment tile") << false << false;
        QTest::newRow("complement tile") << true << false;
        QTest::newRow("credit form") << false << true;
    }

    // createVente is delayed 400 ms so every dialog can be left while it runs. Two lines of 1000
    // take the stock from 5 to 3.
    void leavingTheCheckoutDuringARecording()
    {
        QFETCH(bool, complement);
        QFETCH(bool, credit);
        goOnline();
        StandinFault slow;
        slow.delayMs = 400;
        service->setFault(u"createVente"_s, slow);
        storeClient(u"C7"_s, u"Fatou"_s);
        const auto thiep = addProduct(u"Thiep"_s, u"1000"_s, u"5"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"02"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        if (credit) {
            tap(child<QPushButton>(checkout, u"creditButton"_s));
            auto *form = qobject_cast<CreditDialog *>(nav->topDialog());
            QVERIFY(form);
            creditToFirstClient(form);
        } else {
            // 1500 of 2000 leaves 500, so the cash tile opens the complement and its Wave tile
            // starts the recording.
            PaymentDialog *payment = regler(checkout, complement ? u"1500"_s : u"2000"_s);
            tap(child<QPushButton>(payment, u"cashTileButton"_s));
            if (complement) {
                tap(child<QPushButton>(nav->topDialog(), u"waveTileButton"_s));
            }
        }
        QVERIFY(checkout->saleEnCours());
        // Every dialog above the checkout goes with a tap outside; the
        // checkout itself with its back arrow.
        while (nav->dialogCount() > 1) {
            QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            settle();
        }
        tap(child<QToolButton>(nav->topDialog(), u"finaliserBackButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(nav->currentPage(), page);

        // Being recorded: no "Suivant", the lines take no change.
        auto *suivant = child<QPushButton>(page, u"suivantButton"_s);
        QVERIFY(!suivant->isVisibleTo(page));
        QVERIFY(child<QWidget>(page, u"busyIndicator"_s)->isVisibleTo(page));
        // click() fires even on a hidden button, so this checks that the page refuses a second
        // checkout, not only that it hides the button.
        suivant->click();
        tap(lineButton(page, 0, u"linePlusButton"_s));
        tap(productRow(page, u"Thiep"_s));
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(shownTexts(page, u"lineQtButton"_s), QStringList{u"02"_s});

        // Recorded: the page learns it though the checkout is gone, and the
        // sale's receipt opens over it.
        QTRY_VERIFY(child<QLabel>(page, u"regleeLabel"_s)->isVisibleTo(page));
        QCOMPARE(child<QLabel>(page, u"regleeLabel"_s)->text(), u"Commande réglée"_s);
        QVERIFY(!child<QWidget>(page, u"busyIndicator"_s)->isVisibleTo(page));
        QVERIFY(!suivant->isVisibleTo(page));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        // The receipt is pushed over the order page, which stays directly under it.
        QCOMPARE(nav->pages().value(nav->pages().size() - 2), page);
        nav->pop(); // the receipt
        QTRY_COMPARE(nav->currentPage(), page);
        suivant->click();
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(nav->currentPage(), page);
        QTRY_COMPARE(Boxes::getIndates()->length(), 2); // the sale and the order
        QCOMPARE(Boxes::getVentes()->length(), 1);
        // A credit sale is stored with type "2", a paid one with "1".
        QCOMPARE(Boxes::getVentes()->records<AllVente>().front()->type, credit ? u"2"_s : u"1"_s);
        QCOMPARE(thiep->quant, u"3"_s);
        QCOMPARE(Boxes::getItems()->length(), 1);
        QCOMPARE(service->requests(u"createVente"_s).size(), 1);
        QCOMPARE(page->ventab()->vid, Boxes::getVentes()->records<AllVente>().front()->vid);

        // The order opened again, later: paid, no checkout.
        VenteTab *again = openOrder(page->table(), page->ventab());
        QVERIFY(child<QLabel>(again, u"regleeLabel"_s)->isVisibleTo(again));
        QVERIFY(!child<QPushButton>(again, u"suivantButton"_s)->isVisibleTo(again));
        // Again through click(), which ignores visibility: a paid order reopened must open no
        // checkout.
        child<QPushButton>(again, u"suivantButton"_s)->click();
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(Boxes::getVentes()->length(), 1);
    }

    // The complement dialog's "Crédit" while the complement's sale is being
    // recorded: no credit form, no second sale.
    void complementCreditDuringTheRecordingDoesNothing()
    {
        // 400 of 1000 leaves 600 owed. The complement's Carte tile starts the recording that
        // Crédit must not interrupt.
        goOnline();
        StandinFault slow;
        slow.delayMs = 400;
        service->setFault(u"createVente"_s, slow);
        const auto thiep = addProduct(u"Thiep"_s, u"1000"_s, u"5"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"01"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        tap(child<QPushButton>(regler(checkout, u"400"_s), u"cashTileButton"_s));
        auto *complement = qobject_cast<ComplementDialog *>(nav->topDialog());
        QVERIFY(complement);
        tap(child<QPushButton>(complement, u"carteTileButton"_s));
        QVERIFY(checkout->saleEnCours());
        auto *creditButton = child<QPushButton>(complement, u"creditButton"_s);
        tap(creditButton);
        // Pressed twice, by tap and by click(); the complement must stay on top with no credit
        // form over it.
        creditButton->click();
        QCOMPARE(nav->topDialog(), complement);
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        QTRY_COMPARE(Boxes::getIndates()->length(), 2);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(Boxes::getVentes()->records<AllVente>().front()->cpar, u"Carte"_s);
        QCOMPARE(thiep->quant, u"4"_s);
        QCOMPARE(service->requests(u"createVente"_s).size(), 1);
        // Paid: the dialogs under the receipt start nothing either.
        creditButton->click();
        QVERIFY(qobject_cast<Achat *>(nav->currentPage()));
        tap(child<QPushButton>(complement, u"cashTileButton"_s));
        QCOMPARE(Boxes::getVentes()->length(), 1);
    }

    // Offline: the credit sale is recorded locally, and its send and the order update are queued,
    // in that order.
    void creditBeforePayment()
    {
        prefs->setString(u"tva"_s, u"18"_s);
        storeClient(u"C7"_s, u"Fatou"_s);
        addProduct(u"Thiep"_s, u"1000"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"03"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        // A typed amount is not passed on before "Régler".
        typeRecu(checkout, u"2000"_s);
        tap(child<QPushButton>(checkout, u"creditButton"_s));
        auto *credit = qobject_cast<CreditDialog *>(nav->topDialog());
        QVERIFY(credit);
        creditToFirstClient(credit);
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        const auto ventes = Boxes::getVentes()->records<AllVente>();
        QCOMPARE(ventes.size(), std::size_t(1));
        const AllVente &v = *ventes.front();
        QCOMPARE(v.type, u"2"_s);
        QCOMPARE(v.client, u"C7"_s);
        // Three at 1000 make montant 3000. The typed 2000 is not kept: recu is "0" and mode is
        // empty.
        QCOMPARE(v.montant, u"3000"_s);
        QCOMPARE(v.recu, u"0"_s);
        QCOMPARE(v.mode, u""_s);
        QCOMPARE(v.cpar, u"Crédit"_s);
        QCOMPARE(v.mtc, u""_s);
        QCOMPARE(v.tva, u"0"_s);
        QCOMPARE(page->ventab()->vid, v.vid);
        const auto queued = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queued.size(), std::size_t(2));
        QCOMPARE(queued.at(1)->table, u"ventab"_s);
    }

    void creditAfterPaymentDoesNothing()
    {
        VenteTab *page = orderOf({row(0, u"1000"_s, u"01"_s)});
        AddVentab *checkout = openCheckout(page);
        // 500 of 1000, then the payment dialog's retour goes back to the checkout alone. After a
        // payment started, the checkout's own Crédit does nothing.
        PaymentDialog *payment = regler(checkout, u"500"_s);
        QVERIFY(payment);
        tap(child<QPushButton>(payment, u"retourButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 1);
        tap(child<QPushButton>(checkout, u"creditButton"_s));
        QCOMPARE(nav->dialogCount(), 1);
        // The complement's "Crédit" still opens the credit form.
        payment = regler(checkout, QString());
        tap(child<QPushButton>(payment, u"cashTileButton"_s));
        tap(child<QPushButton>(nav->topDialog(), u"creditButton"_s));
        QVERIFY(qobject_cast<CreditDialog *>(nav->topDialog()));
    }

    // ---- Recording ----

    void recordingOffline()
    {
        // Offline, stock goes down by the quantity sold even below zero: 2 − 3 = −1 for the
        // product and −1 − 1 = −2 for the service.
        const auto thiep = addProduct(u"Thiep"_s, u"1000"_s, u"2"_s);
        const auto the = addProduct(u"The"_s, u"250"_s, u"-1"_s, u""_s, u"Service"_s);
        const QList<CartRow> rows{row(0, u"1000"_s, u"03"_s, u"Thiep"_s), row(1, u"250"_s, u"01"_s, u"The"_s)};
        VenteTab *page = orderOf(rows);
        const QString selecteds = page->ventab()->selecteds;
        AddVentab *checkout = openCheckout(page);
        tap(child<QPushButton>(regler(checkout, u"3250"_s), u"cashTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        // The sale id shared by the items' id and vid, by both queued updates' upid, and by the
        // order's new vid.
        const QString upid = QString::number(checkout->saleId());

        QCOMPARE(thiep->quant, u"-1"_s);
        QCOMPARE(the->quant, u"-2"_s);
        const auto items = Boxes::getItems()->records<AllItem>();
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(items.at(0)->id, upid);
        QCOMPARE(items.at(0)->vid, upid);
        QCOMPARE(items.at(0)->pid, u"0"_s);
        // The item keeps the line's quantity text as written, "03".
        QCOMPARE(items.at(0)->quant, u"03"_s);
        QCOMPARE(items.at(1)->pid, u"1"_s);

        const auto vente = Boxes::getVentes()->records<AllVente>().front();
        const auto queued = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queued.size(), std::size_t(2));
        QCOMPARE(queued.at(0)->upid, upid);
        QCOMPARE(queued.at(0)->table, u"vente"_s);
        QCOMPARE(queued.at(0)->action, u"create"_s);
        // The sale is queued for creation under its local box key and authored with the token. Its
        // data is the sale object with its items nested.
        QCOMPARE(queued.at(0)->keyp, QString::number(vente->boxKey()));
        QCOMPARE(queued.at(0)->auteur, SignedInShop::token());
        const Json sale = JsonText::fromBox(queued.at(0)->data->front());
        QCOMPARE(keysOf(sale), (QStringList{u"vid"_s, u"date"_s, u"montant"_s, u"type"_s, u"client"_s, u"recu"_s,
                                            u"motif"_s, u"mode"_s, u"tva"_s, u"auteur"_s, u"cpar"_s, u"mtc"_s,
                                            u"items"_s}));
        QVERIFY(sale["items"].is_array());
        QCOMPARE(JsonText::stringAt(sale["items"][0], u"vid"_s), upid);

        QCOMPARE(queued.at(1)->upid, upid);
        QCOMPARE(queued.at(1)->table, u"ventab"_s);
        QCOMPARE(queued.at(1)->action, u"update"_s);
        // The order is queued as an update under its own box key, authored with kUid. No
        // acknowledgement is stored while offline.
        QCOMPARE(queued.at(1)->keyp, QString::number(page->ventab()->boxKey()));
        QCOMPARE(queued.at(1)->auteur, kUid);
        const Json order = JsonText::fromBox(queued.at(1)->data->front());
        QCOMPARE(keysOf(order), (QStringList{u"vid"_s, u"tabid"_s, u"selecteds"_s, u"vtid"_s, u"date"_s,
                                             u"auteur"_s}));
        QCOMPARE(JsonText::stringAt(order, u"vid"_s), upid);
        QCOMPARE(JsonText::stringAt(order, u"auteur"_s), kUid);
        QCOMPARE(Boxes::getIndates()->length(), 0);

        // The order is paid; its stored lines stay as written, the screen's carry the vid.
        QCOMPARE(page->ventab()->vid, upid);
        QCOMPARE(page->ventab()->selecteds, selecteds);
        QCOMPARE(page->orderLines().size(), 2);
        QCOMPARE(page->orderLines().at(0).vid, std::optional<QString>(upid));
        QCOMPARE(page->orderLines().at(1).vid, std::optional<QString>(upid));
    }

    // Online: both sends succeed and are acknowledged under the sale id, so nothing is left
    // queued. The service logs the sale before the order.
    void recordingOnline()
    {
        goOnline();
        addProduct(u"Thiep"_s, u"1000"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"01"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        tap(child<QPushButton>(regler(checkout, u"1000"_s), u"carteTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        QTRY_COMPARE(Boxes::getIndates()->length(), 2);
        const QString upid = QString::number(checkout->saleId());
        for (const auto &ack : Boxes::getIndates()->records<AllIndate>()) {
            QCOMPARE(ack->inid, upid);
        }
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        const QList<StandinRequest> sales = service->requests(u"createVente"_s);
        QCOMPARE(sales.size(), 1);
        QCOMPARE(sales.first().field(u"tva"_s), u"0"_s);
        const QList<StandinRequest> orders = service->requests(u"ventabs"_s);
        QCOMPARE(orders.size(), 1);
        // The order is sent with update=yes in the query and these form fields in this order. vid
        // and vtid tie it to the sale and the order.
        QCOMPARE(orders.first().queryValue(u"update"_s), u"yes"_s);
        QCOMPARE(orders.first().fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"vid"_s, u"vtid"_s, u"data"_s}));
        QCOMPARE(orders.first().field(u"vid"_s), upid);
        QCOMPARE(orders.first().field(u"vtid"_s), page->ventab()->vtid);
        const QList<StandinChange> log = service->changeLog(shopId);
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).table, u"vente"_s);
        QCOMPARE(log.at(1).table, u"ventab"_s);
    }

    // createVente fails once with a 500. The sale is queued for later, but the order is still
    // sent, once, and one acknowledgement is stored.
    void failedSaleSendIsQueuedAndTheOrderStillGoes()
    {
        goOnline();
        StandinFault fail;
        fail.status = 500;
        fail.body = R"({"error":"down"})";
        fail.times = 1;
        service->setFault(u"createVente"_s, fail);
        addProduct(u"Thiep"_s, u"1000"_s);
        VenteTab *page = orderOf({row(0, u"1000"_s, u"01"_s, u"Thiep"_s)});
        AddVentab *checkout = openCheckout(page);
        tap(child<QPushButton>(regler(checkout, u"1000"_s), u"cashTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        QTRY_COMPARE(Boxes::getIndates()->length(), 1);
        const auto queued = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queued.size(), std::size_t(1));
        QCOMPARE(queued.front()->table, u"vente"_s);
        QCOMPARE(service->requests(u"ventabs"_s).size(), 1);
        Q_UNUSED(page);
    }

    // The lines take the room they need, up to 40 % of the page's height,
    // as they are added and taken away.
    void linesAreaFollowsItsLines()
    {
        // Twelve dishes, "Plat 00" to "Plat 11", zero-padded to two digits by arg().
        QStringList dishes;
        for (int i = 0; i < 12; ++i) {
            dishes << u"Plat %1"_s.arg(i, 2, 10, QChar(u'0'));
            addProduct(dishes.last(), u"1000"_s);
        }
        VenteTab *page = openOrder(addTable(u"T1"_s), addOrder(u"T1"_s));
        QCOMPARE(nav->size(), QSize(1224, 800));
        auto *area = child<QScrollArea>(page, u"linesScrollArea"_s);
        // True when at least one line shows, and each shown line is at least as high as its size
        // hint and lies wholly inside the scroll area's viewport.
        const auto allInside = [page, area] {
            const QList<QFrame *> frames = shown<QFrame>(page, u"orderLineFrame"_s);
            for (QFrame *frame : frames) {
                // Whole: as high as its content asks, and within the area's view.
                const QRect row(frame->mapTo(area->viewport(), QPoint(0, 0)), frame->size());
                if (frame->height() < frame->sizeHint().height() || !area->viewport()->rect().contains(row)) {
                    return false;
                }
            }
            return !frames.isEmpty();
        };

        for (int i = 0; i < 3; ++i) {
            tap(productRow(page, dishes.at(i)));
        }
        QCOMPARE(shown<QFrame>(page, u"orderLineFrame"_s).size(), 3);
        QTRY_VERIFY(allInside());
        QCOMPARE(area->verticalScrollBar()->maximum(), 0);
        const int threeLines = area->height();

        // Two lines taken away: the area shrinks with them.
        tap(lineButton(page, 0, u"lineMinusButton"_s));
        tap(lineButton(page, 0, u"lineMinusButton"_s));
        QTRY_VERIFY(area->height() < threeLines);
        QVERIFY(allInside());

        // Twelve lines need more than 40 % of the page: it stops there and scrolls.
        for (int i = 0; i < dishes.size(); ++i) {
            tap(productRow(page, dishes.at(i)));
        }
        // The cap is 40 % of the page height, truncated: a page 800 high would give 320. The area
        // scrolls beyond it, and the bottom bar stays inside the page.
        const int cap = int(page->height() * 0.4);
        QTRY_COMPARE(area->height(), cap);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(child<QWidget>(page, u"bottomBarFrame"_s)->geometry().bottom() < page->height());
    }

    // A paid order's line controls take no tap and are drawn so.
    void paidOrderLooksFixed()
    {
        // Two orders with the same lines on one table. Only the second has a vid, and it gets its
        // own vtid.
        addProduct(u"Thiep"_s, u"1000"_s);
        addTable(u"T1"_s);
        const QString lines = linesText({row(0, u"1000"_s, u"02"_s, u"Thiep"_s)});
        const auto open = addOrder(u"T1"_s, lines);
        const auto paid = addOrder(u"T1"_s, lines);
        paid->vtid = u"1717000000001"_s;
        paid->vid = u"1717000005000"_s;
        // The table stored by addTable, read back from the box.
        const auto table = Boxes::getTabales()->records<AllTabale>().front();

        QPushButton *plus = lineButton(openOrder(table, open), 0, u"linePlusButton"_s);
        QVERIFY(plus->isEnabled());
        const QImage openPlus = plus->grab().toImage();
        plus = lineButton(openOrder(table, paid), 0, u"linePlusButton"_s);
        QVERIFY(!plus->isEnabled());
        const QImage paidPlus = plus->grab().toImage();
        QCOMPARE(openPlus.size(), paidPlus.size());
        QVERIFY(openPlus != paidPlus);
        // The blue of the circle, left of the "+", is no longer full.
        const QPoint fill(6, openPlus.height() / 2);
        // The pixel 6 px from the left at mid-height is compared as exact RGB between the open and
        // paid plus buttons.
        QCOMPARE(openPlus.pixelColor(fill).rgb(), QColor(0xFF003FA2).rgb());
        QVERIFY(paidPlus.pixelColor(fill) != openPlus.pixelColor(fill));
    }

    void orderWithoutLines()
    {
        // orderOf({}) shows no bottom bar, so the checkout is built and shown directly with no
        // lines and a total of 0.
        VenteTab *page = orderOf({});
        const auto order = page->ventab();
        auto *checkout = new AddVentab({}, 0, order);
        nav->showDialog(checkout, false);
        QCOMPARE(child<QLabel>(checkout, u"totalLabel"_s)->text(), u"0f"_s);
        // An amount of "0" is accepted for a total of 0. The sale stores montant "0", no item, and
        // the order still gets a vid.
        tap(child<QPushButton>(regler(checkout, u"0"_s), u"cashTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        QCOMPARE(Boxes::getVentes()->records<AllVente>().front()->montant, u"0"_s);
        QCOMPARE(Boxes::getItems()->length(), 0);
        QVERIFY(!order->vid.isEmpty());
    }

    // ---- Suppliers ----

    void providers_data()
    {
        // The box starts with a single OLD entry. A JSON list replaces it; a JSON object leaves it
        // empty; a non-JSON body or a connection closed without an answer keeps OLD.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closeWithoutAnswer");
        QTest::addColumn<QStringList>("uids");
        QTest::newRow("list") << QByteArray(R"([{"uid":"F1","nom":"Diop"},{"uid":"F2","nom":"Ndiaye"}])") << false
                              << QStringList{u"F1"_s, u"F2"_s};
        QTest::newRow("object") << QByteArray(R"({"error":"none"})") << false << QStringList{};
        QTest::newRow("not json") << QByteArray("<html>") << false << QStringList{u"OLD"_s};
        QTest::newRow("no answer") << QByteArray() << true << QStringList{u"OLD"_s};
    }

    void providers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, closeWithoutAnswer);
        QFETCH(QStringList, uids);
        goOnline();
        StandinFault answer;
        answer.status = 200;
        answer.body = body;
        answer.closeWithoutAnswer = closeWithoutAnswer;
        service->setFault(u"contacts"_s, answer);
        Box *box = AddVentab::providersBox();
        box->clear();
        box->add(JsonText::toBox(Json::object({{"uid", "OLD"}})));

        // Showing the checkout starts the supplier refresh; the spy waits for the single
        // providersRefreshed that ends it.
        auto *checkout = new AddVentab({}, 0, addOrder(u"T1"_s));
        QSignalSpy done(checkout, &AddVentab::providersRefreshed);
        nav->showDialog(checkout, false);
        QTRY_COMPARE(done.size(), 1);

        QStringList stored;
        for (const BoxValue &value : box->values()) {
            stored << JsonText::stringAt(JsonText::fromBox(value), u"uid"_s);
        }
        QCOMPARE(stored, uids);
        // A connection closed unanswered may be tried again by the transport.
        const QList<StandinRequest> sent = service->requests(u"contacts"_s);
        QVERIFY(!sent.isEmpty());
        // Sent as a GET with shopid and role 2 in the query and no form fields.
        QCOMPARE(sent.first().method, u"GET"_s);
        QCOMPARE(sent.first().queryValue(u"shopid"_s), SignedInShop::shopid());
        QCOMPARE(sent.first().queryValue(u"role"_s), u"2"_s);
        QVERIFY(sent.first().fields.isEmpty());
    }

    // A supplier of 64,000 keys is stored whole, in order, in a fraction of
    // a second: no key is looked for among those before it (35 s).
    void providersOfManyKeysAreStoredQuickly()
    {
        goOnline();
        constexpr int keys = 64000;
        // One object with "uid" and then 63999 keys k0 to k63998. The stored map must keep all
        // 64000 in this order, so its last key is k(keys − 2).
        QByteArray body = R"([{"uid":"F1")";
        for (int n = 0; n < keys - 1; ++n) {
            body += ",\"k" + QByteArray::number(n) + "\":\"v\"";
        }
        body += "}]";
        StandinFault answer;
        answer.status = 200;
        answer.body = body;
        service->setFault(u"contacts"_s, answer);
        Box *box = AddVentab::providersBox();
        box->clear();
        const CpuBudget budget(10);
        QVERIFY(budget.holds());
        auto *checkout = new AddVentab({}, 0, addOrder(u"T1"_s));
        QSignalSpy done(checkout, &AddVentab::providersRefreshed);
        nav->showDialog(checkout, false);
        QTRY_COMPARE(done.size(), 1);
        const std::vector<BoxValue> values = box->values();
        QCOMPARE(values.size(), std::size_t(1));
        const OrderedMap &stored = values.front().toMap();
        QCOMPARE(stored.size(), keys);
        QCOMPARE(stored.entries().front().first.toText(), u"uid"_s);
        QCOMPARE(stored.entries()[1].first.toText(), u"k0"_s);
        QCOMPARE(stored.entries().back().first.toText(), u"k%1"_s.arg(keys - 2));
    }

    // A shop id holding "&", "=" and "#" must arrive whole as the shopid value and must not change
    // role, which stays "2".
    void providersQueryKeepsAnOddShopId()
    {
        goOnline();
        prefs->setString(u"shopid"_s, u"A&role=9#x"_s);
        StandinFault answer;
        answer.status = 200;
        answer.body = "[]";
        service->setFault(u"contacts"_s, answer);
        auto *checkout = new AddVentab({}, 0, addOrder(u"T1"_s));
        QSignalSpy done(checkout, &AddVentab::providersRefreshed);
        nav->showDialog(checkout, false);
        QTRY_COMPARE(done.size(), 1);
        const StandinRequest r = service->requests(u"contacts"_s).first();
        QCOMPARE(r.queryValue(u"shopid"_s), u"A&role=9#x"_s);
        QCOMPARE(r.queryValue(u"role"_s), u"2"_s);
    }
};

// Creates the application QTest needs for widget tests and runs every private slot, with init()
// before and cleanup() after each.
QTEST_MAIN(TestVentab)
#include "tst_ventab.moc"
