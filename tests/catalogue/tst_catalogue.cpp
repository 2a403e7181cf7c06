// The catalogue: the product list and the menu, the product page, the add
// forms and the product editor, driven through the real widgets with the
// file chooser, the photo picker and the scanner answered by the test.
#include "common/barcodeview.h"
#include "common/clock.h"
#include "common/flie.h"
#include "models/allindate.h"
#include "models/allproduct.h"
#include "models/allstock.h"
#include "models/allupdate.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/picker/filechooser.h"
#include "platform/picker/photopicker.h"
#include "platform/picker/picturefolder.h"
#include "platform/prefs/preferences.h"
#include "platform/scanner/barcodedecoder.h"
#include "platform/scanner/barcodescanner.h"
#include "product/addcarte.h"
#include "product/addeur.h"
#include "product/addproduct.h"
#include "product/carte.h"
#include "product/editproduct.h"
#include "product/product.h"
#include "product/productlistmodel.h"
#include "product/stock.h"
#include "refusingfilesystem.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "store/box.h"
#include "sync/outbox.h"
#include "sync/sessionwork.h"
#include "testrecords.h"
#include "widgettest.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 2024-06-10 09:00 in Dakar (UTC all year).
const qint64 kNine = QDateTime(QDate(2024, 6, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();

// Builds a product from a blank record, fills every field the list, the page and the editor read,
// and writes it into the products box through storeRecord. It returns the stored pointer, so tests
// can check later edits against that same object. The pid joins nom and upcean: "riz" with "6111"
// gives "P-riz6111", which generatedBarcodeInTheEditor expects to survive a barcode change. The
// defaults are price "1000", quantity "10", kind "Produit" and an empty typec.
std::shared_ptr<AllProduct> storeProduct(const QString &nom, const QString &upcean, const QString &prix = u"1000"_s,
                                         const QString &quant = u"10"_s, const QString &tpd = u"Produit"_s,
                                         const QString &typec = QString(u""_s))
{
    auto p = blankRecord<AllProduct>();
    p->pid = u"P-"_s + nom + upcean;
    p->nom = nom;
    p->upcean = upcean;
    p->prix = prix;
    p->image = u"default.png"_s;
    // The shop id and the author come from the signed-in shop, so the record belongs to the shop
    // the test runs as; later checks compare auteur with SignedInShop::uid().
    p->shopid = SignedInShop::shopid();
    p->quant = quant;
    p->tpd = tpd;
    p->typec = typec;
    p->auteur = SignedInShop::uid();
    return storeRecord(Boxes::getProducts(), p);
}

// Writes one stock receipt for the given product key. Both sid and date take the date string, so
// receipts in one test are told apart by their dates. The purchase price is fixed at "1500", which
// the product page shows as "1.500f".
void storeReceipt(const QString &productkey, const QString &date, const QString &quant, const QString &provider)
{
    auto s = blankRecord<AllStock>();
    s->sid = date;
    s->productkey = productkey;
    s->achat = u"1500"_s;
    s->quant = quant;
    s->provider = provider;
    s->date = date;
    s->auteur = SignedInShop::uid();
    storeRecord(Boxes::getStocks(), s);
}

// Reads the display text of column 0 for each row in row order, so comparing with a QStringList
// checks both which products show and their order; a model with no rows gives an empty list.
QStringList labels(const QAbstractItemModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        out.append(model->index(row, 0).data().toString());
    }
    return out;
}

// Parses only the first entry of the update's data list into Json; the queue tests expect that
// entry to be the product's map.
Json queuedMap(const AllUpdate &update)
{
    return JsonText::fromBox(update.data->front());
}

// Creates a file of exactly size bytes, all 'x', inside the temporary directory and returns its
// path. Tests compare the stored image with the base64 of the same bytes: 15000 bytes encode to
// 20000 characters, since base64 turns every 3 bytes into 4.
QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'x'));
    return path;
}

