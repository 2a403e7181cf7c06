// Labels and the label sheet, and stock receipts, driven
// through the real widgets; the sheet is read back with poppler-utils and
// zbar-tools, the service is the stand-in on 127.0.0.1.
#include "common/clock.h"
#include "common/flie.h"
#include "common/pdf.h"
#include "models/allindate.h"
#include "models/allinventory.h"
#include "models/allproduct.h"
#include "models/allstock.h"
#include "models/allupdate.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/picker/madefile.h"
#include "platform/picker/picturefolder.h"
#include "platform/scanner/barcodescanner.h"
#include "models/recordadapters.h"
#include "product/addeur.h"
#include "refusingfilesystem.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "store/box.h"
#include "testhttpserver.h"
#include "testrecords.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 2025-01-05 09:00 in Dakar (UTC all year).
const qint64 kNine = QDateTime(QDate(2025, 1, 5), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();

// Like the inventory helper, this one also takes a price, which priceIsGrouped uses to test
// grouping on the label.
std::shared_ptr<AllProduct> storeProduct(const QString &pid, const QString &upcean, const QString &quant = u"10"_s,
                                         const QString &prix = u"1000"_s, const QString &nom = u"riz"_s)
{
    auto p = blankRecord<AllProduct>();
    p->pid = pid;
    p->nom = nom;
    p->upcean = upcean;
    p->prix = prix;
    p->image = u"default.png"_s;
    p->shopid = SignedInShop::shopid();
    p->quant = quant;
    p->tpd = u"Produit"_s;
    p->auteur = SignedInShop::uid();
    storeRecord(Boxes::getProducts(), p);
    // The stored object itself, with its box key, as the screens hold it.
    return Boxes::getProducts()->lastRecord<AllProduct>();
}

// Stores a supplier with role "2" and active flag "1", the values a supplier needs to appear in
// the receipt form's list in listeLeavesNoSupplierChosen. It returns what storeRecord gives back.
std::shared_ptr<AllUser> storeSupplier(const QString &uid, const QString &nom)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->avatar = u"default.png"_s;
    u->role = u"2"_s;
    u->actif = u"1"_s;
    return storeRecord(Boxes::getUsers(), u);
}

// Copies the queued updates into a QList so tests can take its size and index entries.
QList<std::shared_ptr<AllUpdate>> queued()
{
    const auto v = Boxes::getUpdates()->records<AllUpdate>();
    return {v.begin(), v.end()};
}

// Decodes the first data element of a queued update, which holds the record's fields.
Json queuedMap(const AllUpdate &update)
{
    return JsonText::fromBox(update.data->front());
}

