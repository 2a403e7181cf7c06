#include "common/clock.h"
#include "common/xalisformat.h"
#include "crm/achat.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "models/recordtext.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "standinservice.h"
#include "store/box.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/resto.h"
#include "vente/ventab.h"
#include "widgettest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// User id of the signed-in owner, used as auteur so seeded records count as this cashier's; the
// author "autre" plays another cashier.
const QString kUid = SignedInShop::uid();
// Monday 10 June 2024, 09:00 in Dakar (UTC).
const qint64 kNow = QDateTime(QDate(2024, 6, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();

// Returns the stored record so a test can check that the order screen received this very table
// object.
std::shared_ptr<AllTabale> addTable(const QString &tabid)
{
    auto t = blankRecord<AllTabale>();
    t->tabid = tabid;
    t->nbc = u"4"_s;
    t->date = u"2024-06-01 08:00:00.000"_s;
    t->auteur = kUid;
    return storeRecord(Boxes::getTabales(), t);
}

// Every seeded order shares one vtid, so tests tell orders apart by tabid and vid; the tile tests
// treat an empty vid as an open order and a non-empty one as paid.
std::shared_ptr<AllVentab> addOrder(const QString &tabid, const QString &selecteds, const QString &vid = u""_s)
{
    auto v = blankRecord<AllVentab>();
    v->vtid = u"1717000000000"_s;
    v->selecteds = selecteds;
    v->tabid = tabid;
    v->vid = vid;
    v->date = u"2024-06-09 20:00:00.000"_s;
    v->auteur = u"tok"_s;
    return storeRecord(Boxes::getVentabs(), v);
}

// pid is "P" plus the name, so names must differ within one test; quant and tpd are set so the
// stock badges can be checked for products and services.
std::shared_ptr<AllProduct> addProduct(const QString &nom, const QString &prix, const QString &quant = u"10"_s,
                                       const QString &tpd = u"Produit"_s, const QString &upcean = u"1"_s)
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

// etat "0" is an open register and "1" a closed one, as the venteGate rows use them; the default
// datec of 08:00 on the test day starts the session, so earlier sales fall outside it.
void addCaisse(const QString &auteur, const QString &etat, const QString &datec = u"2024-06-10 08:00:00.000"_s)
{
    auto c = blankRecord<AllCaisse>();
    c->cid = u"1718000000000"_s;
    c->auteur = auteur;
    c->datec = datec;
    c->cash = u"0"_s;
    c->etat = etat;
    storeRecord(Boxes::getCaisses(), c);
}

// Type "1" is a paid sale, "2" a credit sale and "3" an expense, as the chips data reads them;
// only type "3" rows get the lowercase mode.
void addVente(const QString &type, const QString &montant, const QString &recu, const QString &auteur,
              const QString &date = u"2024-06-10 08:30:00.000"_s, const QString &tva = u"0"_s)
{
    auto v = blankRecord<AllVente>();
    v->vid = u"1718001000000"_s;
    v->date = date;
    v->montant = montant;
    v->type = type;
    v->recu = recu;
    v->auteur = auteur;
    v->mode = type == u"3" ? u"cash"_s : u"Cash"_s;
    v->tva = tva;
    storeRecord(Boxes::getVentes(), v);
}

// Builds cart text in the same format orders keep in selecteds: rows get keys 0, 1, 2… and pids
// "P0", "P1"…; for example {{"1500","02"},{"500","01"}} is 2×1500 + 500, shown on a tile as
// 3.500f.
QString cartLines(const QList<std::pair<QString, QString>> &prixQt)
{
    QList<CartRow> rows;
    qint64 key = 0;
    for (const auto &[prix, qt] : prixQt) {
        CartRow row;
        row.key = key++;
        row.pid = u"P"_s + QString::number(row.key);
        row.nom = u"Plat"_s;
        row.prix = prix;
        row.image = u"default.png"_s;
        row.qt = qt;
        rows.append(row);
    }
    return QString::fromUtf8(CartRow::listText(rows));
}

// Shorthand so call sites name only the record type when reading a box back.
template <typename T> std::vector<std::shared_ptr<T>> records(Box *box)
{
    return box->records<T>();
}

} // namespace

// Test object whose private slots Qt Test runs one by one, each wrapped by init and cleanup; the
// members hold the per-test environment those two build and destroy.
class TestResto : public QObject
{
    Q_OBJECT

private:
    // Owns the preferences that prefs points into, so prefs is cleared before the shop is
    // destroyed.
    std::unique_ptr<SignedInShop> shop;
    Preferences *prefs = nullptr;
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<StandinService> service;
    std::unique_ptr<Navigator> nav;
    QString shopId;

    // replaceAll leaves the new screen as the only page, which is why opening an order later gives
    // a page count of two.
    Resto *showResto()
    {
        auto *resto = new Resto;
        nav->replaceAll(resto);
        return resto;
    }

    // The stand-in service with a restaurant whose owner is signed in here.
    void goOnline()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        shopId = serveSignedInShop(*service, u"5"_s);
        shop->connectivity().setReachable(true);
    }

    // Tiles come back in child order; the table tests rely on T1 being at index 0 and T2 at index
    // 1.
    static QList<QPushButton *> tableTiles(Resto *resto)
    {
        return resto->findChildren<QPushButton *>(u"tableTileButton"_s);
    }
    // The amount text includes its "f" suffix and the formatting under test, such as "3.500f" or
    // "0.00f".
    static QString tileAmount(QPushButton *tile) { return child<QLabel>(tile, u"tableAmountLabel"_s)->text(); }

    // Matches on the name label's tooltip rather than its text; qFatal ends the whole test
    // program, not just the current slot, when no tile carries the name.
    static QPushButton *productTile(Resto *resto, const QString &nom)
    {
        for (QPushButton *tile : resto->findChildren<QPushButton *>(u"productTileButton"_s)) {
            if (child<QLabel>(tile, u"tileNameLabel"_s)->toolTip() == nom) {
                return tile;
            }
        }
        qFatal("no tile %s", qPrintable(nom));
    }

    // Types through key clicks so the field's own input handling runs; paymentGetsTheRoundedTotal
    // shows "12500" being displayed as "12 500".
    static void typeRecu(Resto *resto, const QString &digits)
    {
        auto *recu = child<QLineEdit>(resto, u"recuLineEdit"_s);
        recu->setFocus();
        QTest::keyClicks(recu, digits);
    }

    static QString labelText(Resto *resto, const QString &name) { return child<QLabel>(resto, name)->text(); }

    // QTRY_VERIFY returns from its enclosing function on failure, so it runs inside a lambda to
    // let this helper still return a pointer; on timeout the slot is already marked failed and
    // page stays null.
    VenteTab *waitForVenteTab()
    {
        VenteTab *page = nullptr;
        [&] { QTRY_VERIFY((page = qobject_cast<VenteTab *>(nav->currentPage())) != nullptr); }();
        return page;
    }

private slots:
    // The clock is fixed before the shop is built, and connectivity starts unreachable so every
    // test is offline unless it calls goOnline; the navigator is shown so visibility checks and
    // widget sizes have real values.
    void init()
    {
        Clock::setFixed(kNow);
        shop = std::make_unique<SignedInShop>();
        shop->connectivity().setReachable(false);
        prefs = &shop->prefs();
        prefs->setString(u"typebise"_s, u"5"_s);
        client = std::make_unique<HttpClient>();
        HttpClient::setInstance(client.get());
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
    }

    // The navigator goes first and posted deferred deletions are flushed at once, so pages removed
    // with deleteLater are gone before the service, client and shop are released; the service URL
    // variable is unset so the next test starts without it.
    void cleanup()
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("VUNO_SERVICE_URL");
        service.reset();
        HttpClient::setInstance(nullptr);
        client.reset();
        prefs = nullptr;
        shop.reset();
        Clock::reset();
    }

    // ---- The screen and its counter sale ----

    void opensOnTablesAndKeepsTheCartAcrossTabs()
    {
        addTable(u"T1"_s);
        addProduct(u"Thiep"_s, u"1500"_s);
        Resto *resto = showResto();
        auto *pages = child<QStackedWidget>(resto, u"restoPagesWidget"_s);
        // Index 0 is the tables page and index 1 the counter-sale page.
        QCOMPARE(pages->currentIndex(), 0);

        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        QCOMPARE(pages->currentIndex(), 1);
        tap(productTile(resto, u"Thiep"_s));
        tap(child<QPushButton>(resto, u"tablesTabButton"_s));
        QCOMPARE(pages->currentIndex(), 0);
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        // Leaving for the tables page and coming back keeps the one line and its 1.500 subtotal.
        QCOMPARE(resto->saleItems().size(), 1);
        QCOMPARE(labelText(resto, u"sousTotalLabel"_s), u"1.500"_s);
    }

    void totals_data()
    {
        QTest::addColumn<QString>("tva");
        QTest::addColumn<QString>("prix");
        QTest::addColumn<int>("taps");
        QTest::addColumn<QString>("sousTotal");
        QTest::addColumn<QString>("tvaText");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("line");
        // Worked row: 18 % of 1050 is 189, so the total is 1050 + 189 = 1239, while the line
        // button shows the amount before VAT.
        QTest::newRow("18 % of 1050") << u"18"_s << u"1050"_s << 1 << u"1.050"_s << u"189"_s << u"1.239"_s
                                      << u"1.050"_s;
        // A null tva means the preference is never set (see totals), which is checked apart from
        // an explicit "0".
        QTest::newRow("no vat") << QString() << u"1050"_s << 1 << u"1.050"_s << u"0"_s << u"1.050"_s << u"1.050"_s;
        QTest::newRow("vat 0") << u"0"_s << u"1050"_s << 1 << u"1.050"_s << u"0"_s << u"1.050"_s << u"1.050"_s;
        // Whole-franc VAT: 7 % of 100 is 7, not the 8 a double product rounds up to.
        QTest::newRow("7 % of 100") << u"7"_s << u"100"_s << 1 << u"100"_s << u"7"_s << u"107"_s << u"100"_s;
        // "1 500" with a blank must read as 1500; two taps give 2 × 1500 = 3000.
        QTest::newRow("price with a blank") << QString() << u"1 500"_s << 2 << u"3.000"_s << u"0"_s << u"3.000"_s
                                            << u"3.000"_s;
    }

    void totals()
    {
        QFETCH(QString, tva);
        QFETCH(QString, prix);
        QFETCH(int, taps);
        // Only a non-null tva writes the preference, so the "no vat" row runs with the key absent.
        if (!tva.isNull()) {
            prefs->setString(u"tva"_s, tva);
        }
        addProduct(u"Yassa"_s, prix);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        QPushButton *tile = productTile(resto, u"Yassa"_s);
        // The tile shows the catalogue price through the shared formatter plus "f".
        QCOMPARE(child<QLabel>(tile, u"tilePriceLabel"_s)->text(), XalisFormat::format(prix) + u"f"_s);
        // Each tap on the tile adds one unit to the same line.
        for (int i = 0; i < taps; ++i) {
            tap(tile);
        }
        QTEST(labelText(resto, u"sousTotalLabel"_s), "sousTotal");
        QTEST(labelText(resto, u"tvaLabel"_s), "tvaText");
        QTEST(labelText(resto, u"totalLabel"_s), "total");
        QTEST(child<QPushButton>(resto, u"lineAmountButton"_s)->text(), "line");
    }

    void cartQuantities()
    {
        addProduct(u"Thiep"_s, u"1500"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        for (int i = 0; i < 3; ++i) {
            tap(productTile(resto, u"Thiep"_s));
        }
        // Three taps give one line with quantity "03", zero-padded, and 3 × 1500 = 4.500.
        QCOMPARE(child<QPushButton>(resto, u"qtButton"_s)->text(), u"03"_s);
        QCOMPARE(labelText(resto, u"sousTotalLabel"_s), u"4.500"_s);
        // Each tap on the quantity button takes one unit off; after three the line is removed and
        // the subtotal reads "0".
        for (int i = 0; i < 3; ++i) {
            tap(child<QPushButton>(resto, u"qtButton"_s));
        }
        QVERIFY(resto->saleItems().isEmpty());
        QCOMPARE(labelText(resto, u"sousTotalLabel"_s), u"0"_s);
    }

    void priceChangeRepricesTheCart()
    {
        prefs->setString(u"tva"_s, u"18"_s);
        const auto thiep = addProduct(u"Thiep"_s, u"1 500"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        tap(productTile(resto, u"Thiep"_s));
        tap(productTile(resto, u"Thiep"_s));
        // Tapping the line amount opens the price dialog for that line.
        tap(child<QPushButton>(resto, u"lineAmountButton"_s));
        QWidget *dialog = nav->topDialog();
        QVERIFY(dialog);
        auto *prix = child<QLineEdit>(dialog, u"prixLineEdit"_s);
        prix->selectAll();
        QTest::keyClicks(prix, u"1000"_s);
        tap(child<QPushButton>(dialog, u"modifieButton"_s));
        // 1000 is below the 1500 catalogue price, so the dialog stays open and the cart price is
        // untouched.
        QCOMPARE(nav->topDialog(), dialog); // below the catalogue price: refused
        QCOMPARE(resto->saleItems().first().prix, u"1 500"_s);
        prix->selectAll();
        // 2000 is accepted: 2 × 2000 = 4000, VAT 18 % is 720, total 4720.
        QTest::keyClicks(prix, u"2000"_s);
        tap(child<QPushButton>(dialog, u"modifieButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
        QCOMPARE(child<QPushButton>(resto, u"lineAmountButton"_s)->text(), u"4.000"_s);
        QCOMPARE(labelText(resto, u"sousTotalLabel"_s), u"4.000"_s);
        QCOMPARE(labelText(resto, u"totalLabel"_s), u"4.720"_s);
        // The new price lives only in the cart line; the catalogue record keeps "1 500".
        QCOMPARE(thiep->prix, u"1 500"_s);
    }

    void menuBadgesAndSearch()
    {
        // With quant "-4", the service shows "4" on its stock badge while the product Bissap shows
        // "-4".
        addProduct(u"Livraison"_s, u"500"_s, u"-4"_s, u"Service"_s);
        addProduct(u"Bissap"_s, u"300"_s, u"-4"_s, u"Produit"_s, u"6001"_s);
        addProduct(u"Thiep"_s, u"1500"_s, u"7"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        QCOMPARE(child<QLabel>(productTile(resto, u"Livraison"_s), u"tileStockLabel"_s)->text(), u"4"_s);
        QCOMPARE(child<QLabel>(productTile(resto, u"Bissap"_s), u"tileStockLabel"_s)->text(), u"-4"_s);

        auto *search = child<QLineEdit>(resto, u"rechercheLineEdit"_s);
        // Uppercase "BISS" still finds Bissap, so the search ignores case.
        QTest::keyClicks(search, u"BISS"_s);
        settle();
        QCOMPARE(resto->findChildren<QPushButton *>(u"productTileButton"_s).size(), 1);
        // A full barcode only narrows the menu: nothing enters the cart.
        search->clear();
        QTest::keyClicks(search, u"6001"_s);
        settle();
        QCOMPARE(resto->findChildren<QPushButton *>(u"productTileButton"_s).size(), 1);
        QVERIFY(resto->saleItems().isEmpty());
        QCOMPARE(search->text(), u"6001"_s);
        // "60019" matches nothing, which brings up the no-products label.
        QTest::keyClicks(search, u"9"_s);
        QVERIFY(child<QLabel>(resto, u"noProductsLabel"_s)->isVisibleTo(resto));
        search->clear();
        settle();
        // Clearing the search shows all three tiles again.
        QCOMPARE(resto->findChildren<QPushButton *>(u"productTileButton"_s).size(), 3);
    }

    void chips_data()
    {
        QTest::addColumn<bool>("ownSession");
        QTest::addColumn<bool>("paymentsExceedCredit");
        QTest::addColumn<QString>("depense");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("vente");
        // The month's expenses of everybody (1000 + 2500); what the customers
        // owe (3000 - 500 received, VAT 100 included, less 600 paid back);
        // this cashier's paid and credit sales of the session, VAT included.
        QTest::newRow("own session") << true << false << u"3.500"_s << u"2.000f"_s << u"5.100"_s;
        QTest::newRow("another cashier's session") << false << false << u"3.500"_s << u"2.000f"_s << u"0"_s;
        // Credits 2500 + 100 less the 5000 payment fall below zero, and the chip then reads
        // "0.00f" rather than a negative amount.
        QTest::newRow("payments above the credits") << true << true << u"3.500"_s << u"0.00f"_s << u"5.100"_s;
    }

    void chips()
    {
        QFETCH(bool, ownSession);
        QFETCH(bool, paymentsExceedCredit);
        // The session register opens at 08:00 today, either by this cashier or by another; with
        // another's session the sales chip reads 0.
        addCaisse(ownSession ? kUid : u"autre"_s, u"0"_s);
        addVente(u"1"_s, u"2000"_s, u"2000"_s, kUid);
        addVente(u"2"_s, u"3000"_s, u"500"_s, kUid, u"2024-06-10 08:40:00.000"_s, u"100"_s);
        addVente(u"1"_s, u"9000"_s, u"9000"_s, u"autre"_s);
        addVente(u"1"_s, u"7000"_s, u"7000"_s, kUid, u"2024-06-09 18:00:00.000"_s); // before the session
        // Type "3" rows with nothing received are the expenses summed by the depense chip, whoever
        // wrote them.
        addVente(u"3"_s, u"1000"_s, u"0"_s, kUid);
        addVente(u"3"_s, u"2500"_s, u"0"_s, u"autre"_s);
        // A client payment, either 600 or 5000, which is taken off what customers owe.
        auto r = blankRecord<AllReglement>();
        r->rid = u"R1"_s;
        r->date = u"2024-06-10 08:50:00.000"_s;
        r->montant = paymentsExceedCredit ? u"5000"_s : u"600"_s;
        r->client = u"C1"_s;
        r->auteur = kUid;
        r->regled = u"0"_s;
        storeRecord(Boxes::getReglements(), r);

        Resto *resto = showResto();
        QTEST(labelText(resto, u"depenseAmountLabel"_s), "depense");
        QTEST(labelText(resto, u"creditAmountLabel"_s), "credit");
        QTEST(labelText(resto, u"venteAmountLabel"_s), "vente");
    }

    void venteChipOpensTheSessionSales()
    {
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"venteChipButton"_s));
        // The page is checked by class name alone, so its type is never needed here.
        QCOMPARE(QString::fromLatin1(nav->currentPage()->metaObject()->className()), u"MesVentes"_s);
    }

    void venteGate_data()
    {
        QTest::addColumn<QStringList>("caisses"); // auteur:etat, oldest first
        QTest::addColumn<bool>("payment");
        // No register at all, or a latest one that is closed, sends VENTE to the register dialog;
        // any open register, even another cashier's, leads to payment.
        QTest::newRow("empty box") << QStringList() << false;
        QTest::newRow("closed") << QStringList{kUid + u":0"_s, kUid + u":1"_s} << false;
        QTest::newRow("opened by another cashier") << QStringList{u"autre:0"_s} << true;
        QTest::newRow("open") << QStringList{kUid + u":0"_s} << true;
    }

    void venteGate()
    {
        QFETCH(QStringList, caisses);
        QFETCH(bool, payment);
        for (const QString &c : caisses) {
            // Each entry is "auteur:etat", split at the colon.
            addCaisse(c.section(u':', 0, 0), c.section(u':', 1, 1));
        }
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        // An amount is typed so the register check is reached; the cart can stay empty here.
        typeRecu(resto, u"1000"_s);
        tap(child<QPushButton>(resto, u"venteButton"_s));
        QWidget *top = nav->topDialog();
        QVERIFY(top);
        // Exactly one of the two dialogs is expected on top.
        QCOMPARE(qobject_cast<PaymentDialog *>(top) != nullptr, payment);
        QCOMPARE(qobject_cast<AddCaisse *>(top) != nullptr, !payment);
    }

    void venteNeedsAnAmount()
    {
        addCaisse(kUid, u"0"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        auto *message = child<QLabel>(resto, u"recuMessageLabel"_s);
        // With the field never touched, VENTE opens nothing and shows no message.
        tap(child<QPushButton>(resto, u"venteButton"_s));
        QCOMPARE(nav->dialogCount(), 0);
        QVERIFY(!message->isVisibleTo(resto));

        // Typing then erasing leaves the field empty after an edit; VENTE then shows the message
        // and still opens no dialog.
        typeRecu(resto, u"5"_s);
        QTest::keyClick(child<QLineEdit>(resto, u"recuLineEdit"_s), Qt::Key_Backspace);
        tap(child<QPushButton>(resto, u"venteButton"_s));
        QCOMPARE(nav->dialogCount(), 0);
        QVERIFY(message->isVisibleTo(resto));
        QCOMPARE(message->text(), u"Renseignez montant d'abord !"_s);
    }

    void paymentGetsTheRoundedTotal()
    {
        prefs->setString(u"tva"_s, u"18"_s);
        addCaisse(kUid, u"0"_s);
        addProduct(u"Yassa"_s, u"1050"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        tap(productTile(resto, u"Yassa"_s));
        typeRecu(resto, u"12500"_s);
        QCOMPARE(child<QLineEdit>(resto, u"recuLineEdit"_s)->text(), u"12 500"_s);
        tap(child<QPushButton>(resto, u"venteButton"_s));
        auto *dialog = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(dialog);
        // The dialog gets whole francs: 1050 + 189 = 1239 as the total and 12500 as received, with
        // the display blank removed.
        QCOMPARE(dialog->total(), 1239);
        QCOMPARE(dialog->received(), 12500);
    }

    // Recording runs through the shared recorder; what is the screen's own
    // is what it hands over: its id, cart, amount received, VAT, and the
    // date of the payment rather than of the screen.
    void recordsTheCounterSale_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("recu");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("cpar");
        QTest::addColumn<QString>("mtc");
        QTest::newRow("offline, cash") << false << u"3000"_s << u"Cash"_s << u""_s << u""_s;
        QTest::newRow("online, cash") << true << u"3000"_s << u"Cash"_s << u""_s << u""_s;
        // 2000 received is short of 2478, so a second dialog asks how the rest is paid; the card
        // covers 2478 − 2000 = 478.
        QTest::newRow("offline, short then card") << false << u"2000"_s << u"Cash"_s << u"Carte"_s << u"478"_s;
    }

    void recordsTheCounterSale()
    {
        QFETCH(bool, online);
        QFETCH(QString, recu);
        QFETCH(QString, mode);
        QFETCH(QString, cpar);
        QFETCH(QString, mtc);
        if (online) {
            goOnline();
        }
        prefs->setString(u"tva"_s, u"18"_s);
        addCaisse(kUid, u"0"_s);
        const auto yassa = addProduct(u"Yassa"_s, u"1050"_s, u"5"_s);
        Resto *resto = showResto();
        // The id is read before the clock moves; the recorded vid must equal it.
        const qint64 upid = resto->saleId();
        Clock::advance(60000); // the cashier takes a minute
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        tap(productTile(resto, u"Yassa"_s));
        tap(productTile(resto, u"Yassa"_s));
        typeRecu(resto, recu);
        tap(child<QPushButton>(resto, u"venteButton"_s));
        auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(payment);
        QCOMPARE(payment->total(), 2478); // 2100 + 378
        tap(child<QPushButton>(payment, u"cashTileButton"_s));
        if (!cpar.isEmpty()) {
            QWidget *complement = nav->topDialog();
            // The complement dialog is a separate dialog stacked above the payment one.
            QVERIFY(complement != payment);
            tap(child<QPushButton>(complement, u"carteTileButton"_s));
        }
        // The receipt page appearing marks the end of recording.
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));

        const auto ventes = records<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), std::size_t(1));
        const AllVente &v = *ventes.front();
        QCOMPARE(v.vid, QString::number(upid));
        // The date is that of the payment, one minute after the screen opened.
        QCOMPARE(v.date, RecordText::dateTimeText(QDateTime::fromMSecsSinceEpoch(kNow + 60000)));
        // montant is before VAT, 2 × 1050 = 2100; tva is 18 % of 2100 = 378.
        QCOMPARE(v.montant, u"2100"_s);
        QCOMPARE(v.type, u"1"_s);
        QCOMPARE(v.recu, recu);
        QCOMPARE(v.auteur, kUid);
        QCOMPARE(v.mode, mode);
        QCOMPARE(v.tva, u"378"_s);
        QCOMPARE(v.cpar, cpar);
        QCOMPARE(v.mtc, mtc);
        const auto lines = records<AllItem>(Boxes::getItems());
        QCOMPARE(lines.size(), std::size_t(1));
        // One line holds both units as "02", and the stock goes from 5 to 3.
        QCOMPARE(lines.front()->quant, u"02"_s);
        QCOMPARE(lines.front()->vid, v.vid);
        QCOMPARE(yassa->quant, u"3"_s);
        // Online, one createVente request carries the same vid and nothing is queued; offline, one
        // update for table "vente" waits in the queue.
        if (online) {
            QCOMPARE(service->requests(u"createVente"_s).size(), 1);
            QCOMPARE(service->requests(u"createVente"_s).first().field(u"vid"_s), v.vid);
            QCOMPARE(records<AllUpdate>(Boxes::getUpdates()).size(), std::size_t(0));
        } else {
            const auto queued = records<AllUpdate>(Boxes::getUpdates());
            QCOMPARE(queued.size(), std::size_t(1));
            QCOMPARE(queued.front()->table, u"vente"_s);
        }
    }

    void creditSellsTheCartOnCredit()
    {
        prefs->setString(u"tva"_s, u"18"_s);
        storeClient(u"C7"_s, u"Fatou"_s);
        addProduct(u"Yassa"_s, u"1050"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        tap(productTile(resto, u"Yassa"_s));
        // No register check and no amount needed.
        tap(child<QPushButton>(resto, u"creditButton"_s));
        auto *dialog = qobject_cast<CreditDialog *>(nav->topDialog());
        QVERIFY(dialog);
        // The form box is expected to be exactly 400 wide.
        QCOMPARE(child<QWidget>(dialog, u"creditFormBox"_s)->width(), 400);

        auto *clients = child<QComboBox>(dialog, u"clientsComboBox"_s);
        clients->setFocus();
        // Down selects the first client, shown in uppercase.
        QTest::keyClick(clients, Qt::Key_Down);
        QCOMPARE(clients->currentText(), u"FATOU"_s);
        tap(child<QPushButton>(dialog, u"ajouterButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        const auto ventes = records<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), std::size_t(1));
        const AllVente &v = *ventes.front();
        // A credit sale is type "2" for client C7: montant 1050, VAT 18 % = 189, nothing received
        // and "Crédit" as cpar.
        QCOMPARE(v.type, u"2"_s);
        QCOMPARE(v.client, u"C7"_s);
        QCOMPARE(v.montant, u"1050"_s);
        QCOMPARE(v.tva, u"189"_s);
        QCOMPARE(v.mode, u""_s);
        QCOMPARE(v.cpar, u"Crédit"_s);
        QCOMPARE(v.mtc, u""_s);
        QCOMPARE(v.recu, u"0"_s);
    }

    // A payment left without a sale gives CREDIT back; once a sale is
    // recorded CREDIT stays off.
    void creditAfterThePaymentDialog_data()
    {
        QTest::addColumn<bool>("recordSale");
        QTest::addColumn<int>("dialogsAfterCredit");
        QTest::newRow("left with Retour") << false << 1;
        QTest::newRow("a sale recorded") << true << 0;
    }

    void creditAfterThePaymentDialog()
    {
        QFETCH(bool, recordSale);
        QFETCH(int, dialogsAfterCredit);
        addCaisse(kUid, u"0"_s);
        addProduct(u"Yassa"_s, u"1050"_s, u"5"_s);
        Resto *resto = showResto();
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        tap(productTile(resto, u"Yassa"_s));
        typeRecu(resto, u"2000"_s);
        tap(child<QPushButton>(resto, u"venteButton"_s));
        auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(payment);
        if (recordSale) {
            tap(child<QPushButton>(payment, u"cashTileButton"_s));
            QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
            // Waits until the screen no longer has a sale in progress before popping the receipt,
            // so the payment dialog is reachable again.
            QTRY_VERIFY(!resto->saleEnCours());
            nav->pop(); // the receipt
        }
        // Retour closes the payment dialog in both rows.
        tap(child<QPushButton>(payment, u"retourButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        tap(child<QPushButton>(resto, u"creditButton"_s));
        // One dialog means CREDIT opened its dialog; zero means it stayed off after the recorded
        // sale.
        QCOMPARE(nav->dialogCount(), dialogsAfterCredit);
        if (dialogsAfterCredit) {
            QVERIFY(qobject_cast<CreditDialog *>(nav->topDialog()));
        }
    }

    // ---- Tables ----

    void noTables()
    {
        Resto *resto = showResto();
        // With no table records, the empty-state label shows and no tile is built.
        QVERIFY(child<QLabel>(resto, u"noTablesLabel"_s)->isVisibleTo(resto));
        QVERIFY(tableTiles(resto).isEmpty());
    }

    void tileAmounts_data()
    {
        QTest::addColumn<QStringList>("selecteds"); // orders on the table, box order
        QTest::addColumn<QStringList>("vids");
        QTest::addColumn<QString>("amount");
        // No order and an empty cart text both read "0.00f", while a cart emptied to "[]" reads
        // "0f"; the test keeps the two forms apart.
        QTest::newRow("no order") << QStringList() << QStringList() << u"0.00f"_s;
        QTest::newRow("order without a line yet") << QStringList{u""_s} << QStringList{u""_s} << u"0.00f"_s;
        QTest::newRow("every line removed") << QStringList{u"[]"_s} << QStringList{u""_s} << u"0f"_s;
        QTest::newRow("lines") << QStringList{cartLines({{u"1500"_s, u"02"_s}, {u"500"_s, u"01"_s}})}
                               << QStringList{u""_s} << u"3.500f"_s;
        QTest::newRow("price with a blank") << QStringList{cartLines({{u"1 500"_s, u"02"_s}})} << QStringList{u""_s}
                                            << u"3.000f"_s;
        // A paid order (non-empty vid) leaves the table at "0.00f".
        QTest::newRow("only paid orders") << QStringList{cartLines({{u"1500"_s, u"01"_s}})}
                                          << QStringList{u"1718000000001"_s} << u"0.00f"_s;
        // The paid 800 order is skipped and the first open one, 1500, counts; the later 2000 order
        // is ignored.
        QTest::newRow("first open order counts")
            << QStringList{cartLines({{u"800"_s, u"01"_s}}), cartLines({{u"1500"_s, u"01"_s}}),
                           cartLines({{u"2000"_s, u"01"_s}})}
            << QStringList{u"1718000000001"_s, u""_s, u""_s} << u"1.500f"_s;
    }

    void tileAmounts()
    {
        QFETCH(QStringList, selecteds);
        QFETCH(QStringList, vids);
        addTable(u"T1"_s);
        addTable(u"T2"_s);
        // Another table's order never counts for T1.
        addOrder(u"T2"_s, cartLines({{u"9000"_s, u"01"_s}}));
        for (qsizetype i = 0; i < selecteds.size(); ++i) {
            // Orders are stored in list order, so vids pair up with selecteds by index.
            addOrder(u"T1"_s, selecteds.at(i), vids.at(i));
        }
        Resto *resto = showResto();
        const QList<QPushButton *> tiles = tableTiles(resto);
        QCOMPARE(tiles.size(), 2);
        // Tiles are numbered 1 and 2 in the order T1, T2.
        QCOMPARE(child<QLabel>(tiles.at(0), u"tableNumberLabel"_s)->text(), u"1"_s);
        QCOMPARE(child<QLabel>(tiles.at(1), u"tableNumberLabel"_s)->text(), u"2"_s);
        QTEST(tileAmount(tiles.at(0)), "amount");
        // T2 keeps its own 9000 order whatever T1 holds.
        QCOMPARE(tileAmount(tiles.at(1)), u"9.000f"_s);
    }

    void unreadableOrderShowsEmptyAndSaysSoOnce()
    {
        addTable(u"T1"_s);
        // The cart text is cut off mid-object, so it cannot be read.
        addOrder(u"T1"_s, u"[{\"key\":0,\"prix\":"_s);
        // ignoreMessage swallows the first matching warning and failOnWarning fails on any later
        // one, so a second warning on rebuild fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"unreadable lines"_s));
        QTest::failOnWarning(QRegularExpression(u"unreadable lines"_s));
        Resto *resto = showResto();
        // An unreadable order counts as empty on its tile.
        QCOMPARE(tileAmount(tableTiles(resto).first()), u"0.00f"_s);
        // Later rebuilds say nothing more.
        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        tap(child<QPushButton>(resto, u"tablesTabButton"_s));
        QCOMPARE(tileAmount(tableTiles(resto).first()), u"0.00f"_s);
    }

    void tapWithoutOpenRegisterOpensTheRegister()
    {
        addTable(u"T1"_s);
        addCaisse(kUid, u"0"_s);
        // The closed register is stored last, so the latest register is closed.
        addCaisse(kUid, u"1"_s);
        Resto *resto = showResto();
        tap(tableTiles(resto).first());
        // The tap opens the register dialog, creates no order and stays on the screen.
        QVERIFY(qobject_cast<AddCaisse *>(nav->topDialog()));
        QCOMPARE(Boxes::getVentabs()->length(), 0);
        QCOMPARE(nav->currentPage(), resto);
    }

    void tapOnATableWithAnOrderOpensIt()
    {
        // A register opened by another cashier still lets the table open.
        addCaisse(u"autre"_s, u"0"_s);
        const auto table = addTable(u"T1"_s);
        const auto order = addOrder(u"T1"_s, u""_s);
        Resto *resto = showResto();
        tap(tableTiles(resto).first());
        VenteTab *page = waitForVenteTab();
        // The order screen holds the same record object that was stored, not a copy.
        QCOMPARE(page->ventab(), order);
        QCOMPARE(page->table(), table);
        QCOMPARE(Boxes::getVentabs()->length(), 1);
        // Opening an existing order sends and queues nothing.
        QCOMPARE(Boxes::getUpdates()->length(), 0);

        // Lines added on the order screen show once it closes.
        order->selecteds = cartLines({{u"2000"_s, u"02"_s}});
        // The order is saved back to its box before the page closes, so the tile rebuild sees 2 ×
        // 2000 = 4.000f.
        Boxes::getVentabs()->save(order);
        nav->close(page);
        QTRY_COMPARE(nav->currentPage(), resto);
        QCOMPARE(tileAmount(tableTiles(resto).first()), u"4.000f"_s);
    }

    void tapCreatesOneOrder_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }

    void tapCreatesOneOrder()
    {
        QFETCH(bool, online);
        if (online) {
            goOnline();
        }
        // The token is read now because the sent and queued copies carry it as auteur, while the
        // stored order keeps kUid.
        const QString token = prefs->getString(u"token"_s);
        addCaisse(kUid, u"0"_s);
        const auto table = addTable(u"T1"_s);
        // This paid order does not count as open, so the tap has to create a new one.
        addOrder(u"T1"_s, cartLines({{u"1500"_s, u"01"_s}}), u"1718000000001"_s); // paid
        Resto *resto = showResto();
        // The order date must be kNow plus these 5 seconds.
        Clock::advance(5000);
        tap(tableTiles(resto).first());
        VenteTab *page = waitForVenteTab();
        QCOMPARE(page->findChild<QLabel *>(u"titleLabel"_s)->text(), u"TABLE N°: 1"_s);

        const auto orders = records<AllVentab>(Boxes::getVentabs());
        QCOMPARE(orders.size(), std::size_t(2));
        const std::shared_ptr<AllVentab> order = orders.back();
        QCOMPARE(page->ventab(), order);
        QCOMPARE(page->table(), table);
        QCOMPARE(order->selecteds, u""_s);
        QCOMPARE(order->tabid, u"T1"_s);
        QCOMPARE(order->vid, u""_s);
        QCOMPARE(order->auteur, kUid); // the box keeps the user id, never the token
        // The new order's vtid must differ from the id reserved for the counter sale.
        QVERIFY(order->vtid != QString::number(resto->saleId()));
        QCOMPARE(order->date, RecordText::dateTimeText(QDateTime::fromMSecsSinceEpoch(kNow + 5000)));

        // Keys expected in the order's map, in this order, both in the sent envelope and in the
        // queued update.
        const QStringList mapKeys{u"vid"_s, u"tabid"_s, u"selecteds"_s, u"vtid"_s, u"date"_s, u"auteur"_s};
        if (online) {
            // Online, the create is sent once with create=yes, an Indate record keeps its vtid,
            // and nothing is queued.
            QTRY_COMPARE(Boxes::getIndates()->length(), 1);
            const QList<StandinRequest> sent = service->requests(u"ventabs"_s);
            QCOMPARE(sent.size(), 1);
            const StandinRequest &r = sent.first();
            QCOMPARE(r.queryValue(u"create"_s), u"yes"_s);
            QCOMPARE(r.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"vid"_s, u"vtid"_s,
                                                  u"tabid"_s, u"date"_s, u"data"_s}));
            QCOMPARE(r.field(u"vtid"_s), order->vtid);
            QCOMPARE(r.field(u"date"_s), order->date);
            QCOMPARE(r.field(u"device"_s), SignedInShop::device());
            // The data field is a JSON array holding one envelope, with key 1, that mirrors the
            // fields of the queued update.
            const Json envelope = *JsonText::read(r.field(u"data"_s).toUtf8());
            QCOMPARE(envelope.size(), std::size_t(1));
            QCOMPARE(JsonText::stringAt(envelope[0], u"upid"_s), order->vtid);
            QCOMPARE(JsonText::stringAt(envelope[0], u"auteur"_s), token);
            QCOMPARE(JsonText::stringAt(envelope[0], u"table"_s), u"ventab"_s);
            QCOMPARE(JsonText::stringAt(envelope[0], u"action"_s), u"create"_s);
            QCOMPARE(envelope[0]["key"].get<int>(), 1);
            QCOMPARE(keysOf(envelope[0]["data"][0]), mapKeys);
            QCOMPARE(JsonText::stringAt(envelope[0]["data"][0], u"auteur"_s), token);
            QCOMPARE(records<AllIndate>(Boxes::getIndates()).front()->inid, order->vtid);
            QCOMPARE(Boxes::getUpdates()->length(), 0);
        } else {
            // Offline, one update is queued with upid as the vtid, keyp as the box key and a
            // single map as data.
            const auto queued = records<AllUpdate>(Boxes::getUpdates());
            QCOMPARE(queued.size(), std::size_t(1));
            const AllUpdate &u = *queued.front();
            QCOMPARE(u.upid, order->vtid);
            QCOMPARE(u.auteur, token);
            QCOMPARE(u.keyp, QString::number(order->boxKey()));
            QCOMPARE(u.table, u"ventab"_s);
            QCOMPARE(u.action, u"create"_s);
            QVERIFY(u.data && u.data->size() == 1);
            const Json map = JsonText::fromBox(u.data->front());
            QCOMPARE(keysOf(map), mapKeys);
            QCOMPARE(JsonText::stringAt(map, u"vtid"_s), order->vtid);
            QCOMPARE(JsonText::stringAt(map, u"tabid"_s), u"T1"_s);
            QCOMPARE(JsonText::stringAt(map, u"auteur"_s), token);
            QCOMPARE(Boxes::getIndates()->length(), 0);
        }

        // Back on the screen the table has its (empty) order; a tap opens it.
        nav->close(page);
        QTRY_COMPARE(nav->currentPage(), resto);
        // The new, still empty order shows "0.00f", and a second tap opens it rather than creating
        // a third.
        QCOMPARE(tileAmount(tableTiles(resto).first()), u"0.00f"_s);
        tap(tableTiles(resto).first());
        QCOMPARE(waitForVenteTab()->ventab(), order);
        QCOMPARE(Boxes::getVentabs()->length(), 2);
    }

    void twoTablesGetTwoIds_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }

    void twoTablesGetTwoIds()
    {
        QFETCH(bool, online);
        if (online) {
            goOnline();
        }
        addCaisse(kUid, u"0"_s);
        addTable(u"T1"_s);
        addTable(u"T2"_s);
        Resto *resto = showResto(); // the clock stays pinned: same millisecond throughout
        for (int i = 0; i < 2; ++i) {
            tap(tableTiles(resto).at(i));
            nav->close(waitForVenteTab());
            QTRY_COMPARE(nav->currentPage(), resto);
        }
        const auto orders = records<AllVentab>(Boxes::getVentabs());
        QCOMPARE(orders.size(), std::size_t(2));
        QCOMPARE(orders.at(0)->tabid, u"T1"_s);
        QCOMPARE(orders.at(1)->tabid, u"T2"_s);
        const QString sale = QString::number(resto->saleId());
        // Both orders are created in the same pinned millisecond, yet each gets its own vtid and
        // neither takes the sale id.
        QVERIFY(orders.at(0)->vtid != orders.at(1)->vtid);
        QVERIFY(orders.at(0)->vtid != sale && orders.at(1)->vtid != sale);
        if (online) {
            QTRY_COMPARE(Boxes::getIndates()->length(), 2);
            const QList<StandinRequest> sent = service->requests(u"ventabs"_s);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.at(0).field(u"vtid"_s), orders.at(0)->vtid);
            QCOMPARE(sent.at(1).field(u"vtid"_s), orders.at(1)->vtid);
            // The service logs one change per created order.
            QCOMPARE(service->changeLog(shopId).size(), 2);
        } else {
            const auto queued = records<AllUpdate>(Boxes::getUpdates());
            QCOMPARE(queued.size(), std::size_t(2));
            QCOMPARE(queued.at(0)->upid, orders.at(0)->vtid);
            QCOMPARE(queued.at(1)->upid, orders.at(1)->vtid);
        }
    }

    void tapsWaitForTheOrderBeingCreated()
    {
        goOnline();
        StandinFault slow;
        slow.delayMs = 300;
        // Delays each ventabs reply by 300 ms so taps arrive while the create is still pending.
        service->setFault(u"ventabs"_s, slow);
        addCaisse(kUid, u"0"_s);
        addTable(u"T1"_s);
        addTable(u"T2"_s);
        Resto *resto = showResto();
        tap(tableTiles(resto).at(0));
        // The order is stored locally before the reply, and T1 shows its busy indicator.
        QTRY_COMPARE(Boxes::getVentabs()->length(), 1);
        QVERIFY(child<QWidget>(tableTiles(resto).at(0), u"tableBusyIndicator"_s)->isVisibleTo(resto));
        // Taps on T1 or T2 while the create is pending start nothing: one order, one request and
        // one order page on top of the screen.
        tap(tableTiles(resto).at(0));
        tap(tableTiles(resto).at(1));
        VenteTab *page = waitForVenteTab();
        QCOMPARE(page->table()->tabid, u"T1"_s);
        QCOMPARE(Boxes::getVentabs()->length(), 1);
        QCOMPARE(service->requests(u"ventabs"_s).size(), 1);
        QCOMPARE(nav->pages().size(), 2);
    }

    void failedSendQueuesAndOpensTheOrder()
    {
        goOnline();
        StandinFault fail;
        // A 500 reply to the create.
        fail.status = 500;
        fail.body = R"({"error":"down"})";
        service->setFault(u"ventabs"_s, fail);
        addCaisse(kUid, u"0"_s);
        addTable(u"T1"_s);
        Resto *resto = showResto();
        tap(tableTiles(resto).first());
        // The order page opens anyway, and the failed create is queued under the order's vtid with
        // no Indate written.
        VenteTab *page = waitForVenteTab();
        QCOMPARE(Boxes::getVentabs()->length(), 1);
        const auto queued = records<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), std::size_t(1));
        QCOMPARE(queued.front()->upid, page->ventab()->vtid);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }
};

// QTEST_MAIN builds the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestResto)
#include "tst_resto.moc"