// A null widget makes QVERIFY record the failure and return from this helper before the click, so
// the test is marked failed instead of clicking nothing.
void click(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// Each slot runs on a fresh shop, navigator and fixed clock made by init, and cleanup takes them
// down again, so records, preferences and picker answers never pass from one test to the next.
class CatalogueTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RefusingFileSystem> files; // outlives the shop's store
    // Gives the preferences, the record store and the connectivity switch that the tests drive; it
    // is recreated for each test.
    std::unique_ptr<SignedInShop> shop;
    // The window that holds the page stack and the dialog stack; tests count open forms and sheets
    // through its dialogCount.
    std::unique_ptr<Navigator> nav;
    // Null unless startService ran; offline tests never create it.
    std::unique_ptr<StandinService> service;

    void startService()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        QCOMPARE(serveSignedInShop(*service), SignedInShop::shopid());
    }

    // Replaces the whole navigation stack with a new page of type T, so it is the only page.
    // Processing events lets the page lay itself out and fill its list before the test reads any
    // widget.
    template <typename T> T *showPage()
    {
        auto *page = new T;
        nav->replaceAll(page);
        QCoreApplication::processEvents();
        return page;
    }

    // Stock and Carte both name their list productsListView, so one lookup serves both pages.
    static QListView *listOf(QWidget *screen) { return screen->findChild<QListView *>(u"productsListView"_s); }

    // Clicks the centre of the row's rectangle inside the viewport, where the view takes mouse
    // input. The row must exist in the model and be on screen for the click to land on it.
    static void clickRow(QWidget *screen, int row)
    {
        QListView *view = listOf(screen);
        QVERIFY(view);
        const QModelIndex index = view->model()->index(row, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // Casts the topmost dialog to T. It gives null when no dialog is open or the top one has
    // another type, which tests turn into a failure with QVERIFY.
    template <typename T> T *top() { return qobject_cast<T *>(nav->topDialog()); }

    // Opens the add form through the Stock page's add button, as a user would. The result is null
    // if the top dialog is not a MyBottomSheet.
    MyBottomSheet *openAddProduct()
    {
        Stock *stock = showPage<Stock>();
        QTest::mouseClick(stock->findChild<QPushButton *>(u"addButton"_s), Qt::LeftButton);
        return top<MyBottomSheet>();
    }

    // keyClicks appends to whatever a field already holds. An empty upcean skips the barcode
    // field, which menu forms and the service kind hide or lack.
    static void fillProduct(QWidget *form, const QString &upcean, const QString &nom, const QString &prix)
    {
        if (!upcean.isEmpty()) {
            QTest::keyClicks(form->findChild<QLineEdit *>(u"upceanLineEdit"_s), upcean);
        }
        QTest::keyClicks(form->findChild<QLineEdit *>(u"nomLineEdit"_s), nom);
        QTest::keyClicks(form->findChild<QLineEdit *>(u"prixLineEdit"_s), prix);
    }

    // Shows the editor as a dialog over the current page, so dialogCount becomes 1 while the
    // editor is open.
    EditProduit *openEditor(const std::shared_ptr<AllProduct> &product)
    {
        auto *editor = new EditProduit(product);
        nav->showDialog(editor);
        return editor;
    }

private slots:
    // Set once, before any test creates a shop or a service.
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    // The clock is fixed before the shop is made, so every time the shop or the forms read is
    // kQuoteNine-based and the stored dates are the same on each run.
    void init()
    {
        Clock::setFixed(kNine);
        shop = std::make_unique<SignedInShop>();
        // Offline unless a test starts the service: nothing leaves the machine.
        shop->connectivity().setReachable(false);
        nav = std::make_unique<Navigator>();
        // The 1224 by 800 size is one of the cases listFitsItsPage checks; that test resizes for
        // its other case.
        nav->resize(1224, 800);
        nav->show();
    }

    // The order matters. The navigator goes first and deferred deletes are flushed, so pages and
    // dialogs are destroyed while the shop they read still exists. Then the service, the shop, and
    // only after the shop the file system its store may use. The clock and the three handlers are
    // reset last, so an answer set by one test cannot reach the next.
    void cleanup()
    {
        nav.reset();
        // Runs pending deleteLater calls now instead of after the shop is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        // Clears the variable so it does not carry into the next test.
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        files.reset();
        Clock::reset();
        FileChooser::resetHandler();
        PhotoPicker::resetHandler();
        BarcodeScanner::resetHandler();
    }

    // ---- Lists ----

    void search_data()
    {
        // Each row gives the typed text and the labels expected in store order. Matching ignores
        // case, yet an accented letter matches only itself, and barcodes are searched as well as
        // names. A product with no name is labelled by its barcode, as "ABC9" shows.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("capitals find small letters") << u"RIZ"_s << QStringList{u"riz parfumé"_s};
        QTest::newRow("e does not match é") << u"cafe"_s << QStringList{};
        QTest::newRow("accent matches") << u"CAFÉ"_s << QStringList{u"Café"_s};
        QTest::newRow("unnamed found by barcode") << u"abc"_s << QStringList{u"ABC9"_s};
        QTest::newRow("barcode before name") << u"12"_s << QStringList{u"huile"_s};
        // " 620" finds Café only because its barcode "3017 620" holds the blank. " riz" finds
        // nothing, because no name or barcode has a blank before "riz".
        QTest::newRow("leading blank in a barcode") << u" 620"_s << QStringList{u"Café"_s};
        QTest::newRow("leading blank, no match") << u" riz"_s << QStringList{};
        // An empty search shows all four products in the order they were stored.
        QTest::newRow("empty keeps all") << QString()
                                         << QStringList{u"riz parfumé"_s, u"Café"_s, u"ABC9"_s, u"huile"_s};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        storeProduct(u"riz parfumé"_s, u"6111"_s);
        storeProduct(u"Café"_s, u"3017 620"_s);
        storeProduct(u""_s, u"ABC9"_s);
        storeProduct(u"huile"_s, u"12"_s);
        Stock *stock = showPage<Stock>();
        // Checks the model's structure and signals on each change while the rows are filtered, and
        // reports any breach as a QtTest failure.
        QAbstractItemModelTester tester(listOf(stock)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *search = stock->findChild<QLineEdit *>(u"searchLineEdit"_s);
        QTest::keyClicks(search, u"zz"_s); // a text first: the search starts again from the box
        search->clear();
        QTest::keyClicks(search, text);
        QCOMPARE(labels(listOf(stock)->model()), expected);
        auto *empty = stock->findChild<QLabel *>(u"emptyLabel"_s);
        // The empty label shows exactly when no row matches. Its text is checked even while it is
        // hidden.
        QCOMPARE(empty->isVisible(), expected.isEmpty());
        QCOMPARE(empty->text(), u"Aucun produits!"_s);
    }

    void emptyMenu()
    {
        // No product is stored, so the menu page starts with its empty label and the menu wording.
        Carte *carte = showPage<Carte>();
        auto *empty = carte->findChild<QLabel *>(u"emptyLabel"_s);
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), u"Aucun menu!"_s);
    }

    void quantityShown_data()
    {
        // A negative quantity is shown without its sign for a Service, so "-3" shows as "3", but
        // it keeps the sign for a Produit. A quantity that is not a number is shown as typed.
        QTest::addColumn<QString>("tpd");
        QTest::addColumn<QString>("quant");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service below zero") << u"Service"_s << u"-3"_s << u"3"_s;
        QTest::newRow("product below zero") << u"Produit"_s << u"-3"_s << u"-3"_s;
        QTest::newRow("service not a number") << u"Service"_s << u"n/a"_s << u"n/a"_s;
    }

    void quantityShown()
    {
        QFETCH(QString, tpd);
        QFETCH(QString, quant);
        QFETCH(QString, shown);
        // The price is stored with a grouping blank so the price role shows that it regroups it
        // with a dot and adds "f".
        storeProduct(u"x"_s, u"1"_s, u"1 500"_s, quant, tpd);
        Stock *stock = showPage<Stock>();
        const QModelIndex row = listOf(stock)->model()->index(0, 0);
        QCOMPARE(row.data(ProductListModel::QuantityRole).toString(), shown);
        // The kind role gives "S" for a Service and "P" for anything else.
        QCOMPARE(row.data(ProductListModel::KindRole).toString(), tpd == u"Service" ? u"S"_s : u"P"_s);
        QCOMPARE(row.data(ProductListModel::PriceRole).toString(), u"1.500f"_s); // blanks left out
    }

    void accentColour_data()
    {
        // The add button's colour depends on the typebise preference and on the page: Stock with
        // "4" and with "1" give different colours, and Carte with "4" takes the colour Stock uses
        // for "1".
        QTest::addColumn<QString>("typebise");
        QTest::addColumn<bool>("carte");
        QTest::addColumn<QString>("colour");
        QTest::newRow("stock, type 4") << u"4"_s << false << u"#039708"_s;
        QTest::newRow("stock, type 1") << u"1"_s << false << u"#003fa2"_s;
        QTest::newRow("carte, type 4") << u"4"_s << true << u"#003fa2"_s;
    }

    void accentColour()
    {
        QFETCH(QString, typebise);
        QFETCH(bool, carte);
        QFETCH(QString, colour);
        shop->prefs().setString(u"typebise"_s, typebise);
        // The cast gives both branches of the conditional one pointer type.
        QWidget *screen = carte ? static_cast<QWidget *>(showPage<Carte>()) : showPage<Stock>();
        QVERIFY(screen->findChild<QPushButton *>(u"addButton"_s)->styleSheet().contains(colour));
    }

    void listFitsItsPage_data()
    {
        // Two window sizes for Stock and one for Carte check that the list fits at each width.
        QTest::addColumn<bool>("carte");
        QTest::addColumn<QSize>("window");
        QTest::newRow("Stock 1224") << false << QSize(1224, 800);
        QTest::newRow("Stock 1600") << false << QSize(1600, 1000);
        QTest::newRow("Carte 1224") << true << QSize(1224, 800);
    }

    // Enough rows to scroll: the rows keep to the width the vertical scroll
    // bar leaves, so no horizontal one shows and the price boxes stay clear.
    void listFitsItsPage()
    {
        QFETCH(bool, carte);
        QFETCH(QSize, window);
        // Thirty products overflow the list so the vertical bar shows. The wide "125 000" price
        // gives each row a long price box.
        for (int i = 0; i < 30; ++i) {
            storeProduct(u"Produit %1"_s.arg(i), QString::number(6000 + i), u"125 000"_s);
        }
        nav->resize(window);
        QWidget *screen = carte ? static_cast<QWidget *>(showPage<Carte>()) : showPage<Stock>();
        QListView *list = listOf(screen);
        // QTRY waits, because the scroll bar appears only after layout.
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        // The viewport gives up exactly the width of the vertical bar, so the rows lay out inside
        // what remains.
        QTRY_COMPARE(list->viewport()->width(), list->width() - list->verticalScrollBar()->width());
        // The list ends inside its page, so nothing is cut off at the right edge.
        QVERIFY(list->geometry().right() < screen->width());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        // Each of the first three rows starts at x 0 and ends inside the viewport. On failure the
        // message prints the row's right edge.
        for (int row = 0; row < 3; ++row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            QCOMPARE(rect.left(), 0);
            QVERIFY2(rect.right() < list->viewport()->width(), qPrintable(QString::number(rect.right())));
        }
    }

    // A Stock page placed in a plain parent widget hides its back arrow. A Carte pushed through
    // the navigator shows it once the push settles, which is why QTRY is used.
    void backArrowOnlyWhenPushed()
    {
        // The shell on the stack owns asPage and deletes it when the test ends.
        QWidget shell;
        auto *asPage = new Stock(&shell);
        shell.show();
        QCoreApplication::processEvents();
        QVERIFY(!asPage->findChild<QToolButton *>(u"backButton"_s)->isVisible());

        auto *pushed = new Carte;
        nav->push(pushed);
        QCoreApplication::processEvents();
        QTRY_VERIFY(pushed->findChild<QToolButton *>(u"backButton"_s)->isVisible());
    }

    void closingTheAddFormShowsEveryRecordAndKeepsTheText_data()
    {
        // Both ways of closing the form, by adding and by a tap outside, are checked.
        QTest::addColumn<bool>("add");
        QTest::newRow("product added") << true;
        QTest::newRow("closed by a tap outside") << false;
    }

    // With the search set to "riz", closing the add form either way brings back every record in
    // store order, new ones last, while the search field keeps "riz".
    void closingTheAddFormShowsEveryRecordAndKeepsTheText()
    {
        QFETCH(bool, add);
        storeProduct(u"riz"_s, u"6111"_s);
        storeProduct(u"mil"_s, u"6112"_s);
        Stock *stock = showPage<Stock>();
        auto *search = stock->findChild<QLineEdit *>(u"searchLineEdit"_s);
        QTest::keyClicks(search, u"riz"_s);
        QCOMPARE(labels(listOf(stock)->model()), QStringList{u"riz"_s});
        click(stock->findChild<QPushButton *>(u"addButton"_s));
        auto *form = top<MyBottomSheet>();
        QVERIFY(form);
        if (add) {
            fillProduct(form, u"777"_s, u"sucre"_s, u"500"_s);
            click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        } else {
            // closeDialog stands in for a tap outside the sheet, so no product is written.
            nav->closeDialog(form);
        }
        QTRY_COMPARE(nav->dialogCount(), 0);
        QStringList all{u"riz"_s, u"mil"_s};
        if (add) {
            all.append(u"sucre"_s);
        }
        // QTRY waits for the list to refill after the form closes.
        QTRY_COMPARE(labels(listOf(stock)->model()), all);
        QCOMPARE(search->text(), u"riz"_s);
    }

    // With the list filtered to "mil", row 0 is mil. Its price edited through the page and editor
    // shows on the page and in the still-filtered list.
    void anEditShowsInTheFilteredRows()
    {
        storeProduct(u"riz"_s, u"6111"_s, u"1000"_s);
        storeProduct(u"mil"_s, u"6112"_s, u"900"_s);
        Stock *stock = showPage<Stock>();
        QTest::keyClicks(stock->findChild<QLineEdit *>(u"searchLineEdit"_s), u"mil"_s);
        clickRow(stock, 0);
        auto *page = top<Product>();
        QVERIFY(page);
        click(page->findChild<QPushButton *>(u"modifierButton"_s));
        auto *editor = top<EditProduit>();
        QVERIFY(editor);
        auto *prix = editor->findChild<QLineEdit *>(u"prixLineEdit"_s);
        // The field is cleared first; keyClicks appends, so the stored "900" would otherwise
        // become "9001250".
        prix->clear();
        QTest::keyClicks(prix, u"1250"_s);
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        // After the update the editor closes and the same Product page is on top again.
        QTRY_COMPARE(top<Product>(), page);
        QCOMPARE(page->findChild<QLabel *>(u"prixLabel"_s)->text(), u"1.250f"_s);
        click(page->findChild<QToolButton *>(u"backButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        const QAbstractItemModel *model = listOf(stock)->model();
        QCOMPARE(labels(model), QStringList{u"mil"_s});
        // The filtered row now reads the edited price, so the list took the change without losing
        // its filter.
        QCOMPARE(model->index(0, 0).data(ProductListModel::PriceRole).toString(), u"1.250f"_s);
    }

    void carteTapPushesTheProductPage()
    {
        // Stored as a Service with typec "Plats" and no barcode, so the menu page lists it as row
        // 0.
        storeProduct(u"thiéboudienne"_s, u""_s, u"2500"_s, u"0"_s, u"Service"_s, u"Plats"_s);
        Carte *carte = showPage<Carte>();
        clickRow(carte, 0);
        // On the menu a tap pushes the product page as a page, not a dialog, so dialogCount stays
        // 0.
        QTRY_VERIFY(qobject_cast<Product *>(nav->currentPage()));
        QCOMPARE(nav->dialogCount(), 0);
    }

    // ---- Product page ----

    void historyOfThisProductOnlyOldestFirst()
    {
        // Three receipts are stored, two for riz. The table must list only riz's two, oldest
        // first, with the quantity as stored, the purchase price formatted, and the supplier uid
        // replaced by that user's nom.
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        auto mil = storeProduct(u"mil"_s, u"6112"_s);
        auto supplier = blankRecord<AllUser>();
        supplier->uid = u"F1"_s;
        supplier->nom = u"Diallo"_s;
        // The role value is stored as written; only the uid and nom are used by the checks.
        supplier->role = u"2"_s;
        storeRecord(Boxes::getUsers(), supplier);
        storeReceipt(riz->pid, u"2024-06-01 10:00:00.000"_s, u"1 000"_s, u"F1"_s);
        storeReceipt(mil->pid, u"2024-06-02 10:00:00.000"_s, u"5"_s, u"F1"_s);
        // This receipt's provider matches no user, and it must still appear as the second row.
        storeReceipt(riz->pid, u"2024-06-03 10:00:00.000"_s, u"7"_s, u"nobody"_s);

        // The page is built without the navigator. The table is checked before any show, so it is
        // filled at construction.
        Product page(riz);
        auto *table = page.findChild<QTableWidget *>(u"historyTableWidget"_s);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), u"2024-06-01 10:00:00.000"_s);
        QCOMPARE(table->item(0, 1)->text(), u"1 000"_s);
        QCOMPARE(table->item(0, 2)->text(), u"1.500f"_s);
        QCOMPARE(table->item(0, 3)->text(), u"Diallo"_s);
        QCOMPARE(table->item(1, 0)->text(), u"2024-06-03 10:00:00.000"_s);

        // A product with no receipts shows the no-stock label once the page is shown; isVisible
        // needs a shown window.
        auto other = storeProduct(u"sel"_s, u"6113"_s);
        Product empty(other);
        empty.show();
        QVERIFY(empty.findChild<QLabel *>(u"noStockLabel"_s)->isVisible());
    }

    void addStockOnlyForTheOwner_data()
    {
        // Role "4" is named owner and shows the add-stock button. Role "3" and a missing role hide
        // it, while modify and print stay visible in all three.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << u"4"_s << true;
        QTest::newRow("seller") << u"3"_s << false;
        QTest::newRow("none") << QString() << false;
    }

    void addStockOnlyForTheOwner()
    {
        QFETCH(QString, role);
        QFETCH(bool, shown);
        // A null row value removes the key, so the missing-role case is tested instead of an empty
        // string.
        if (role.isNull()) {
            shop->prefs().remove(u"role"_s);
        } else {
            shop->prefs().setString(u"role"_s, role);
        }
        Product page(storeProduct(u"riz"_s, u"6111"_s));
        page.show();
        QCOMPARE(page.findChild<QPushButton *>(u"ajouterStockButton"_s)->isVisible(), shown);
        QVERIFY(page.findChild<QPushButton *>(u"modifierButton"_s)->isVisible());
        QVERIFY(page.findChild<QPushButton *>(u"imprimerButton"_s)->isVisible());
    }

    void pageShowsTheRecordAndOpensLabelsAndStock()
    {
        // Role "4" makes the add-stock button visible for the click later in this test.
        shop->prefs().setString(u"role"_s, u"4"_s);
        auto riz = storeProduct(u"riz"_s, u"6111"_s, u"25000"_s);
        auto *page = new Product(riz);
        nav->push(page);
        // The title shows the name in capitals, the price is grouped as "25.000f", and the barcode
        // view shows upcean at 120 by 30.
        QCOMPARE(page->findChild<QLabel *>(u"titleLabel"_s)->text(), u"RIZ"_s);
        QCOMPARE(page->findChild<QLabel *>(u"prixLabel"_s)->text(), u"25.000f"_s);
        auto *code = page->findChild<BarcodeView *>();
        QCOMPARE(code->text(), u"6111"_s);
        QCOMPARE(code->size(), QSize(120, 30));

        // Print opens a CreatFile dialog holding the same record pointer as the page.
        click(page->findChild<QPushButton *>(u"imprimerButton"_s));
        auto *labels = top<CreatFile>();
        QVERIFY(labels);
        QCOMPARE(labels->product(), riz);
        nav->closeDialog(labels);

        click(page->findChild<QPushButton *>(u"ajouterStockButton"_s));
        auto *form = top<Addeur>();
        QVERIFY(form);
        QCOMPARE(form->product(), riz);
        // A receipt is stored while the add-stock form is open. Closing the form refreshes the
        // history, which grows from 0 rows to 1.
        storeReceipt(riz->pid, u"2024-06-10 09:00:00.000"_s, u"3"_s, u"F1"_s);
        nav->closeDialog(form);
        QTRY_COMPARE(page->findChild<QTableWidget *>(u"historyTableWidget"_s)->rowCount(), 1);
    }

    // Closing the editor without updating leaves the page and the record as they were. Updating
    // writes "riz long", shown as "RIZ LONG", and the page keeps the same record pointer.
    void editedRecordIsAdopted()
    {
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        auto *page = new Product(riz);
        nav->push(page);
        click(page->findChild<QPushButton *>(u"modifierButton"_s));
        auto *editor = top<EditProduit>();
        QVERIFY(editor);
        // A tap outside: nothing changes.
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"nomLineEdit"_s), u" long"_s);
        nav->closeDialog(editor);
        QCOMPARE(page->findChild<QLabel *>(u"titleLabel"_s)->text(), u"RIZ"_s);
        // Typing alone leaves the record's nom unchanged; only the update button writes it.
        QCOMPARE(riz->nom, u"riz"_s);

        click(page->findChild<QPushButton *>(u"modifierButton"_s));
        editor = top<EditProduit>();
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"nomLineEdit"_s), u" long"_s);
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        QTRY_COMPARE(page->findChild<QLabel *>(u"titleLabel"_s)->text(), u"RIZ LONG"_s);
        // The page still shows the original shared record, so the edit was written into that
        // object.
        QCOMPARE(page->shownProduct(), riz);
    }

    // ---- Adding a product ----

    void pictureBound_data()
    {
        // The add form keeps a picture of up to 15000 bytes. One byte more falls back to
        // "default.png".
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("stored");
        QTest::newRow("15000 bytes") << qint64(15000) << true;
        QTest::newRow("15001 bytes") << qint64(15001) << false;
    }

    void pictureBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, stored);
        QTemporaryDir dir;
        const QString path = writeFile(dir, u"p.png"_s, size);
        // The file chooser is answered by the test with the written file, so no native dialog
        // opens.
        FileChooser::setHandler([path]() -> std::optional<QString> { return path; });
        MyBottomSheet *form = openAddProduct();
        click(form->findChild<QPushButton *>(u"cameraButton"_s));
        // Zero wait plus processEvents lets the pick's follow-up run before the fields are typed.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        fillProduct(form, u"1"_s, u"riz"_s, u"100"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(Boxes::getProducts()->length(), 1);
        const auto product = Boxes::getProducts()->lastRecord<AllProduct>();
        // A kept picture is stored as the base64 text of the file's bytes; 15000 bytes give 20000
        // characters.
        QCOMPARE(product->image, stored ? QString::fromLatin1(QByteArray(size, 'x').toBase64()) : u"default.png"_s);
    }

    // A barcode is typed, then the kind switches to Service. The barcode field hides, and the
    // stored upcean is "1" whatever was typed, with an empty typec.
    void serviceStoresUpceanOne()
    {
        MyBottomSheet *form = openAddProduct();
        QTest::keyClicks(form->findChild<QLineEdit *>(u"upceanLineEdit"_s), u"999"_s);
        auto *tpd = form->findChild<QComboBox *>(u"tpdComboBox"_s);
        tpd->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // test emits it to run the form's handler.
        emit tpd->activated(1);
        QVERIFY(!form->findChild<QLineEdit *>(u"upceanLineEdit"_s)->isVisible());
        // The barcode is skipped here because the field is hidden for a Service.
        fillProduct(form, QString(), u"coupe"_s, u"2000"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(Boxes::getProducts()->length(), 1);
        const auto product = Boxes::getProducts()->lastRecord<AllProduct>();
        QCOMPARE(product->upcean, u"1"_s);
        QCOMPARE(product->tpd, u"Service"_s);
        QCOMPARE(product->typec, u""_s);
        QCOMPARE(product->auteur, SignedInShop::uid());
    }

    void emptyFieldsShowTheirMessages()
    {
        // Pressing add with every field empty must show all three messages, leave the form not
        // busy, and store nothing.
        MyBottomSheet *form = openAddProduct();
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QCOMPARE(form->findChild<QLabel *>(u"upceanMessageLabel"_s)->text(), u"Veillez saisir le code du produit"_s);
        QCOMPARE(form->findChild<QLabel *>(u"nomMessageLabel"_s)->text(), u"Veillez saisir le nom du produit"_s);
        QCOMPARE(form->findChild<QLabel *>(u"prixMessageLabel"_s)->text(), u"Veillez saisir un montant"_s);
        QVERIFY(!form->busy());
        QCOMPARE(Boxes::getProducts()->length(), 0);
    }

    void groupedPriceIsStoredAndSent()
    {
        startService();
        shop->connectivity().setReachable(true);
        MyBottomSheet *form = openAddProduct();
        // Read before the press; both the sent pid and the envelope's upid must equal it.
        const QString pid = form->upidText();
        fillProduct(form, u"6111"_s, u"riz"_s, u"a25b000"_s);
        QCOMPARE(form->findChild<QLineEdit *>(u"prixLineEdit"_s)->text(), u"25 000"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(service->requests(u"products"_s).size(), 1);
        QTRY_COMPARE(nav->dialogCount(), 0);
        const auto request = service->requests(u"products"_s).front();
        QVERIFY(request.hasQuery(u"create"_s));
        // The create request's fields must come in exactly this order.
        QCOMPARE(request.fieldNames(),
                 (QStringList{u"pid"_s, u"upcean"_s, u"nom"_s, u"prix"_s, u"quant"_s, u"image"_s, u"token"_s, u"tpd"_s,
                              u"typec"_s, u"shopid"_s, u"device"_s, u"data"_s}));
        QCOMPARE(request.field(u"prix"_s), u"25 000"_s);
        QCOMPARE(request.field(u"pid"_s), pid);
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->prix, u"25 000"_s);
        // The data field holds a JSON array; its first change carries the token as author, the
        // form's id as upid, and the product map in its own data array.
        const Json envelope = *JsonText::read(request.field(u"data"_s).toUtf8());
        const Json &change = envelope.at(0);
        QCOMPARE(JsonText::stringAt(change, u"auteur"_s), SignedInShop::token());
        QCOMPARE(JsonText::stringAt(change, u"upid"_s), pid);
        QCOMPARE(JsonText::stringAt(change.at("data").at(0), u"prix"_s), u"25 000"_s);
        // QTRY waits, because the indate is written once the service has answered.
        QTRY_COMPARE(Boxes::getIndates()->length(), 1);
        QCOMPARE(Boxes::getIndates()->lastRecord<AllIndate>()->inid, pid);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void offlineQueuesTheMapInOrder()
    {
        // One product is stored first so the new record's box key is not the box's first, making
        // the keyp check meaningful.
        storeProduct(u"déjà"_s, u"1"_s);
        MyBottomSheet *form = openAddProduct();
        fillProduct(form, u"6111"_s, u"riz"_s, u"500"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        // Offline, the create is queued as one update instead of being sent.
        QTRY_COMPARE(Boxes::getUpdates()->length(), 1);
        const auto update = queued().front();
        const auto stored = Boxes::getProducts()->lastRecord<AllProduct>();
        // keyp is the stored record's box key as text, while the author is the shop token, not the
        // uid.
        QCOMPARE(update->keyp, QString::number(stored->boxKey()));
        QCOMPARE(update->table, u"product"_s);
        QCOMPARE(update->action, u"create"_s);
        QCOMPARE(update->auteur, SignedInShop::token());
        const Json map = queuedMap(*update);
        // The queued create map must have exactly these keys in this order.
        QCOMPARE(keysOf(map),
                 (QStringList{u"pid"_s, u"ukey"_s, u"upcean"_s, u"nom"_s, u"prix"_s, u"quant"_s, u"tpd"_s, u"typec"_s,
                              u"image"_s}));
        // In a create map ukey is an integer; the queued update in offlineUpdateIsQueuedOnce reads
        // it as text.
        QVERIFY(map.at("ukey").is_number_integer());
        QCOMPARE(qint64(map.at("ukey").get<qint64>()), stored->boxKey());
        QTRY_COMPARE(nav->dialogCount(), 0);
    }

    void generatedBarcodePictureDecodesToTheId()
    {
        // The barcode button opens a second sheet. Its create button makes a 13-character id, puts
        // it in the barcode field, and saves a PNG named after it in the picture folder that
        // decodes back to the id.
        MyBottomSheet *form = openAddProduct();
        click(form->findChild<QPushButton *>(u"barcodeButton"_s));
        // The add form and the barcode sheet are both open.
        QCOMPARE(nav->dialogCount(), 2);
        QWidget *dialog = nav->topDialog();
        click(dialog->findChild<QPushButton *>(u"creerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 1);
        const QString id = form->upidText();
        QCOMPARE(id.size(), 13);
        QCOMPARE(form->findChild<QLineEdit *>(u"upceanLineEdit"_s)->text(), id);
        const QString file = PictureFolder::path() + u"/"_s + id + u".png"_s;
        QVERIFY(QFile::exists(file));
        QCOMPARE(BarcodeDecoder::decode(QImage(file)), id);

        // Edited after, the field is stored as edited; the picture keeps the id.
        QTest::keyClicks(form->findChild<QLineEdit *>(u"upceanLineEdit"_s), u"9"_s);
        fillProduct(form, QString(), u"riz"_s, u"100"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(Boxes::getProducts()->length(), 1);
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->upcean, id + u"9"_s);
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->pid, id);
    }

    void doublePressAddsOneProduct()
    {
        // Two quick presses must write one product and queue one update, which is offline here, so
        // the second press adds nothing.
        MyBottomSheet *form = openAddProduct();
        fillProduct(form, u"6111"_s, u"riz"_s, u"100"_s);
        auto *ajouter = form->findChild<QPushButton *>(u"ajouterButton"_s);
        click(ajouter);
        click(ajouter);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(Boxes::getProducts()->length(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
    }

    // ---- Adding a menu item ----

    MyBottomSheetCard *openAddMenuItem()
    {
        Carte *carte = showPage<Carte>();
        QTest::mouseClick(carte->findChild<QPushButton *>(u"addButton"_s), Qt::LeftButton);
        return top<MyBottomSheetCard>();
    }

    // A menu item defaults to typec "Entrées" and is stored as a Service with an empty upcean,
    // quantity "0" and the default image. It is sent with the same field order as a product, and
    // an indate follows.
    void menuItemIsAServiceWithoutBarcode()
    {
        startService();
        shop->connectivity().setReachable(true);
        MyBottomSheetCard *form = openAddMenuItem();
        QVERIFY(form);
        QCOMPARE(form->findChild<QComboBox *>(u"typecComboBox"_s)->currentText(), u"Entrées"_s);
        fillProduct(form, QString(), u"salade"_s, u"1500"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(service->requests(u"products"_s).size(), 1);
        QTRY_COMPARE(nav->dialogCount(), 0);
        const auto product = Boxes::getProducts()->lastRecord<AllProduct>();
        QCOMPARE(product->tpd, u"Service"_s);
        QCOMPARE(product->upcean, u""_s);
        QCOMPARE(product->typec, u"Entrées"_s);
        QCOMPARE(product->quant, u"0"_s);
        QCOMPARE(product->image, u"default.png"_s);
        const auto request = service->requests(u"products"_s).front();
        QCOMPARE(request.fieldNames(),
                 (QStringList{u"pid"_s, u"upcean"_s, u"nom"_s, u"prix"_s, u"quant"_s, u"image"_s, u"token"_s, u"tpd"_s,
                              u"typec"_s, u"shopid"_s, u"device"_s, u"data"_s}));
        QCOMPARE(request.field(u"typec"_s), u"Entrées"_s);
        // QTRY waits for the indate written after the service's answer.
        QTRY_COMPARE(Boxes::getIndates()->length(), 1);
    }

    void lettersCannotBeTypedInThePrice()
    {
        // The price field refuses letters as they are typed, so "15OO" with capital O's leaves
        // only "15".
        MyBottomSheetCard *form = openAddMenuItem();
        auto *prix = form->findChild<QLineEdit *>(u"prixLineEdit"_s);
        QTest::keyClicks(prix, u"15OO"_s);
        QCOMPARE(prix->text(), u"15"_s);
    }

    void cancelledPickAfterAPhotoStoresDefault()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, u"plat.jpg"_s, 200000); // no bound on a menu photo
        // The handler returns this optional by reference, so the test can change the answer
        // between two picks.
        std::optional<QString> answer = path;
        PhotoPicker::setHandler([&answer](PhotoSource) { return answer; });
        MyBottomSheetCard *form = openAddMenuItem();
        click(form->findChild<QPushButton *>(u"cameraButton"_s));
        // The camera button opens a source sheet as a second dialog; choosing a source closes it
        // again.
        QCOMPARE(nav->dialogCount(), 2);
        click(nav->topDialog()->findChild<QToolButton *>(u"cameraSourceButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 1);

        // With the answer reset the next pick is cancelled, and the earlier photo must not be
        // stored: the product keeps "default.png".
        answer.reset();
        click(form->findChild<QPushButton *>(u"cameraButton"_s));
        click(nav->topDialog()->findChild<QToolButton *>(u"galeryButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 1);
        fillProduct(form, QString(), u"the"_s, u"300"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(Boxes::getProducts()->length(), 1);
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->image, u"default.png"_s);
    }

    // A 200000-byte photo is stored in full on a menu item: its base64 is 4 times 200000 divided
    // by 3, rounded up, which gives 266668 characters.
    void photoOfAnySizeIsStored()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, u"plat.jpg"_s, 200000);
        PhotoPicker::setHandler([path](PhotoSource) { return std::optional<QString>(path); });
        MyBottomSheetCard *form = openAddMenuItem();
        click(form->findChild<QPushButton *>(u"cameraButton"_s));
        click(nav->topDialog()->findChild<QToolButton *>(u"galeryButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 1);
        fillProduct(form, QString(), u"the"_s, u"300"_s);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_COMPARE(Boxes::getProducts()->length(), 1);
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->image.size(),
                 QByteArray(200000, 'x').toBase64().size());
    }

    // ---- Editing a product ----

    void upceanCheck_data()
    {
        // Digits with blanks, dashes, dots and slashes are accepted. A letter, an empty field, or
        // the editor's scan-failure text shows the message and leaves the record unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("digits and separators") << u"12 34-5.6/7"_s << true;
        QTest::newRow("a letter") << u"12a4"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("the failure text") << EditProduit::scanFailureText() << false;
    }

    void upceanCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        EditProduit *editor = openEditor(riz);
        auto *up = editor->findChild<QLineEdit *>(u"upceanLineEdit"_s);
        // Clearing first makes the typed text replace "6111" instead of extending it.
        up->clear();
        QTest::keyClicks(up, text);
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        if (accepted) {
            // An accepted barcode closes the editor and writes the typed text into the shared
            // record as is.
            QTRY_COMPARE(nav->dialogCount(), 0);
            QCOMPARE(riz->upcean, text);
        } else {
            QCOMPARE(editor->findChild<QLabel *>(u"upceanMessageLabel"_s)->text(), u"Veillez saisir un numéro"_s);
            QCOMPARE(nav->dialogCount(), 1);
            // A refused one keeps the editor open and leaves the record's barcode as stored.
            QCOMPARE(riz->upcean, u"6111"_s);
        }
    }

    void scanOutcomes_data()
    {
        // Each scan outcome sets what the barcode field shows and whether the source sheet closes.
        // Text fills in the scanned code, Nothing empties the field, a platform failure writes the
        // failure text, another failure leaves "6111" with the sheet open, and a cancel leaves
        // "6111" and closes the sheet.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("sheetClosed");
        QTest::newRow("text") << int(ScanResult::Kind::Text) << u"3017620"_s << true;
        QTest::newRow("nothing") << int(ScanResult::Kind::Nothing) << QString() << true;
        QTest::newRow("platform failure")
            << int(ScanResult::Kind::PlatformFailure) << EditProduit::scanFailureText() << true;
        QTest::newRow("other failure") << int(ScanResult::Kind::OtherFailure) << u"6111"_s << false;
        QTest::newRow("cancel") << int(ScanResult::Kind::Cancelled) << u"6111"_s << true;
    }

    void scanOutcomes()
    {
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(bool, sheetClosed);
        // Every kind returns the same text and message, so only the kind changes between rows.
        BarcodeScanner::setHandler([kind](const ScanOptions &) {
            return ScanResult{ScanResult::Kind(kind), u"3017620"_s, u"boom"_s};
        });
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        EditProduit *editor = openEditor(riz);
        click(editor->findChild<QPushButton *>(u"scannerButton"_s));
        QCOMPARE(nav->dialogCount(), 2);
        click(nav->topDialog()->findChild<QToolButton *>(u"scanButton"_s));
        auto *up = editor->findChild<QLineEdit *>(u"upceanLineEdit"_s);
        if (sheetClosed) {
            QTRY_COMPARE(nav->dialogCount(), 1);
        } else {
            // A fixed wait is used because nothing should change; QTRY cannot show that a count
            // stays the same.
            QTest::qWait(20);
            QCOMPARE(nav->dialogCount(), 2);
        }
        QCOMPARE(up->text(), field);
        QCOMPARE(riz->upcean, u"6111"_s); // only "Mettre à jour" writes it
        if (ScanResult::Kind(kind) == ScanResult::Kind::PlatformFailure) {
            // The failure text is no barcode: the check refuses it.
            click(editor->findChild<QPushButton *>(u"updateButton"_s));
            QCOMPARE(editor->findChild<QLabel *>(u"upceanMessageLabel"_s)->text(), u"Veillez saisir un numéro"_s);
            QCOMPARE(nav->dialogCount(), 1);
        }
    }

    void scanAnsweredAfterTheEditorClosed()
    {
        // The scan is answered only after the editor has closed; the record must keep "6111".
        BarcodeScanner::setHandler([](const ScanOptions &) { return ScanResult::ofText(u"1"_s); });
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        EditProduit *editor = openEditor(riz);
        click(editor->findChild<QPushButton *>(u"scannerButton"_s));
        click(nav->topDialog()->findChild<QToolButton *>(u"scanButton"_s));
        nav->closeDialog(editor); // before the scan answers
        QTest::qWait(20);
        QCOMPARE(riz->upcean, u"6111"_s);
    }

    // In the editor the generated code comes through the scanner sheet's create button. The field
    // shows the new id and the record keeps "6111" until update, which writes the id as upcean and
    // leaves pid "P-riz6111".
    void generatedBarcodeInTheEditor()
    {
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        EditProduit *editor = openEditor(riz);
        click(editor->findChild<QPushButton *>(u"scannerButton"_s));
        click(nav->topDialog()->findChild<QToolButton *>(u"createButton"_s));
        // The create dialog takes the source sheet's place above the editor, so two dialogs are
        // open.
        QCOMPARE(nav->dialogCount(), 2);
        click(nav->topDialog()->findChild<QPushButton *>(u"creerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 1);
        const QString id = editor->upidText();
        QCOMPARE(editor->findChild<QLineEdit *>(u"upceanLineEdit"_s)->text(), id);
        QCOMPARE(BarcodeDecoder::decode(QImage(PictureFolder::path() + u"/"_s + id + u".png"_s)), id);
        QCOMPARE(riz->upcean, u"6111"_s);
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        QTRY_COMPARE(riz->upcean, id);
        QCOMPARE(riz->pid, u"P-riz6111"_s);
    }

    // For a Service with a typec the editor has no barcode or kind widgets at all, so findChild
    // returns null. Index 3 in the typec list gives "Boissons".
    void menuItemKeepsItsBarcode()
    {
        auto plat = storeProduct(u"yassa"_s, u"X1"_s, u"3000"_s, u"0"_s, u"Service"_s, u"Plats"_s);
        EditProduit *editor = openEditor(plat);
        QVERIFY(!editor->findChild<QLineEdit *>(u"upceanLineEdit"_s));
        QVERIFY(!editor->findChild<QComboBox *>(u"tpdComboBox"_s));
        auto *typec = editor->findChild<QComboBox *>(u"typecComboBox"_s);
        QCOMPARE(typec->currentText(), u"Plats"_s);
        typec->setCurrentIndex(3);
        emit typec->activated(3);
        // Appended text: the name becomes "yassa poulet", and "0" after "3000" gives price
        // "30000", while the upcean "X1" is kept.
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"nomLineEdit"_s), u" poulet"_s);
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"prixLineEdit"_s), u"0"_s);
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(plat->upcean, u"X1"_s);
        QCOMPARE(plat->typec, u"Boissons"_s);
        QCOMPARE(plat->tpd, u"Service"_s);
        QCOMPARE(plat->nom, u"yassa poulet"_s);
        QCOMPARE(plat->prix, u"30000"_s);
    }

    void editorPictureBound_data()
    {
        // The editor keeps a picture of up to 100000 bytes, a larger bound than the add form's
        // 15000.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("stored");
        QTest::newRow("100000 bytes") << qint64(100000) << true;
        QTest::newRow("100001 bytes") << qint64(100001) << false;
    }

    void editorPictureBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, stored);
        QTemporaryDir dir;
        const QString path = writeFile(dir, u"p.jpg"_s, size);
        FileChooser::setHandler([path]() -> std::optional<QString> { return path; });
        auto riz = storeProduct(u"riz"_s, u"6111"_s);
        EditProduit *editor = openEditor(riz);
        click(editor->findChild<QPushButton *>(u"cameraButton"_s));
        // Lets the chosen file be read before the update press.
        QTest::qWait(10);
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(riz->image, stored ? QString::fromLatin1(QByteArray(size, 'x').toBase64()) : u"default.png"_s);
    }

    // The back arrow closes the editor and hands the whenClosed callback the same record pointer.
    // Every typed change is dropped, the record keeps "1 500", and no update is queued.
    void backArrowWritesNothing()
    {
        auto riz = storeProduct(u"riz"_s, u"6111"_s, u"1 500"_s);
        EditProduit *editor = openEditor(riz);
        QVariant result;
        nav->whenClosed(editor, this, [&result](const QVariant &r) { result = r; });
        auto *prix = editor->findChild<QLineEdit *>(u"prixLineEdit"_s);
        QCOMPARE(prix->text(), u"1500"_s); // shown without its blank
        QTest::keyClicks(prix, u"9"_s);
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"nomLineEdit"_s), u"x"_s);
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"upceanLineEdit"_s), u"7"_s);
        click(editor->findChild<QToolButton *>(u"backButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(result.value<std::shared_ptr<AllProduct>>(), riz);
        QCOMPARE(riz->prix, u"1 500"_s);
        QCOMPARE(riz->nom, u"riz"_s);
        QCOMPARE(riz->upcean, u"6111"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // Offline, two presses on update queue one "update" for riz, keyed by its box key and carrying
    // the editor's upid. The map copies the stored quantity "-4" unchanged, and the record's
    // author is set to the uid while the queued update's author is the token.
    void offlineUpdateIsQueuedOnce()
    {
        storeProduct(u"mil"_s, u"6110"_s);
        auto riz = storeProduct(u"riz"_s, u"6111"_s, u"1000"_s, u"-4"_s);
        EditProduit *editor = openEditor(riz);
        const QString upid = editor->upidText();
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        click(editor->findChild<QPushButton *>(u"updateButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
        const auto update = queued().front();
        QCOMPARE(update->action, u"update"_s);
        QCOMPARE(update->table, u"product"_s);
        QCOMPARE(update->keyp, QString::number(riz->boxKey()));
        QCOMPARE(update->upid, upid);
        QCOMPARE(update->auteur, SignedInShop::token());
        const Json map = queuedMap(*update);
        // An update map has its own key order and adds auteur, unlike the create map.
        QCOMPARE(keysOf(map),
                 (QStringList{u"ukey"_s, u"upcean"_s, u"pid"_s, u"nom"_s, u"prix"_s, u"tpd"_s, u"typec"_s, u"quant"_s,
                              u"image"_s, u"auteur"_s}));
        QCOMPARE(JsonText::stringAt(map, u"ukey"_s), QString::number(riz->boxKey()));
        QCOMPARE(JsonText::stringAt(map, u"quant"_s), u"-4"_s);
        QCOMPARE(riz->quant, u"-4"_s);
        QCOMPARE(riz->auteur, SignedInShop::uid());
    }

    void onlineUpdate_data()
    {
        // Status 0 sets no fault, so the service answers normally. With 500 the request is still
        // made once, and one update is left queued.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("queuedCount");
        QTest::newRow("200") << 0 << 0;
        QTest::newRow("500") << 500 << 1;
    }

    void onlineUpdate()
    {
        QFETCH(int, status);
        QFETCH(int, queuedCount);
        startService();
        shop->connectivity().setReachable(true);
        if (status) {
            StandinFault fault;
            fault.status = status;
            // The 500 answer carries an empty JSON object as body.
            fault.body = "{}";
            service->setFault(u"products"_s, fault);
        }
        auto riz = storeProduct(u"riz"_s, u"6111"_s, u"1000"_s, u"3"_s);
        EditProduit *editor = openEditor(riz);
        auto *prix = editor->findChild<QLineEdit *>(u"prixLineEdit"_s);
        prix->clear();
        QTest::keyClicks(prix, u"1200"_s);
        auto *update = editor->findChild<QPushButton *>(u"updateButton"_s);
        click(update);
        click(update);
        QTRY_COMPARE(nav->dialogCount(), 0);
        // Two presses send one request.
        QCOMPARE(service->requests(u"products"_s).size(), 1);
        const auto request = service->requests(u"products"_s).front();
        QVERIFY(request.hasQuery(u"update"_s));
        // The update request sends key instead of pid, with its own field order.
        QCOMPARE(request.fieldNames(),
                 (QStringList{u"key"_s, u"upcean"_s, u"nom"_s, u"prix"_s, u"quant"_s, u"typec"_s, u"tpd"_s, u"image"_s,
                              u"token"_s, u"shopid"_s, u"device"_s, u"data"_s}));
        QCOMPARE(request.field(u"key"_s), QString::number(riz->boxKey()));
        QCOMPARE(request.field(u"prix"_s), u"1200"_s);
        QCOMPARE(Boxes::getUpdates()->length(), queuedCount);
        // An update writes no indate, whatever the answer.
        QCOMPARE(Boxes::getIndates()->length(), 0);
        QCOMPARE(riz->prix, u"1200"_s);
    }

    // The store refuses the entry's write: the change's note ends, nothing
    // reaches the service or the queue, and the form stays open for another
    // press, which goes through once the disk has room again.
    void refusedWriteSendsNothing_data()
    {
        // The three forms that write a product: add product, add menu item, and the editor.
        QTest::addColumn<QString>("form");
        QTest::newRow("product") << u"product"_s;
        QTest::newRow("menu item") << u"menu item"_s;
        QTest::newRow("edit") << u"edit"_s;
    }

    void refusedWriteSendsNothing()
    {
        QFETCH(QString, form);
        startService();
        shop->connectivity().setReachable(true);
        // The boxes are closed, the store switched to the refusing file system, and the boxes
        // opened again, in that order, so every later write goes through files. riz is stored
        // before any refusal is set.
        files = std::make_unique<RefusingFileSystem>();
        shop->store().closeAll();
        shop->store().setFileSystem(files.get());
        openRecordBoxes(shop->store());
        auto riz = storeProduct(u"riz"_s, u"6111"_s, u"1000"_s);
        // Refuses any path whose base name is "prodcts"; the checks below show this stops product
        // writes.
        files->refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"prodcts"; };

        QWidget *screen = nullptr;
        if (form == u"edit") {
            screen = openEditor(riz);
            auto *prix = screen->findChild<QLineEdit *>(u"prixLineEdit"_s);
            prix->clear();
            QTest::keyClicks(prix, u"1200"_s);
        } else if (form == u"product") {
            screen = openAddProduct();
            fillProduct(screen, u"6112"_s, u"mil"_s, u"500"_s);
        } else {
            screen = openAddMenuItem();
            fillProduct(screen, QString(), u"salade"_s, u"1500"_s);
        }
        QVERIFY(screen);
        auto *press = screen->findChild<QPushButton *>(form == u"edit" ? u"updateButton"_s : u"ajouterButton"_s);
        click(press);
        // The change starts at once on the press and ends on its own; QTRY waits for that end.
        QVERIFY(SessionWork::instance().isBusy());
        QTRY_VERIFY(!SessionWork::instance().isBusy()); // the change has ended
        // After the refusal the form stays open, nothing is pending in the outbox, no request was
        // sent, and riz alone is stored with its old price.
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(service->requests(u"products"_s).size(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getProducts()->length(), 1);
        QCOMPARE(riz->prix, u"1000"_s);

        // Without the refusal the same press goes through: the edit keeps one product and the add
        // forms make a second.
        files->refuses = nullptr;
        click(press);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(service->requests(u"products"_s).size(), 1);
        QCOMPARE(Boxes::getProducts()->length(), form == u"edit" ? 1 : 2);
    }

    // Every box closed under the form (a store that could not be opened):
    // the press ends with nothing stored, sent or noted, and the form open.
    void closedStoreSendsNothing()
    {
        // The boxes are closed after the form is filled and before the press.
        startService();
        shop->connectivity().setReachable(true);
        QWidget *screen = openAddProduct();
        fillProduct(screen, u"6112"_s, u"mil"_s, u"500"_s);
        shop->store().closeAll();
        click(screen->findChild<QPushButton *>(u"ajouterButton"_s));
        // The press still ends the session's work, with the form left open.
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(service->requests(u"products"_s).size(), 0);
    }
};

// Creates the application object the widgets need and runs each private slot, with init before it
// and cleanup after.
QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