void click(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

// Runs an external tool and returns its standard output. A run that does not end within 60 s or
// that crashes gives an empty string, so the checks after it fail instead of hanging. A non-zero
// exit code still returns whatever was printed.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The sheet's grid, in points from the page's top left.
constexpr double kPageW = 595.28;
// The margin is the distance from the page edge to where the grid area begins, used both for cell
// positions and for the blank band checked above the grid.
constexpr double kMargin = 56.69;
// The cell side works out to (481.89 - 40 - 50) / 6 = 65.315 points.
constexpr double kCell = (481.89 - 40 - 50) / 6;

// Cells run six to a row, left to right, with 10 points between them. Index 7 gives row 1, column
// 1, so its top left is 56.69 + 20 + 75.315 = 152.005 points on both axes.
QRectF cellRect(int index)
{
    const int row = index / 6;
    const int column = index % 6;
    return {kMargin + 20 + column * (kCell + 10), kMargin + 20 + row * (kCell + 10), kCell, kCell};
}

// Converts points to pixels at the given dpi, at 72 points per inch. toAlignedRect rounds outward,
// so a cell at 36 dpi starts at pixel 38 and is 34 pixels wide.
QRect toPixels(const QRectF &points, double dpi)
{
    const double k = dpi / 72.0;
    return QRectF(points.topLeft() * k, points.size() * k).toAlignedRect();
}

// Returns true at the first pixel darker than mid grey. The area's bounds are included on all
// sides.
bool hasInk(const QImage &page, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Drives the label, order and stock receipt screens through real widgets. PDF opening and alerts
// are captured in members instead of being shown.
class LabelsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RefusingFileSystem> files; // outlives the shop's store
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<StandinService> service;
    // A fresh temporary folder for each test, where the sheet and the rendered pages are written.
    // cleanup deletes it.
    std::unique_ptr<QTemporaryDir> documents;
    // Every path the screen asked to open, in order.
    QStringList opened;
    // Every alert raised, in order, captured instead of shown.
    QList<Alerts::Alert> alerts;
    // The index returned as the answer to every alert. init resets it to 0.
    int alertAnswer = 0;

    void startService()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        QCOMPARE(serveSignedInShop(*service), SignedInShop::shopid());
        shop->connectivity().setReachable(true);
    }

    template <typename T> T *top() { return qobject_cast<T *>(nav->topDialog()); }

    // Shows the label screen as a dialog for the product.
    CreatFile *openLabels(const std::shared_ptr<AllProduct> &product)
    {
        auto *screen = new CreatFile(product);
        nav->showDialog(screen);
        return screen;
    }

    // The sheet always has this one name in the documents folder, so each print replaces it.
    // notANumberKeepsTheEarlierSheet depends on that.
    QString sheetPath() const { return documents->filePath(u"etiquette"_s); }

    // Replaces the copies field with the given text, then presses print.
    void print(CreatFile *screen, const QString &copies)
    {
        auto *quant = screen->findChild<QLineEdit *>(u"quantLineEdit"_s);
        quant->clear();
        QTest::keyClicks(quant, copies);
        click(screen->findChild<QPushButton *>(u"imprimerButton"_s));
    }

private slots:
    // Set once for the whole run, before any test creates a shop or a service.
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    // The sheet is written to this test's temporary folder. The opener only records the path and
    // reports success, so no viewer starts. Alerts are recorded and answered with alertAnswer
    // instead of waiting for a click.
    void init()
    {
        Clock::setFixed(kNine);
        shop = std::make_unique<SignedInShop>();
        // Offline unless a test starts the service: nothing leaves the machine.
        shop->connectivity().setReachable(false);
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
        documents = std::make_unique<QTemporaryDir>();
        PdfApi::setDocumentsPath(documents->path());
        opened.clear();
        PdfApi::setOpener([this](const QString &path) {
            opened.append(path);
            return true;
        });
        alerts.clear();
        alertAnswer = 0;
        Alerts::setHandler([this](const Alerts::Alert &alert) {
            alerts.append(alert);
            return alertAnswer;
        });
    }

    // The file system is released after the shop, since the shop's store may still use it while
    // closing. The documents folder goes last, after the PDF path that points into it is cleared.
    void cleanup()
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        files.reset();
        Clock::reset();
        PdfApi::setDocumentsPath(QString());
        PdfApi::resetOpener();
        Alerts::resetHandler();
        BarcodeScanner::resetHandler();
        documents.reset();
    }

    // ---- Labels ----

    void sheetLayout_data()
    {
        // Each row is the typed number of copies and the labels expected on each page. A page
        // holds 54, so 55 gives a full page and a second one with one label. Zero or a negative
        // number gives a single empty page.
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QList<int>>("perPage");
        QTest::newRow("1") << u"1"_s << QList<int>{1};
        QTest::newRow("6") << u"6"_s << QList<int>{6};
        QTest::newRow("50") << u"50"_s << QList<int>{50};
        QTest::newRow("54") << u"54"_s << QList<int>{54};
        QTest::newRow("55") << u"55"_s << QList<int>{54, 1};
        QTest::newRow("0") << u"0"_s << QList<int>{0};
        QTest::newRow("negative") << u"-3"_s << QList<int>{0};
    }

    // Prints the sheet, then reads it back with poppler tools. It checks the page count and A4
    // size, one image per label on each page, and ink in exactly the first cells of each page.
    void sheetLayout()
    {
        QFETCH(QString, copies);
        QFETCH(QList<int>, perPage);
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        print(screen, copies);
        // The sheet is handed to the opener exactly once.
        QCOMPARE(opened, QStringList{sheetPath()});

        // pdfinfo reports the page count, which must equal the number of expected pages.
        const QString info = run(u"pdfinfo"_s, {sheetPath()});
        QVERIFY2(info.contains(QRegularExpression(u"Pages:\\s+%1\\n"_s.arg(perPage.size()))), qPrintable(info));
        // A4 portrait (the writer rounds 595.28 x 841.89 to whole points).
        QVERIFY2(info.contains(QRegularExpression(u"Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"_s)), qPrintable(info));

        // One image drawn per label, page by page.
        const QStringList rows = run(u"pdfimages"_s, {u"-list"_s, sheetPath()}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        // The two header lines of pdfimages -list are skipped; the first column of each remaining
        // row is the image's page.
        QList<int> images(perPage.size(), 0);
        for (const QString &row : rows) {
            const int page = row.split(u' ', Qt::SkipEmptyParts).value(0).toInt();
            // An image on any page outside the expected range fails the test.
            QVERIFY(page >= 1 && page <= perPage.size());
            ++images[page - 1];
        }
        QCOMPARE(images, perPage);

        // Ink in exactly the first cells of each page.
        constexpr double dpi = 36;
        const QString prefix = documents->filePath(u"page"_s);
        // pdftoppm writes one PNG per page named after the prefix. Its page numbers may be
        // zero-padded, so the lookup below matches by suffix and takes the last name.
        run(u"pdftoppm"_s, {u"-r"_s, QString::number(dpi), u"-png"_s, sheetPath(), prefix});
        for (int page = 0; page < perPage.size(); ++page) {
            QDir dir(documents->path());
            const QStringList files = dir.entryList({u"page-*%1.png"_s.arg(page + 1)}, QDir::Files, QDir::Name);
            QVERIFY(!files.isEmpty());
            const QImage image(dir.filePath(files.last()));
            QVERIFY(!image.isNull());
            // All 54 cells are checked: cells before the page's label count must hold ink, and the
            // rest must be blank.
            for (int cell = 0; cell < 54; ++cell) {
                QCOMPARE(hasInk(image, toPixels(cellRect(cell), dpi)), cell < perPage[page]);
            }
            // Nothing outside the grid.
            QVERIFY(!hasInk(image, toPixels(QRectF(0, 0, kPageW, kMargin + 15), dpi)));
        }
    }

    // Prints six labels and decodes the first cell with zbarimg, which must read back the
    // product's barcode.
    void labelsOnTheSheetScan()
    {
        CreatFile *screen = openLabels(storeProduct(u"1716000000001"_s, u"2000000000015"_s));
        print(screen, u"6"_s);
        QCOMPARE(opened.size(), 1);
        QVERIFY(alerts.isEmpty()); // opened: nothing to tell
        // Page 1 at 600 dpi, cropped to the first cell.
        constexpr double dpi = 600;
        // Cell 0 is measured in pixels at 600 dpi and passed to pdftoppm as a crop. -singlefile
        // makes the output the prefix plus ".png".
        const QRect cell = toPixels(cellRect(0), dpi);
        const QString prefix = documents->filePath(u"cell0"_s);
        run(u"pdftoppm"_s, {u"-r"_s, QString::number(dpi), u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-gray"_s, u"-png"_s,
                            u"-singlefile"_s, u"-x"_s, QString::number(cell.x()), u"-y"_s, QString::number(cell.y()),
                            u"-W"_s, QString::number(cell.width()), u"-H"_s, QString::number(cell.height()),
                            sheetPath(), prefix});
        const QString cell0 = prefix + u".png"_s;
        // The crop must be exactly the cell, so the decoder sees one label only.
        QCOMPARE(QImage(cell0).size(), cell.size());
        // trimmed drops the newline that zbarimg prints after the code.
        QCOMPARE(run(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, cell0}).trimmed(), u"2000000000015"_s);
    }

    // A computer without a PDF viewer: the owner is told where the sheet is.
    void sheetNotOpenedNamesItsFile()
    {
        // The opener reports failure, as when no viewer is set up.
        PdfApi::setOpener([this](const QString &path) {
            opened.append(path);
            return false;
        });
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        print(screen, u"6"_s);
        QCOMPARE(opened, QStringList{sheetPath()});
        // The sheet is still written in full before the open is attempted.
        QVERIFY(QFileInfo(sheetPath()).size() > 0);
        QTRY_COMPARE(alerts.size(), 1);
        // The alert names the sheet's path with native separators, so the owner can find the file.
        QVERIFY2(alerts.front().text.contains(QDir::toNativeSeparators(sheetPath())), qPrintable(alerts.front().text));
        QVERIFY2(alerts.front().text.startsWith(u"La feuille d'étiquettes n'a pas pu être ouverte."_s),
                 qPrintable(alerts.front().text));
        QCOMPARE(alerts.front().buttons, QStringList{u"Sortir"_s});
    }

    // Each row is text that gives no usable number of copies, including one above the 5400-label
    // limit tested in hundredPagesArePrinted.
    void notANumberKeepsTheEarlierSheet_data()
    {
        QTest::addColumn<QString>("copies");
        QTest::newRow("letters") << u"abc"_s;
        QTest::newRow("grouped") << u"1 500"_s;
        QTest::newRow("over 100 pages") << u"5401"_s;
    }

    // A marker file is written first. After the refused print, nothing is opened and the file
    // still holds the marker, so the sheet was not rewritten.
    void notANumberKeepsTheEarlierSheet()
    {
        QFETCH(QString, copies);
        QFile earlier(sheetPath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        print(screen, copies);
        QVERIFY(opened.isEmpty());
        QFile again(sheetPath());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("earlier"));
    }

    // The limit is 100 pages of 54 labels, so 5400 is accepted and 5401 returns -1. A value too
    // big for an int also returns -1.
    void hundredPagesArePrinted()
    {
        QCOMPARE(PdfApi::copies(u"5400"_s), 5400);
        QCOMPARE(PdfApi::copies(u"5401"_s), -1);
        QCOMPARE(PdfApi::copies(u"99999999999999"_s), -1);
    }

    // Each row is a barcode and the picture file name it should give. A slash becomes an
    // underscore. An empty barcode, a very long one, or one made only of dots falls back to a name
    // built from the product's pid.
    void pictureFileNames_data()
    {
        QTest::addColumn<QString>("upcean");
        QTest::addColumn<QString>("file");
        QTest::newRow("digits") << u"2000000000015"_s << u"2000000000015.png"_s;
        QTest::newRow("slash") << u"a/b"_s << u"a_b.png"_s;
        QTest::newRow("parent") << u"../x"_s << u".._x.png"_s;
        QTest::newRow("empty") << u""_s << u"1716000000009.png"_s;
        QTest::newRow("200 characters") << QString(200, u'7') << u"1716000000009.png"_s;
        QTest::newRow("dots only") << u".."_s << u"1716000000009.png"_s;
    }

    // The target file is removed first so the test proves that printing creates it.
    void pictureFileNames()
    {
        QFETCH(QString, upcean);
        QFETCH(QString, file);
        const QString path = QDir(PictureFolder::path()).filePath(file);
        QFile::remove(path);
        CreatFile *screen = openLabels(storeProduct(u"1716000000009"_s, upcean));
        print(screen, u"1"_s);
        QVERIFY(QFile::exists(path));
        // The barcode picture is drawn at 234 by 84 pixels.
        QCOMPARE(QImage(path).size(), QSize(234, 84));
        // Hidden files are listed too, so the exact name is checked even when it starts with a
        // dot.
        QCOMPARE(QDir(PictureFolder::path()).entryList({u"*"_s}, QDir::Files | QDir::Hidden).contains(file), true);
    }

    // The stored price "1 500" is shown with a dot between groups and the currency suffix, and the
    // copies field starts at "50".
    void priceIsGrouped()
    {
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"6111"_s, u"3"_s, u"1 500"_s));
        QCOMPARE(screen->findChild<QLabel *>(u"prixLabel"_s)->text(), u"1.500f FCA"_s);
        QCOMPARE(screen->findChild<QLineEdit *>(u"quantLineEdit"_s)->text(), u"50"_s);
    }

    // Orders 12 labels online. It checks the success alert and the request's fields, then checks
    // the single file part, which must hold the barcode picture as written to the picture folder.
    void orderReachesTheService()
    {
        startService();
        auto product = storeProduct(u"P1"_s, u"2000000000015"_s);
        CreatFile *screen = openLabels(product);
        auto *quant = screen->findChild<QLineEdit *>(u"quantLineEdit"_s);
        quant->clear();
        QTest::keyClicks(quant, u"12"_s);
        click(screen->findChild<QPushButton *>(u"commanderButton"_s));
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.front().text, u"Commande enregistré avec succée"_s);
        QCOMPARE(alerts.front().buttons, QStringList{u"Sortir"_s});
        QTRY_COMPARE(nav->dialogCount(), 0); // "Sortir" closes the label dialog too
        const auto requests = service->requests(u"createCode"_s);
        QCOMPARE(requests.size(), 1);
        const StandinRequest &r = requests.front();
        // The form fields must arrive in exactly this order, with the picture sent as a separate
        // file part.
        QCOMPARE(r.fieldNames(), (QStringList{u"shopid"_s, u"token"_s, u"device"_s, u"quant"_s}));
        QCOMPARE(r.field(u"quant"_s), u"12"_s);
        QCOMPARE(r.field(u"token"_s), SignedInShop::token());
        QCOMPARE(r.files.size(), 1);
        QCOMPARE(r.files.front().name, u"file"_s);
        QCOMPARE(r.files.front().filename, u"2000000000015.png"_s);
        QCOMPARE(r.files.front().contentType, u"application/octet-stream"_s);
        // The uploaded size must equal the size of the picture on disk.
        QCOMPARE(r.files.front().size, QFileInfo(QDir(PictureFolder::path()).filePath(u"2000000000015.png"_s)).size());
        // An order is neither queued nor recorded as sent.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    // The service is running but connectivity is off. The order is refused before any request, the
    // screen is not left busy, and the label dialog stays open.
    void orderOfflineSendsNothing()
    {
        startService();
        shop->connectivity().setReachable(false);
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        click(screen->findChild<QPushButton *>(u"commanderButton"_s));
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.front().text, u"Oops! Vous n'êtes pas connectez à internet! "_s);
        QVERIFY(!screen->busy());
        QCOMPARE(nav->dialogCount(), 1); // only the alert closed
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // Only a 4xx says that nothing was taken; a 5xx may follow the
    // service's taking it, and a web page in place of the answer is not
    // the service's word: both say to check before ordering again.
    void orderAnswerSaysWhetherItWasTaken_data()
    {
        const QString notTaken = u"La commande n'a pas été prise : le service ne l'a pas acceptée. Réessayez plus tard."_s;
        const QString unconfirmed = u"Le service n'a pas confirmé la commande : elle a peut-être été prise. "
                                    "Vérifiez avant de commander à nouveau."_s;
        const QByteArray page = "<html><body>Rechargez votre cr\xc3\xa9" "dit pour naviguer</body></html>";
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("taken"); // the service took the order before the answer
        QTest::addColumn<QString>("line");
        // A 4xx answer means the order was not taken.
        QTest::newRow("400") << 400 << QByteArray("{}") << false << notTaken;
        QTest::newRow("403") << 403 << QByteArray("{}") << false << notTaken;
        // Here the service handles the order and then answers 500, so the screen can only say it
        // may have been taken.
        QTest::newRow("500 after the service took it") << 500 << QByteArray("{}") << true << unconfirmed;
        QTest::newRow("502 page of a front server") << 502 << page << false << unconfirmed;
        // A web page returned with status 200 is not a confirmation.
        QTest::newRow("200 with a web page") << 200 << page << false << unconfirmed;
    }

    // Each row sets the service's answer for createCode. The screen must show its busy indicator
    // while waiting, clear it after, show the row's line once, keep the dialog open, and never
    // resend.
    void orderAnswerSaysWhetherItWasTaken()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, taken);
        QFETCH(QString, line);
        startService();
        StandinFault fault;
        fault.status = status;
        fault.body = body;
        // A body starting with '<' is served as HTML, anything else as JSON.
        fault.contentType = body.startsWith('<') ? "text/html" : "application/json";
        // When set, the service handles the order before giving the row's answer.
        fault.handleFirst = taken;
        service->setFault(u"createCode"_s, fault);
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        click(screen->findChild<QPushButton *>(u"commanderButton"_s));
        QTRY_VERIFY(screen->busy());
        QVERIFY(screen->findChild<QWidget *>(u"commanderBusyIndicator"_s)->isVisible());
        QTRY_COMPARE(service->requests(u"createCode"_s).size(), 1);
        QTRY_VERIFY(!screen->busy());
        QVERIFY(!screen->findChild<QWidget *>(u"commanderBusyIndicator"_s)->isVisible());
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.front().text, line);
        QCOMPARE(nav->dialogCount(), 1);
        // Checked again after the alert to show no retry followed it.
        QCOMPARE(service->requests(u"createCode"_s).size(), 1);
    }

    // A disk that refuses the label's picture or sheet, or takes it and
    // holds nothing: no order goes out, no sheet is opened, and the disk's
    // refusal is said.
    void refusedFileIsNeitherSentNorOpened_data()
    {
        // "write" refuses writes, "sync" refuses the flush to disk, and "nothing" reports writes
        // as done while storing nothing.
        QTest::addColumn<bool>("order");
        QTest::addColumn<QString>("how");
        QTest::newRow("order, writes refused") << true << u"write"_s;
        QTest::newRow("order, sync refused") << true << u"sync"_s;
        QTest::newRow("order, writes that land nothing") << true << u"nothing"_s;
        QTest::newRow("print, writes refused") << false << u"write"_s;
        QTest::newRow("print, writes that land nothing") << false << u"nothing"_s;
    }

    // Puts a refusing file system under the label's files. The refusal must stop both paths before
    // the network or the opener: no order is sent and no sheet is opened.
    void refusedFileIsNeitherSentNorOpened()
    {
        QFETCH(bool, order);
        QFETCH(QString, how);
        startService();
        // The order's picture, or the print's sheet.
        const QString folder = order ? PictureFolder::path() : documents->path();
        // Matching the folder plus a slash keeps a sibling folder whose name merely starts the
        // same from being caught.
        const auto inFolder = [folder](const QString &path) { return path.startsWith(folder + u"/"_s); };
        RefusingFileSystem refusing;
        if (how == u"nothing") {
            // Writes inside the folder report success without writing; every other write goes to
            // the real file.
            refusing.write = [inFolder](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data,
                                        qint64 n, QString *error) {
                return inFolder(path) || real.write(offset, data, n, error);
            };
        } else {
            refusing.failFiles(inFolder, how == u"sync");
        }
        MadeFile::setFileSystem(&refusing);
        // The guard restores the default file system even when a check returns early.
        const auto restore = qScopeGuard([] { MadeFile::setFileSystem(nullptr); });

        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        if (order) {
            click(screen->findChild<QPushButton *>(u"commanderButton"_s));
        } else {
            print(screen, u"6"_s);
        }
        // One alert names the disk refusal.
        QTRY_COMPARE(alerts.size(), 1);
        QVERIFY2(alerts.front().text.startsWith(u"L'étiquette n'a pas pu être préparée. "
                                                "Enregistrement impossible sur le disque"_s),
                 qPrintable(alerts.front().text));
        QVERIFY(!screen->busy());
        QCOMPARE(nav->dialogCount(), 1);
        // The order is never sent and the sheet is never opened.
        QVERIFY(service->requests(u"createCode"_s).isEmpty());
        QVERIFY(opened.isEmpty());
    }

    // The service takes the order, then the connection drops before its
    // answer: the order is not sent again (it would be a second one), and
    // the screen says it may have been taken.
    void orderCutAfterTheServiceTookItIsSentOnce_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("the connection cut") << false;
        QTest::newRow("the answer held past the time-out") << true;
    }

    // One order is sent. The service either handles it and then drops the connection, or holds its
    // answer past a 500 ms transfer time-out. Either way, exactly one request must arrive and the
    // screen must say the order may have been taken.
    void orderCutAfterTheServiceTookItIsSentOnce()
    {
        QFETCH(bool, held);
        startService();
        StandinFault fault;
        // The two ways differ: a dropped connection comes after the order is handled, while a held
        // answer simply never arrives in time.
        fault.closeWithoutAnswer = !held;
        fault.handleFirst = !held;
        fault.answerHeld = held;
        // The special answer applies to one request only, so a resend would succeed unnoticed; the
        // request count catches it.
        fault.times = 1;
        service->setFault(u"createCode"_s, fault);
        const int timeout = HttpClient::instance().transferTimeout();
        // The short time-out keeps the held case fast, and the guard puts the old value back.
        HttpClient::instance().setTransferTimeout(500);
        const auto restore = qScopeGuard([timeout] { HttpClient::instance().setTransferTimeout(timeout); });
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        click(screen->findChild<QPushButton *>(u"commanderButton"_s));
        QTRY_VERIFY(screen->busy());
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(service->requests(u"createCode"_s).size(), 1);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.front().text,
                 u"La réponse du service n'est pas arrivée : la commande a peut-être été prise. "
                 "Vérifiez avant de commander à nouveau."_s);
        QCOMPARE(alerts.front().buttons, QStringList{u"Sortir"_s});
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(service->requests(u"createCode"_s).size(), 1);
    }

    // An answer that trickles in for ever ends at the client's deadline,
    // sent once, with the line of an answer that did not come.
    void orderAnsweredByATrickleEndsAtTheDeadline()
    {
        // A separate server answers 200 with a 100000-byte body sent slowly. The service address
        // is pointed at it and the overall deadline is cut to 500 ms. The guard restores both.
        startService();
        TestHttpServer trickling;
        QVERIFY(trickling.listen());
        trickling.setReply({200, QByteArray(100000, ' '), TestHttpServer::Mode::Trickle, 20});
        const QByteArray endpoint = qgetenv("VUNO_SERVICE_URL");
        qputenv("VUNO_SERVICE_URL", trickling.baseUrl().toUtf8());
        const int deadline = HttpClient::instance().deadlineMs();
        HttpClient::instance().setDeadlineMs(500);
        const auto restore = qScopeGuard([endpoint, deadline] {
            HttpClient::instance().setDeadlineMs(deadline);
            qputenv("VUNO_SERVICE_URL", endpoint);
        });
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        click(screen->findChild<QPushButton *>(u"commanderButton"_s));
        QTRY_VERIFY(screen->busy());
        // Busy must end by the deadline, well within 5 s, even though the body never finishes.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->busy(), 5000);
        QCOMPARE(trickling.requests().size(), 1);
        QTRY_COMPARE(alerts.size(), 1);
        QVERIFY2(alerts.front().text.startsWith(u"La réponse du service n'est pas arrivée"_s),
                 qPrintable(alerts.front().text));
    }

    // Two presses come before busy is seen and one after. Only one order may reach the service,
    // behind a 300 ms delay.
    void doublePressOrdersOnce()
    {
        startService();
        StandinFault fault;
        fault.delayMs = 300;
        service->setFault(u"createCode"_s, fault);
        CreatFile *screen = openLabels(storeProduct(u"P1"_s, u"2000000000015"_s));
        auto *commander = screen->findChild<QPushButton *>(u"commanderButton"_s);
        click(commander);
        click(commander);
        QTRY_VERIFY(screen->busy());
        click(commander);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(service->requests(u"createCode"_s).size(), 1);
    }

    // ---- Stock receipt ----

    Addeur *openReceipt(const std::shared_ptr<AllProduct> &product)
    {
        // Shows the stock receipt form as a dialog for the product.
        auto *form = new Addeur(product);
        nav->showDialog(form);
        return form;
    }

    // Types into the quantity and price fields without clearing them, so it expects fresh, empty
    // fields.
    static void fillReceipt(Addeur *form, const QString &quant, const QString &prix)
    {
        QTest::keyClicks(form->findChild<QLineEdit *>(u"quantLineEdit"_s), quant);
        QTest::keyClicks(form->findChild<QLineEdit *>(u"prixLineEdit"_s), prix);
    }

    // Switches the form to entering a new supplier, which shows the name and phone fields, then
    // fills them.
    static void enterNewSupplier(Addeur *form, const QString &nom, const QString &phone)
    {
        click(form->findChild<QPushButton *>(u"newProviderButton"_s));
        QTest::keyClicks(form->findChild<QLineEdit *>(u"providerNameLineEdit"_s), nom);
        QTest::keyClicks(form->findChild<QLineEdit *>(u"phoneLineEdit"_s), phone);
    }

    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's pick
    // would send it.
    static void chooseSupplier(Addeur *form, int index)
    {
        auto *combo = form->findChild<QComboBox *>(u"providerComboBox"_s);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    void receiptRaisesTheQuantity_data()
    {
        // Each row is the stored stock, the typed receipt quantity, how the field shows it, and
        // the raised stock.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("raised");
        // Stock 20 plus 1500 gives 1520, and the field groups the typed value as "1 500".
        QTest::newRow("1 500 on 20") << u"20"_s << u"1500"_s << u"1 500"_s << u"1520"_s;
        QTest::newRow("5 on -3") << u"-3"_s << u"5"_s << u"5"_s << u"2"_s;
        // The stored "1 000" reads as 1000, and the letter typed in "1a0" is dropped, so 1000 + 10
        // gives 1010.
        QTest::newRow("letters dropped") << u"1 000"_s << u"1a0"_s << u"10"_s << u"1010"_s;
    }

    // Stores one receipt offline. The product's stock rises in memory and in its box, and the
    // receipt keeps the quantity as shown along with the supplier's uid and the product's pid.
    void receiptRaisesTheQuantity()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, raised);
        storeSupplier(u"F1"_s, u"Diop"_s);
        auto product = storeProduct(u"P1"_s, u"6111"_s, stored);
        Addeur *form = openReceipt(product);
        fillReceipt(form, typed, u"250"_s);
        QCOMPARE(form->findChild<QLineEdit *>(u"quantLineEdit"_s)->text(), shown);
        chooseSupplier(form, 0);
        click(form->findChild<QPushButton *>(u"creerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(product->quant, raised);
        QCOMPARE(Boxes::getProducts()->lastRecord<AllProduct>()->quant, raised);
        const auto stock = Boxes::getStocks()->lastRecord<AllStock>();
        QCOMPARE(stock->quant, shown);
        QCOMPARE(stock->provider, u"F1"_s);
        QCOMPARE(stock->productkey, u"P1"_s);
        QCOMPARE(stock->auteur, SignedInShop::uid());
        // The untouched date is the form's creation, not the press.
        QCOMPARE(stock->date, u"2025-01-05 09:00:00.000"_s);
        // Offline, the receipt is queued as a single createStock entry.
        QCOMPARE(queued().size(), 1);
        QCOMPARE(queued().front()->table, u"createStock"_s);
    }

    void pickedDayKeepsTheTimeOfDay()
    {
        // The form opens at 37 minutes past kNine, and the clock then moves on an hour before a
        // day is picked.
        Clock::setFixed(kNine + 37 * 60 * 1000);
        auto *form = openReceipt(storeProduct(u"P1"_s, u"6111"_s));
        Clock::advance(3600 * 1000);
        form->setReceiptDay(QDate(2024, 12, 24));
        QCOMPARE(form->findChild<QLabel *>(u"dateLabel"_s)->text(), u"24-12-2024 "_s);
        // The picked day keeps the time of day from when the form was opened, not the advanced
        // clock.
        QCOMPARE(form->date(), QDateTime(QDate(2024, 12, 24), QTime(9, 37)));
    }

    void phoneChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // A 9-digit number starting with 7 passes. Starting with 6 or being too short gives the
        // invalid message, and an empty field gives its own message.
        QTest::newRow("full, from 7") << u"771234567"_s << QString();
        QTest::newRow("from 6") << u"671234567"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("9 characters") << u"7712345"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("empty") << QString() << u"Veillez saisir un numéro"_s;
    }

    // The phone message label is read only when visible. The form becomes busy exactly when the
    // number is accepted, and an accepted receipt is waited out so it does not run into the next
    // test.
    void phoneChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Addeur *form = openReceipt(storeProduct(u"P1"_s, u"6111"_s));
        fillReceipt(form, u"1"_s, u"1"_s);
        enterNewSupplier(form, u"Sow"_s, typed);
        click(form->findChild<QPushButton *>(u"creerButton"_s));
        auto *label = form->findChild<QLabel *>(u"phoneMessageLabel"_s);
        QCOMPARE(label->isVisible() ? label->text() : QString(), message);
        QCOMPARE(form->busy(), message.isNull());
        if (message.isNull()) {
            QTRY_COMPARE(nav->dialogCount(), 0); // the recording ends within the test
        }
    }

    // The supplier list starts with nothing chosen, showing names in capitals. Pressing create
    // without a choice is refused. Switching to a new supplier and back through the list button
    // clears the choice again, and a second press is refused as well.
    void listeLeavesNoSupplierChosen()
    {
        storeSupplier(u"F1"_s, u"Diop"_s);
        Addeur *form = openReceipt(storeProduct(u"P1"_s, u"6111"_s));
        auto *combo = form->findChild<QComboBox *>(u"providerComboBox"_s);
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), u"DIOP"_s);
        QCOMPARE(combo->currentIndex(), -1);
        fillReceipt(form, u"1"_s, u"1"_s);
        click(form->findChild<QPushButton *>(u"creerButton"_s));
        QCOMPARE(form->findChild<QLabel *>(u"providerMessageLabel"_s)->text(), u"Veillez choisir un fournisseur"_s);
        chooseSupplier(form, 0);
        click(form->findChild<QPushButton *>(u"newProviderButton"_s));
        QVERIFY(form->findChild<QLineEdit *>(u"phoneLineEdit"_s)->isVisible());
        click(form->findChild<QPushButton *>(u"listeButton"_s));
        QCOMPARE(combo->currentIndex(), -1);
        click(form->findChild<QPushButton *>(u"creerButton"_s));
        QVERIFY(form->findChild<QLabel *>(u"providerMessageLabel"_s)->isVisible());
        QVERIFY(!form->busy());
        // Both refusals left no receipt stored.
        QCOMPARE(Boxes::getStocks()->length(), 0);
    }

    // Offline, a receipt with a new supplier queues two entries: the supplier first, then the
    // receipt. A second press adds nothing.
    void newSupplierOfflineQueuesTwoInOrder()
    {
        auto product = storeProduct(u"P1"_s, u"6111"_s, u"20"_s);
        Addeur *form = openReceipt(product);
        const QString id = form->upidText();
        fillReceipt(form, u"1500"_s, u"2500"_s);
        enterNewSupplier(form, u"Sow"_s, u"771234567"_s);
        auto *creer = form->findChild<QPushButton *>(u"creerButton"_s);
        click(creer);
        click(creer);
        QTRY_COMPARE(nav->dialogCount(), 0);
        const auto entries = queued();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->table, u"user"_s);
        // The supplier's entry is keyed by the form's id, which also becomes the new supplier's
        // uid.
        QCOMPARE(entries[0]->keyp, id);
        QCOMPARE(entries[1]->table, u"createStock"_s);
        // The receipt's entry is keyed by its box key, like the count entries in the inventory
        // tests.
        QCOMPARE(entries[1]->keyp, QString::number(Boxes::getStocks()->lastRecord<AllStock>()->boxKey()));
        QCOMPARE(entries[0]->upid, id);
        QCOMPARE(entries[1]->upid, id);
        // The phone is stored grouped in pairs after the first two digits.
        QCOMPARE(JsonText::stringAt(queuedMap(*entries[0]), u"cit"_s), u"77 123 45 67"_s);
        QCOMPARE(JsonText::stringAt(queuedMap(*entries[1]), u"quant"_s), u"1 500"_s);
        QCOMPARE(JsonText::stringAt(queuedMap(*entries[1]), u"provider"_s), id);
        const auto user = Boxes::getUsers()->lastRecord<AllUser>();
        QCOMPARE(user->uid, id);
        QCOMPARE(user->role, u"2"_s);
        QCOMPARE(Boxes::getStocks()->length(), 1);
        // Stock 20 plus 1500 gives 1520.
        QCOMPARE(product->quant, u"1520"_s);
    }

    // Online, the supplier request goes before the receipt request. Both are recorded as sent and
    // nothing is queued.
    void newSupplierOnlineSendsTwoInOrder()
    {
        startService();
        auto product = storeProduct(u"P1"_s, u"6111"_s, u"20"_s);
        Addeur *form = openReceipt(product);
        const QString id = form->upidText();
        fillReceipt(form, u"3"_s, u"100"_s);
        enterNewSupplier(form, u"Sow"_s, u"771234567"_s);
        click(form->findChild<QPushButton *>(u"creerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        const auto all = service->requests();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].operation, u"users"_s);
        QCOMPARE(all[0].fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"avatar"_s, u"email"_s, u"role"_s, u"uid"_s,
                                                   u"cin"_s, u"cit"_s, u"device"_s, u"data"_s}));
        QCOMPARE(all[1].operation, u"createStock"_s);
        QCOMPARE(all[1].fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"pid"_s, u"date"_s, u"quant"_s, u"prix"_s,
                                                   u"provider"_s, u"cin"_s, u"cit"_s, u"device"_s, u"data"_s}));
        QCOMPARE(all[1].field(u"provider"_s), id);
        const Json envelope = *JsonText::read(all[1].field(u"data"_s).toUtf8());
        // The receipt's change is sent under the "stock" table, while the request itself goes to
        // createStock.
        QCOMPARE(JsonText::stringAt(envelope.at(0), u"table"_s), u"stock"_s);
        QCOMPARE(Boxes::getIndates()->length(), 2);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // The store refuses the receipt after the new supplier is stored: the
    // supplier's change still goes out (sent online, queued offline), the
    // form stays open, and the retry names the same supplier.
    void refusedReceiptKeepsOneSupplierAndItsChange_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }

    // Fails the receipt's store after the new supplier is stored, then lets the same press
    // succeed. Exactly one supplier must result, and its change must go out only once.
    void refusedReceiptKeepsOneSupplierAndItsChange()
    {
        QFETCH(bool, online);
        if (online) {
            startService();
        }
        // The store is closed, switched to the refusing file system, and reopened, so every box
        // writes through it from now on.
        files = std::make_unique<RefusingFileSystem>();
        shop->store().closeAll();
        shop->store().setFileSystem(files.get());
        openRecordBoxes(shop->store());
        auto product = storeProduct(u"P1"_s, u"6111"_s, u"20"_s);
        // The refusal starts only after the product is stored, and it hits only files named
        // "stocks".
        files->refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"stocks"; };

        Addeur *form = openReceipt(product);
        const QString id = form->upidText();
        fillReceipt(form, u"5"_s, u"100"_s);
        enterNewSupplier(form, u"Sow"_s, u"771234567"_s);
        auto *creer = form->findChild<QPushButton *>(u"creerButton"_s);
        click(creer);
        // The failed save ends with the form no longer busy and still open. No stock is stored,
        // the stock value is unchanged, and the supplier is kept.
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy(), 10000);
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(Boxes::getStocks()->length(), 0);
        QCOMPARE(product->quant, u"20"_s);
        QCOMPARE(Boxes::getAllFournisseurs().size(), 1);
        if (online) {
            QCOMPARE(service->requests(u"users"_s).size(), 1);
            QCOMPARE(service->requests(u"createStock"_s).size(), 0);
            QCOMPARE(Boxes::getUpdates()->length(), 0);
        } else {
            const auto entries = queued();
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries[0]->table, u"user"_s);
            QCOMPARE(entries[0]->keyp, id);
        }

        // The disk has room again: the retry stores the receipt only.
        files->refuses = nullptr;
        // The same form is pressed again with the disk working.
        click(creer);
        QTRY_COMPARE_WITH_TIMEOUT(nav->dialogCount(), 0, 10000);
        const auto suppliers = Boxes::getAllFournisseurs();
        // Still one supplier, with the same uid, so the retry did not create a second one.
        QCOMPARE(suppliers.size(), 1);
        QCOMPARE(suppliers.front()->uid, id);
        QCOMPARE(suppliers.front()->nom, u"Sow"_s);
        QCOMPARE(Boxes::getStocks()->length(), 1);
        QCOMPARE(Boxes::getStocks()->lastRecord<AllStock>()->provider, id);
        // Stock 20 plus 5 gives 25.
        QCOMPARE(product->quant, u"25"_s);
        if (online) {
            // The supplier was sent only once, by the first press.
            QCOMPARE(service->requests(u"users"_s).size(), 1);
            const auto receipts = service->requests(u"createStock"_s);
            QCOMPARE(receipts.size(), 1);
            QCOMPARE(receipts[0].field(u"provider"_s), id);
            // The receipt names the supplier by uid and carries the supplier's name in cin.
            QCOMPARE(receipts[0].field(u"cin"_s), u"Sow"_s);
        } else {
            const auto entries = queued();
            QCOMPARE(entries.size(), 2);
            QCOMPARE(entries[0]->table, u"user"_s);
            QCOMPARE(entries[1]->table, u"createStock"_s);
            QCOMPARE(JsonText::stringAt(queuedMap(*entries[1]), u"provider"_s), id);
        }
    }
};

QTEST_MAIN(LabelsTest)
#include "tst_labels.moc"
