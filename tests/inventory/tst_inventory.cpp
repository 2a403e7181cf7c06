// Stock counts: the overview with its search and scanner, the count form,
// and what a count stores, sends or queues; driven through the real
// widgets, the service is the stand-in on 127.0.0.1.
#include "common/clock.h"
#include "models/allindate.h"
#include "models/allinventory.h"
#include "models/allproduct.h"
#include "models/allupdate.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/scanner/barcodescanner.h"
#include "servedshop.h"
#include "shop/inventor_page.h"
#include "shop/inventory.h"
#include "shop/inventorylistmodel.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "store/box.h"
#include "testrecords.h"

#include <QAbstractItemModelTester>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 2025-01-05 09:00 in Dakar (UTC all year).
const qint64 kNine = QDateTime(QDate(2025, 1, 5), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();

// Fills of the ECR badge as drawn, compared by ecrBadge. Grey shows before a product has any
// count. Red shows for a negative difference. Green shows for zero or a positive one, as the
// difference rows below pair them.
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kGrey(0xBD, 0xBD, 0xBD);

// Builds a product with the given pid, barcode, stock and name, stores it, and returns the record
// read back from the box. difference checks that the count form holds this very pointer, so the
// returned object must be the one the screens hold.
std::shared_ptr<AllProduct> storeProduct(const QString &pid, const QString &upcean, const QString &quant = u"10"_s,
                                         const QString &nom = u"riz"_s)
{
    auto p = blankRecord<AllProduct>();
    p->pid = pid;
    p->nom = nom;
    p->upcean = upcean;
    p->prix = u"1000"_s;
    p->image = u"default.png"_s;
    p->shopid = SignedInShop::shopid();
    p->quant = quant;
    p->tpd = u"Produit"_s;
    p->auteur = SignedInShop::uid();
    storeRecord(Boxes::getProducts(), p);
    return Boxes::getProducts()->lastRecord<AllProduct>();
}

// Stores a past count with a stock of 10, no damaged goods and the given counted value, difference
// and date. Every call reuses the same invid, so the tests tell stored counts apart only by
// product and date.
std::shared_ptr<AllInventory> storeCount(const QString &pid, const QString &qtr, const QString &ecr,
                                         const QString &date = u"2024-12-01 10:00:00.000"_s)
{
    auto c = blankRecord<AllInventory>();
    c->invid = u"1733000000000"_s;
    c->productId = pid;
    c->qtt = u"10"_s;
    c->qtr = qtr;
    c->qte = u"0"_s;
    c->ecr = ecr;
    c->date = date;
    c->auteur = SignedInShop::uid();
    storeRecord(Boxes::getInventors(), c);
    return Boxes::getInventors()->lastRecord<AllInventory>();
}

// Copies the queued updates into a QList so tests can take its size and index entries.
QList<std::shared_ptr<AllUpdate>> queued()
{
    const auto v = Boxes::getUpdates()->records<AllUpdate>();
    return {v.begin(), v.end()};
}

// A null widget records a failure and skips the click. The calling test keeps running, so later
// checks may fail as well.
void click(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

// Clearing first makes the typed text replace the old value instead of being appended. Typing key
// by key lets the field's own input filter drop characters, which countedQuantitiesTakeDigitsOnly
// relies on.
void setText(QLineEdit *edit, const QString &text)
{
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

// Drives the count screens through real widgets. Each test gets a fresh shop and navigator from
// init, and gets a service only if it calls startService.
class InventoryTest : public QObject
{
    Q_OBJECT

private:
    // Holds the signed-in shop, including the connectivity switch that decides between sending and
    // queuing.
    std::unique_ptr<SignedInShop> shop;
    // Hosts the pushed pages and their dialogs. Tests read dialogCount and topDialog from it to
    // see what opened or closed.
    std::unique_ptr<Navigator> nav;
    // Stays empty unless a test calls startService; cleanup resets it after the widgets are gone.
    std::unique_ptr<StandinService> service;

    // The service must be running and serving this shop before connectivity is turned on;
    // otherwise a count would try to reach nothing. serveSignedInShop returns the shop id it
    // served, and that id must match the signed-in one.
    void startService()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        QCOMPARE(serveSignedInShop(*service), SignedInShop::shopid());
        shop->connectivity().setReachable(true);
    }

    // Pushes a fresh overview onto the navigator and returns it for widget lookups.
    Inventory *showInventory()
    {
        auto *page = new Inventory;
        nav->push(page);
        return page;
    }

    // Looks the list up by object name, so renaming the view in the page breaks every test that
    // reads rows.
    static QListView *listOf(Inventory *page) { return page->findChild<QListView *>(u"inventoryListView"_s); }

    // Reads the display text of each row in model order, which is what the overview shows after
    // its search filter.
    static QStringList labels(Inventory *page)
    {
        QStringList out;
        const QAbstractItemModel *model = listOf(page)->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            out.append(model->index(r, 0).data().toString());
        }
        return out;
    }

    // Reads one custom role of a row, for example InventoryListModel::EcrRole for the shown
    // difference.
    static QVariant cell(Inventory *page, int row, int role) { return listOf(page)->model()->index(row, 0).data(role); }

    // The fill of a row's ECR badge as drawn.
    static QColor ecrBadge(Inventory *page, int row)
    {
        // The row's rectangle is taken in viewport coordinates, the same space as the grabbed
        // image.
        QListView *list = listOf(page);
        const QRect r = list->visualRect(list->model()->index(row, 0));
        // Grabbing the painted viewport tests the colour the delegate actually drew, not a value
        // held in the model.
        const QImage image = list->viewport()->grab().toImage();
        // The sample point is measured from the row's right edge. For a row ending at x = 1000,
        // centre is 949 and the pixel read is at x = 929, on the row's vertical middle.
        const int centre = r.right() - 16 - 35;
        return image.pixelColor(centre - 28 + 8, r.center().y());
    }

    // Clicks the middle of the row as a user would. It returns the top dialog only if it is a
    // count form, and null otherwise, so callers QVERIFY the result.
    InventorPage *openRow(Inventory *page, int row)
    {
        QListView *list = listOf(page);
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        return qobject_cast<InventorPage *>(nav->topDialog());
    }

    // Returns one frame per past count, in the order findChildren yields them;
    // latestCountAndHistory expects the oldest date first.
    static QList<QFrame *> historyRows(InventorPage *form)
    {
        return form->findChildren<QFrame *>(u"historyRowFrame"_s);
    }

private slots:
    // Set once for the whole run, before any test creates a shop or a service.
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    // Fixing the clock makes the stored count date and time-based ids predictable. The navigator
    // is sized and shown so list rows get real geometry for visualRect and grab.
    void init()
    {
        Clock::setFixed(kNine);
        shop = std::make_unique<SignedInShop>();
        // Offline unless a test starts the service: nothing leaves the machine.
        shop->connectivity().setReachable(false);
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
    }

    // Tear-down runs in order. The navigator goes first, and pending deleteLater calls are flushed
    // so its widgets are gone before the service and shop they use. The service address a test may
    // have set is then removed, and the clock and scanner handler are restored for the next test.
    void cleanup()
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        Clock::reset();
        BarcodeScanner::resetHandler();
    }

    // ---- The count and its difference ----

    void difference_data()
    {
        // Each row is the stored stock, the counted and damaged values typed into the form, the
        // expected difference, and the badge fill after saving.
        QTest::addColumn<QString>("quant");
        QTest::addColumn<QString>("qtr"); // null: left at "0"
        QTest::addColumn<QString>("qte");
        QTest::addColumn<QString>("ecr");
        QTest::addColumn<QColor>("badge");
        // The difference is counted minus stock, so 10 - 12 gives -2 and a red badge.
        QTest::newRow("12 counted 10") << u"12"_s << u"10"_s << u"0"_s << u"-2"_s << kRed;
        // A negative stock still subtracts: 10 - (-4) gives 6, green.
        QTest::newRow("-4 counted 10") << u"-4"_s << u"10"_s << u"0"_s << u"6"_s << kGreen;
        // Damaged goods leave the difference alone: 10 - 10 gives 0.
        QTest::newRow("damaged goods count nowhere") << u"10"_s << u"10"_s << u"3"_s << u"0"_s << kGreen;
        // With nothing typed, both fields keep their starting "0", so 0 - 7 gives -7.
        QTest::newRow("nothing typed") << u"7"_s << QString() << QString() << u"-7"_s << kRed;
        // The stock "1 500" is read as 1500 despite the blank, so 1500 - 1500 gives 0.
        QTest::newRow("stock stored with blanks") << u"1 500"_s << u"1500"_s << u"0"_s << u"0"_s << kGreen;
        // A stock that is not a number counts as 0, so 5 - 0 gives 5.
        QTest::newRow("stock not a number") << u"abc"_s << u"5"_s << u"0"_s << u"5"_s << kGreen;
    }

    // Saves one count through the form, then checks the stored record, that the stock is
    // untouched, and that the redrawn overview row and badge are correct.
    void difference()
    {
        QFETCH(QString, quant);
        QFETCH(QString, qtr);
        QFETCH(QString, qte);
        QFETCH(QString, ecr);
        QFETCH(QColor, badge);
        auto product = storeProduct(u"P1"_s, u"6111"_s, quant);
        Inventory *page = showInventory();
        // The model tester checks the list model's consistency while the overview rebuilds its
        // rows after the dialog closes.
        QAbstractItemModelTester tester(listOf(page)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Before any count exists, the badge is grey.
        QCOMPARE(ecrBadge(page, 0), kGrey);
        InventorPage *form = openRow(page, 0);
        QVERIFY(form);
        // The form must hold the same product object returned by storeProduct, not a copy.
        QCOMPARE(form->product(), product);
        // The id shown on the form is read before saving because the stored count must carry it as
        // its invid.
        const QString id = form->upidText();
        // A null qtr leaves both fields at their defaults, to test what a bare press of the count
        // button stores.
        if (!qtr.isNull()) {
            setText(form->findChild<QLineEdit *>(u"qtrLineEdit"_s), qtr);
            setText(form->findChild<QLineEdit *>(u"qteLineEdit"_s), qte);
        }
        click(form->findChild<QPushButton *>(u"compterButton"_s));
        // The dialog closes on a later event, so the check retries until it does.
        QTRY_COMPARE(nav->dialogCount(), 0);

        // Exactly one record shows the press stored a single count.
        QCOMPARE(Boxes::getInventors()->length(), 1);
        const auto count = Boxes::getInventors()->lastRecord<AllInventory>();
        QCOMPARE(count->invid, id);
        QCOMPARE(count->productId, u"P1"_s);
        QCOMPARE(count->qtt, quant);
        QCOMPARE(count->qtr, qtr.isNull() ? u"0"_s : qtr);
        QCOMPARE(count->qte, qte.isNull() ? u"0"_s : qte);
        QCOMPARE(count->ecr, ecr);
        QCOMPARE(count->date, u"2025-01-05 09:00:00.000"_s);
        QCOMPARE(count->auteur, SignedInShop::uid());
        // A count never touches the stock.
        QCOMPARE(product->quant, quant);
        // The box's stored copy is checked too, so that neither the object in memory nor the
        // stored record changed.
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->quant, quant);

        // The overview was drawn again when the dialog closed.
        QCOMPARE(cell(page, 0, InventoryListModel::QttRole).toString(), quant);
        // The overview now shows the values of the count just stored.
        QCOMPARE(cell(page, 0, InventoryListModel::QtrRole).toString(), count->qtr);
        QCOMPARE(cell(page, 0, InventoryListModel::EcrRole).toString(), ecr);
        QCOMPARE(ecrBadge(page, 0), badge);
    }

    // Both fields start at "0". Keyed input keeps only digits: "1a2 -3,5" becomes "1235" and
    // "x4.0" becomes "40".
    void countedQuantitiesTakeDigitsOnly()
    {
        storeProduct(u"P1"_s, u"6111"_s);
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        auto *qtr = form->findChild<QLineEdit *>(u"qtrLineEdit"_s);
        auto *qte = form->findChild<QLineEdit *>(u"qteLineEdit"_s);
        QCOMPARE(qtr->text(), u"0"_s);
        QCOMPARE(qte->text(), u"0"_s);
        setText(qtr, u"1a2 -3,5"_s);
        setText(qte, u"x4.0"_s);
        QCOMPARE(qtr->text(), u"1235"_s);
        QCOMPARE(qte->text(), u"40"_s);
    }

    // Each row empties one field or both before pressing the count button.
    void emptyFieldsAreRefused_data()
    {
        QTest::addColumn<bool>("clearQtr");
        QTest::addColumn<bool>("clearQte");
        QTest::newRow("quantity") << true << false;
        QTest::newRow("damaged") << false << true;
        QTest::newRow("both") << true << true;
    }

    // An empty field shows its own message under it. The form stays open, no send starts and no
    // count is stored.
    void emptyFieldsAreRefused()
    {
        QFETCH(bool, clearQtr);
        QFETCH(bool, clearQte);
        storeProduct(u"P1"_s, u"6111"_s);
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        if (clearQtr) {
            form->findChild<QLineEdit *>(u"qtrLineEdit"_s)->clear();
        }
        if (clearQte) {
            form->findChild<QLineEdit *>(u"qteLineEdit"_s)->clear();
        }
        click(form->findChild<QPushButton *>(u"compterButton"_s));
        auto *qtrMessage = form->findChild<QLabel *>(u"qtrMessageLabel"_s);
        auto *qteMessage = form->findChild<QLabel *>(u"qteMessageLabel"_s);
        QCOMPARE(qtrMessage->isVisible(), clearQtr);
        QCOMPARE(qteMessage->isVisible(), clearQte);
        if (clearQtr) {
            QCOMPARE(qtrMessage->text(), u"Veillez saisir la quantité"_s);
        }
        if (clearQte) {
            QCOMPARE(qteMessage->text(), u"Veillez mettre 0 si aucun produit n'est endommagé !"_s);
        }
        // Not being busy shows the refusal happened before any save or send began.
        QVERIFY(!form->busy());
        // A short wait gives any posted close a chance to run before asserting that none did.
        QTest::qWait(20);
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(Boxes::getInventors()->length(), 0);
    }

    // ---- The overview and the history ----

    void latestCountAndHistory()
    {
        // The second product has an empty name, so the overview labels that row with its barcode.
        storeProduct(u"P1"_s, u"6111"_s, u"12"_s, u"riz"_s);
        storeProduct(u"P2"_s, u"6222"_s, u"5"_s, u""_s);
        storeCount(u"P1"_s, u"9"_s, u"-3"_s, u"2024-12-01 10:00:00.000"_s);
        storeCount(u"P2"_s, u"5"_s, u"0"_s);
        // Of the two counts for P1, this one is both dated later and stored last. The overview row
        // must show its values: stock 12, counted 14, difference 2.
        storeCount(u"P1"_s, u"14"_s, u"2"_s, u"2024-12-24 18:30:00.000"_s);
        Inventory *page = showInventory();
        QAbstractItemModelTester tester(listOf(page)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(labels(page), (QStringList{u"riz"_s, u"6222"_s})); // no name: the barcode
        QCOMPARE(cell(page, 0, InventoryListModel::QttRole).toString(), u"12"_s);
        QCOMPARE(cell(page, 0, InventoryListModel::QtrRole).toString(), u"14"_s);
        QCOMPARE(cell(page, 0, InventoryListModel::EcrRole).toString(), u"2"_s);
        // A difference of 2 is positive, so the badge is green.
        QCOMPARE(ecrBadge(page, 0), kGreen);

        InventorPage *form = openRow(page, 0);
        QVERIFY(form);
        // The form's title is the product name in capitals.
        QCOMPARE(form->findChild<QLabel *>(u"titleLabel"_s)->text(), u"RIZ"_s);
        const QList<QFrame *> rows = historyRows(form);
        // The history lists only P1's two counts; P2's count is left out.
        QCOMPARE(rows.size(), 2);
        // History dates are shown day-month-year with a trailing space.
        QCOMPARE(rows[0]->findChild<QLabel *>(u"dateLabel"_s)->text(), u"01-12-2024 "_s);
        QCOMPARE(rows[0]->findChild<QLabel *>(u"ecrLabel"_s)->text(), u"-3"_s);
        // A negative difference is tagged with the "red" tone property, which the stylesheet can
        // match.
        QCOMPARE(rows[0]->findChild<QLabel *>(u"ecrLabel"_s)->property("tone").toString(), u"red"_s);
        QCOMPARE(rows[1]->findChild<QLabel *>(u"dateLabel"_s)->text(), u"24-12-2024 "_s);
        QCOMPARE(rows[1]->findChild<QLabel *>(u"qtrLabel"_s)->text(), u"14"_s);
        QCOMPARE(rows[1]->findChild<QLabel *>(u"ecrLabel"_s)->property("tone").toString(), u"green"_s);
        // The "no count" label is not created when there is history.
        QVERIFY(!form->findChild<QLabel *>(u"emptyLabel"_s));

        // The back arrow records nothing.
        click(form->findChild<QToolButton *>(u"backButton"_s));
        // The dialog closes without a count being stored.
        QTRY_COMPARE(nav->dialogCount(), 0);
        // All three stored counts remain, so the back button added none.
        QCOMPARE(Boxes::getInventors()->length(), 3);
    }

    // A count stored under another pid must not attach to this product.
    void neverCounted()
    {
        storeProduct(u"P1"_s, u"6111"_s);
        storeCount(u"P9"_s, u"3"_s, u"-1"_s); // another product's count
        Inventory *page = showInventory();
        // A product with no count of its own shows empty counted and difference values and a grey
        // badge.
        QCOMPARE(cell(page, 0, InventoryListModel::QtrRole).toString(), QString());
        QCOMPARE(cell(page, 0, InventoryListModel::EcrRole).toString(), QString());
        QCOMPARE(ecrBadge(page, 0), kGrey);
        InventorPage *form = openRow(page, 0);
        QVERIFY(form);
        QVERIFY(historyRows(form).isEmpty());
        auto *none = form->findChild<QLabel *>(u"emptyLabel"_s);
        QVERIFY(none);
        QCOMPARE(none->text(), u"Pas d'inventaire!"_s);
    }

    // The form's header date comes from the fixed clock, with French month names and the spacing
    // shown.
    void dateLine()
    {
        storeProduct(u"P1"_s, u"6111"_s);
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        QCOMPARE(form->findChild<QLabel *>(u"dateLabel"_s)->text(), u"Le: 5  janvier 2025  "_s);
    }

    // The search matches part of a name, ignoring case, or part of a barcode. An empty result
    // shows the empty label instead of rows.
    void search()
    {
        storeProduct(u"P1"_s, u"6111"_s, u"1"_s, u"riz"_s);
        storeProduct(u"P2"_s, u"7000"_s, u"1"_s, u"sucre"_s);
        storeProduct(u"P3"_s, u"8111"_s, u"1"_s, u"Rosé"_s);
        Inventory *page = showInventory();
        QAbstractItemModelTester tester(listOf(page)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *search = page->findChild<QLineEdit *>(u"searchLineEdit"_s);
        auto *empty = page->findChild<QLabel *>(u"emptyLabel"_s);
        // "ri" matches only "riz"; "Rosé" starts with "Ro".
        QTest::keyClicks(search, u"ri"_s);
        QCOMPARE(labels(page), QStringList{u"riz"_s});
        // Deleting one character leaves "r", which, ignoring case, occurs in all three names.
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(labels(page), (QStringList{u"riz"_s, u"sucre"_s, u"Rosé"_s})); // "r" in every name
        QTest::keyClicks(search, u"11"_s); // "r11": nothing
        QCOMPARE(labels(page), QStringList{});
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), u"Aucun produits!"_s);
        // "111" matches the barcodes 6111 and 8111, so their products are listed in box order.
        setText(search, u"111"_s); // barcodes too
        QCOMPARE(labels(page), (QStringList{u"riz"_s, u"Rosé"_s}));
        // Clearing the search restores every product and hides the empty label.
        search->clear();
        QCOMPARE(labels(page), (QStringList{u"riz"_s, u"sucre"_s, u"Rosé"_s}));
        QVERIFY(!empty->isVisible());
    }

    // With no products stored, the overview shows its empty label from the start.
    void noProducts()
    {
        Inventory *page = showInventory();
        auto *empty = page->findChild<QLabel *>(u"emptyLabel"_s);
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), u"Aucun produits!"_s);
    }

    // ---- The scanner ----

    void scan_data()
    {
        // Each row gives the stored barcodes, what the scanner returns, and which product's form
        // should open.
        QTest::addColumn<QStringList>("upceans"); // products P1, P2, ... in box order
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("opened"); // the pid counted, "" for none
        const int text = int(ScanResult::Kind::Text);
        // A 7-character scan opens nothing, even though a product has exactly that barcode.
        QTest::newRow("7 characters") << QStringList{u"1234567"_s} << text << u"1234567"_s << QString();
        QTest::newRow("8 characters") << QStringList{u"12345678"_s} << text << u"12345678"_s << u"P1"_s;
        // Matching is case sensitive, so "abcdefgh" does not find "ABCDEFGH".
        QTest::newRow("case counts") << QStringList{u"ABCDEFGH"_s} << text << u"abcdefgh"_s << QString();
        // Only an exact barcode match opens a form; a prefix of a longer barcode does not.
        QTest::newRow("part of a barcode") << QStringList{u"123456789"_s} << text << u"12345678"_s << QString();
        // When two products share the scanned barcode, the one later in box order, P3, is opened.
        QTest::newRow("two matches: the last") << QStringList{u"12345678"_s, u"999"_s, u"12345678"_s} << text
                                               << u"12345678"_s << u"P3"_s;
        QTest::newRow("nothing") << QStringList{u"12345678"_s} << int(ScanResult::Kind::Nothing) << QString()
                                 << QString();
        QTest::newRow("cancelled") << QStringList{u"12345678"_s} << int(ScanResult::Kind::Cancelled) << QString()
                                   << QString();
        // A failure result opens nothing, even when it carries a text that matches a barcode.
        QTest::newRow("failure") << QStringList{u"12345678"_s} << int(ScanResult::Kind::PlatformFailure)
                                 << u"12345678"_s << QString();
    }

    // Replaces the camera with a handler that counts its calls and checks the cancel text. It then
    // returns the row's result, or a failure if the options are wrong, so wrong options open
    // nothing.
    void scan()
    {
        QFETCH(QStringList, upceans);
        QFETCH(int, kind);
        QFETCH(QString, scanned);
        QFETCH(QString, opened);
        for (int i = 0; i < upceans.size(); ++i) {
            storeProduct(u"P%1"_s.arg(i + 1), upceans[i]);
        }
        int scans = 0;
        BarcodeScanner::setHandler([&](const ScanOptions &options) {
            ++scans;
            if (options.cancelText != u"Annuler"_s) {
                return ScanResult::of(ScanResult::Kind::OtherFailure, u"wrong options"_s);
            }
            return ScanResult{ScanResult::Kind(kind), scanned, u"no camera"_s};
        });
        Inventory *page = showInventory();
        auto *search = page->findChild<QLineEdit *>(u"searchLineEdit"_s);
        // A search is typed first so the test can check that a scan leaves both the filter and the
        // listed rows as they were.
        QTest::keyClicks(search, u"1"_s);
        const QStringList before = labels(page);
        click(page->findChild<QPushButton *>(u"scanButton"_s));
        // One press asks the scanner exactly once.
        QCOMPARE(scans, 1);
        if (opened.isEmpty()) {
            // When nothing should open, a short wait lets any late dialog appear before asserting
            // that none did.
            QTest::qWait(20);
            QCOMPARE(nav->dialogCount(), 0);
        } else {
            // The form may open on a later event, so the check retries.
            QTRY_COMPARE(nav->dialogCount(), 1);
            auto *form = qobject_cast<InventorPage *>(nav->topDialog());
            QVERIFY(form);
            QCOMPARE(form->product()->pid, opened);
        }
        // The scanned text goes nowhere on the overview.
        QCOMPARE(search->text(), u"1"_s);
        QCOMPARE(labels(page), before);
    }

    // The overview is popped while the scanner is still answering. The answer that arrives
    // afterwards must open no form, and it must leave only the first page on the navigator.
    void scanAnsweredAfterTheOverviewClosed()
    {
        storeProduct(u"P1"_s, u"12345678"_s);
        BarcodeScanner::setHandler([this](const ScanOptions &) {
            nav->pop(); // the overview goes while the camera is open
            return ScanResult::ofText(u"12345678"_s);
        });
        nav->push(new QWidget); // the page it was pushed from
        Inventory *page = showInventory();
        click(page->findChild<QPushButton *>(u"scanButton"_s));
        QTest::qWait(20);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->dialogCount(), 0);
    }

    // ---- What a count sends or queues ----

    void offlineQueuesUnderTheBoxKey()
    {
        // The product's stock is 12 and 10 is typed, so the queued difference is 10 - 12, which is
        // -2.
        storeProduct(u"P1"_s, u"6111"_s, u"12"_s);
        storeCount(u"P8"_s, u"1"_s, u"0"_s);
        storeCount(u"P9"_s, u"1"_s, u"0"_s); // the new count's box key is 2, not the usual 1
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        const QString id = form->upidText();
        setText(form->findChild<QLineEdit *>(u"qtrLineEdit"_s), u"10"_s);
        auto *compter = form->findChild<QPushButton *>(u"compterButton"_s);
        // The second press must neither store nor queue a second count.
        click(compter);
        click(compter);
        QTRY_COMPARE(nav->dialogCount(), 0);
        // Three records means the two earlier counts plus exactly one new one.
        QCOMPARE(Boxes::getInventors()->length(), 3);
        const auto count = Boxes::getInventors()->lastRecord<AllInventory>();
        // The new count's box key is 2 because two records already exist.
        QCOMPARE(count->boxKey(), 2);
        const auto entries = queued();
        QCOMPARE(entries.size(), 1);
        const AllUpdate &entry = *entries.front();
        QCOMPARE(entry.table, u"inventory"_s);
        QCOMPARE(entry.action, u"create"_s);
        // The queued entry points at the count by its box key, written as text.
        QCOMPARE(entry.keyp, u"2"_s);
        QCOMPARE(entry.upid, id);
        // Queued entries carry the shop token as auteur, not the user id.
        QCOMPARE(entry.auteur, SignedInShop::token());
        // The first data element holds the count's fields as they will be sent later.
        const Json map = JsonText::fromBox(entry.data->front());
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it) {
            keys.append(QString::fromStdString(it.key()));
        }
        // Both the set of keys and their order as iterated are fixed.
        QCOMPARE(keys, (QStringList{u"invid"_s, u"productId"_s, u"date"_s, u"qtr"_s, u"qtt"_s, u"qte"_s, u"ecr"_s,
                                    u"auteur"_s}));
        QCOMPARE(JsonText::stringAt(map, u"ecr"_s), u"-2"_s);
        QCOMPARE(JsonText::stringAt(map, u"auteur"_s), SignedInShop::token());
        // Nothing was sent, so no sent-record entry exists.
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    // With the service reachable, the count goes out at once. The request's change entry carries
    // the count's box key as an integer, here 1, because one earlier count exists.
    void onlineSendsTheBoxKey()
    {
        startService();
        // A stock of -4 with 10 counted gives a difference of 10 - (-4) = 6. The 2 damaged items
        // do not enter it.
        storeProduct(u"P1"_s, u"6111"_s, u"-4"_s);
        storeCount(u"P9"_s, u"1"_s, u"0"_s);
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        const QString id = form->upidText();
        setText(form->findChild<QLineEdit *>(u"qtrLineEdit"_s), u"10"_s);
        setText(form->findChild<QLineEdit *>(u"qteLineEdit"_s), u"2"_s);
        click(form->findChild<QPushButton *>(u"compterButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        const auto requests = service->requests(u"createInventory"_s);
        QCOMPARE(requests.size(), 1);
        const StandinRequest &r = requests.front();
        // The request is marked as a creation through its query string.
        QCOMPARE(r.queryValue(u"create"_s), u"yes"_s);
        // The form fields must arrive in exactly this order.
        QCOMPARE(r.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"invid"_s, u"productId"_s, u"date"_s, u"qtr"_s,
                                              u"qtt"_s, u"qte"_s, u"ecr"_s, u"device"_s, u"data"_s}));
        QCOMPARE(r.field(u"invid"_s), id);
        QCOMPARE(r.field(u"qtt"_s), u"-4"_s);
        QCOMPARE(r.field(u"qte"_s), u"2"_s);
        QCOMPARE(r.field(u"ecr"_s), u"6"_s);
        // The data field is a JSON array with a single change.
        const Json envelope = *JsonText::read(r.field(u"data"_s).toUtf8());
        QCOMPARE(envelope.size(), std::size_t(1));
        const Json &change = envelope.at(0);
        QVERIFY(change["key"].is_number_integer());
        QCOMPARE(change["key"].get<qint64>(), qint64(1)); // the count's box key
        QCOMPARE(JsonText::stringAt(change, u"table"_s), u"inventory"_s);
        QCOMPARE(JsonText::stringAt(change, u"upid"_s), id);
        QCOMPARE(JsonText::stringAt(change, u"auteur"_s), SignedInShop::token());
        // Sending leaves nothing queued and adds one sent record carrying the count's id.
        QCOMPARE(Boxes::getInventors()->lastRecord<AllInventory>()->boxKey(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getIndates()->length(), 1);
        QCOMPARE(Boxes::getIndates()->lastRecord<AllIndate>()->inid, id);
    }

    // A 500 answer makes the count queued instead. Its key is "0" because it is the first record
    // in the box, and no sent record is written.
    void failedSendIsQueued()
    {
        startService();
        StandinFault fault;
        fault.status = 500;
        fault.body = "{}";
        service->setFault(u"createInventory"_s, fault);
        storeProduct(u"P1"_s, u"6111"_s);
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        click(form->findChild<QPushButton *>(u"compterButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(service->requests(u"createInventory"_s).size(), 1);
        const auto entries = queued();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.front()->table, u"inventory"_s);
        QCOMPARE(entries.front()->keyp, u"0"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    // A 300 ms answer delay keeps the form busy. Presses made during that time, and the one after
    // the request arrived, must send nothing more and store nothing more.
    void pressesWhileSendingAreIgnored()
    {
        startService();
        StandinFault fault;
        fault.delayMs = 300;
        service->setFault(u"createInventory"_s, fault);
        storeProduct(u"P1"_s, u"6111"_s);
        InventorPage *form = openRow(showInventory(), 0);
        QVERIFY(form);
        auto *compter = form->findChild<QPushButton *>(u"compterButton"_s);
        click(compter);
        QVERIFY(form->busy());
        click(compter);
        QTRY_COMPARE(service->requests(u"createInventory"_s).size(), 1);
        click(compter);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(service->requests(u"createInventory"_s).size(), 1);
        QCOMPARE(Boxes::getInventors()->length(), 1);
    }
};

QTEST_MAIN(InventoryTest)
#include "tst_inventory.moc"
