#include "tst_createshop.h"

#include "arrowlook.h"
#include "closedport.h"
#include "onboardingfixture.h"
#include "preferencesduringreplacement.h"
#include "refusingfilesystem.h"
#include "testrecords.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/roundpicture.h"
#include "crm/busybutton.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/logout.h"
#include "navigation/src/navbar.h"
#include "platform/net/jsontext.h"
#include "platform/picker/filechooser.h"
#include "platform/prefs/preferences.h"
#include "registration/create_shop.h"
#include "registration/createpass.h"
#include "registration/register.h"
#include "shop/chart.h"
#include "shop/updates.h"
#include "startup.h"
#include "store/box.h"
#include "sync/pendingcreation.h"
#include "sync/pendingreplacement.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"
#include "sync/syncboxes.h"
#include "vente/salerecorder.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QComboBox *categoryBox(QWidget *screen)
{
    return child<QComboBox>(screen, u"categoryComboBox"_s);
}

QComboBox *villeBox(QWidget *screen)
{
    return child<QComboBox>(screen, u"villeComboBox"_s);
}

bool showsCombo(QComboBox *box)
{
    auto *stack = qobject_cast<QStackedWidget *>(box->parentWidget());
    return stack && stack->currentWidget() == box;
}

QString placeText(QWidget *screen, const QString &name)
{
    auto *label = child<QLabel>(screen, name);
    auto *stack = qobject_cast<QStackedWidget *>(label->parentWidget());
    return stack && stack->currentWidget() == label ? label->text() : u"<dropdown>"_s;
}

// Chooses entry `index` of a dropdown with the keyboard, as a user does.
void choose(QComboBox *box, int index)
{
    box->setFocus();
    while (box->currentIndex() < index) {
        QTest::keyClick(box, Qt::Key_Down);
    }
}

// A red square as PNG, padded after its end to exactly `size` bytes.
QByteArray picture(qint64 size)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

void fillForm(QWidget *screen)
{
    retype(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Chez Awa"_s);
    retype(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    QTRY_VERIFY(showsCombo(categoryBox(screen)) && villeBox(screen)->count() == 6);
    choose(categoryBox(screen), 4); // Restaurant
    choose(villeBox(screen), 1);    // Thiès
    retype(child<QLineEdit>(screen, u"adresseLineEdit"_s), u"Rue 10 Medina"_s);
}

// A creation from its dialog whose download answers late; the dialog is
// closed while that answer is on its way.
void createAndCloseDuringTheDownload(OnboardingFixture &fx)
{
    fx.service.setFault(u"indates"_s, StandinFault{0, {}, {}, 2500, false, 1});
    auto *screen = new CreateShop;
    fx.nav->showPageDialog(screen, 720);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx.service.requests(u"indates"_s).size(), 1);
    click(screen, u"backButton"_s);
    QTRY_COMPARE(fx.nav->dialogCount(), 0);
}

void addProduct(const QString &pid)
{
    auto p = blankRecord<AllProduct>();
    p->pid = pid;
    p->nom = u"Riz"_s;
    storeRecord(Boxes::getProducts(), p);
}

void queueChange(const QString &upid, const QString &auteur = u"tok"_s)
{
    auto u = blankRecord<AllUpdate>();
    u->upid = upid;
    u->table = u"product"_s;
    u->keyp = u"1"_s;
    u->auteur = auteur;
    u->action = u"create"_s;
    u->data = BoxValue::List{JsonText::toBox(Json::object({{"pid", "P9"}}))};
    storeRecord(Boxes::getUpdates(), u);
}

} // namespace

void TestCreateShop::init()
{
    fx = std::make_unique<OnboardingFixture>();
    fx->signedUp(fx->service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s));
}

void TestCreateShop::cleanup()
{
    FileChooser::resetHandler();
    fx.reset();
}

void TestCreateShop::listsArriveInEitherOrder_data()
{
    QTest::addColumn<bool>("categoriesFirst");
    QTest::newRow("categories first") << true;
    QTest::newRow("cities first") << false;
}

void TestCreateShop::listsArriveInEitherOrder()
{
    QFETCH(bool, categoriesFirst);
    fx->service.setFault(categoriesFirst ? u"ville"_s : u"catalogue"_s, StandinFault{0, {}, {}, 400, false, 1});
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    const QString first = categoriesFirst ? u"catalogue"_s : u"ville"_s;
    QTRY_COMPARE(fx->service.requests(first).value(0).status, 200);
    if (categoriesFirst) {
        QTRY_VERIFY(showsCombo(categoryBox(screen)));
        // The city dropdown shows, empty, until its list comes.
        QVERIFY(showsCombo(categoryBox(screen)));
        QCOMPARE(categoryBox(screen)->count(), 5);
        QCOMPARE(categoryBox(screen)->itemText(4), u"RESTAURANT"_s);
        QVERIFY(showsCombo(villeBox(screen)));
        QCOMPARE(villeBox(screen)->count(), 0);
    } else {
        // Without the categories neither place shows anything.
        QTest::qWait(50);
        QCOMPARE(placeText(screen, u"categoryLabel"_s), u""_s);
        QCOMPARE(placeText(screen, u"villeLabel"_s), u""_s);
    }
    QTRY_COMPARE(villeBox(screen)->count(), 6);
    QTRY_COMPARE(categoryBox(screen)->count(), 5);
    QVERIFY(showsCombo(categoryBox(screen)) && showsCombo(villeBox(screen)));
    QCOMPARE(villeBox(screen)->itemText(1), u"THIÈS"_s);
}

void TestCreateShop::failedFetchShowsTheTextAndTerminerFetchesAgain()
{
    fx->service.setFault(u"ville"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    QTRY_COMPARE(placeText(screen, u"villeLabel"_s), u"Error during fetching data"_s);
    QTRY_COMPARE(fx->service.requests(u"catalogue"_s).value(0).status, 200);
    // Read here too (the list is filled, behind the text): a press now must not ask for it again.
    QTRY_COMPARE(categoryBox(screen)->count(), 5);
    QCOMPARE(placeText(screen, u"categoryLabel"_s), u"Error during fetching data"_s);

    // "Terminer" with a list missing asks for it again, and creates nothing.
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(villeBox(screen)->count(), 6);
    QVERIFY(showsCombo(categoryBox(screen)));
    QCOMPARE(fx->service.requests(u"ville"_s).size(), 2);
    QCOMPARE(fx->service.requests(u"catalogue"_s).size(), 1);
    QVERIFY(fx->service.requests(u"createShop"_s).isEmpty());
}

// The cities' answer (a 200) is a list of {id, nom} texts, whatever else it
// holds, or the place says the fetch failed; a long one is read too.
void TestCreateShop::citiesAnswerReadAsAList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("shown"); // empty: the failure's text
    const QByteArray numbers = QByteArray("1,").repeated(1024 * 1024) + "1";
    QTest::newRow("other keys, a long run of numbers")
        << QByteArray(R"([{"id":"1","x":[)" + numbers + R"(],"nom":"Dakar"},{"nom":"Thiès","id":"2","id":"3"}])")
        << QStringList{u"DAKAR"_s, u"THIÈS"_s};
    QTest::newRow("an id as a number") << QByteArray(R"([{"id":"1","nom":"Dakar"},{"id":2,"nom":"Thiès"}])")
                                       << QStringList();
    QTest::newRow("a nom missing") << QByteArray(R"([{"id":"1"}])") << QStringList();
    QTest::newRow("an object") << QByteArray(R"({"id":"1","nom":"Dakar"})") << QStringList();
    QTest::newRow("a long run of numbers") << QByteArray("[" + numbers + "]") << QStringList();
    QTest::newRow("cut short") << QByteArray(R"([{"id":"1","nom":"Dakar"},)" + numbers) << QStringList();
}

void TestCreateShop::citiesAnswerReadAsAList()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, shown);
    fx->service.setFault(u"ville"_s, StandinFault{200, body, "application/json", 0, false, 1});
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    QTRY_COMPARE(categoryBox(screen)->count(), 5);
    if (shown.isEmpty()) {
        QTRY_COMPARE(placeText(screen, u"villeLabel"_s), u"Error during fetching data"_s);
        return;
    }
    QTRY_COMPARE(villeBox(screen)->count(), shown.size());
    QVERIFY(showsCombo(villeBox(screen)));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE(villeBox(screen)->itemText(int(i)), shown.at(i));
    }
    QCOMPARE(villeBox(screen)->itemData(1).toString(), u"3"_s);
}

void TestCreateShop::formChecks()
{
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    QTRY_COMPARE(villeBox(screen)->count(), 6);
    retype(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"8812345"_s);
    click(screen, u"terminerButton"_s);
    QCOMPARE(child<QLabel>(screen, u"nomErrorLabel"_s)->text(), u"Veillez saisir le nom de votre boutique"_s);
    QCOMPARE(child<QLabel>(screen, u"telephoneErrorLabel"_s)->text(), u"Le numéro doit commencer par 7"_s);
    QCOMPARE(child<QLabel>(screen, u"categoryErrorLabel"_s)->text(), u"Veillez choisir une catégorie"_s);
    QCOMPARE(child<QLabel>(screen, u"villeErrorLabel"_s)->text(), u"Veillez choisir une ville"_s);
    QCOMPARE(child<QLabel>(screen, u"adresseErrorLabel"_s)->text(), u"Veillez saisir une adresse"_s);
    retype(child<QLineEdit>(screen, u"telephoneLineEdit"_s), QString());
    click(screen, u"terminerButton"_s);
    QCOMPARE(child<QLabel>(screen, u"telephoneErrorLabel"_s)->text(), u"Veillez saisir un numéro"_s);
    QTest::qWait(50);
    QVERIFY(fx->service.requests(u"createShop"_s).isEmpty());
}

void TestCreateShop::createsTheShopAndOpensHome_data()
{
    QTest::addColumn<qint64>("logoSize"); // 0: none chosen
    QTest::addColumn<bool>("logoSent");
    QTest::newRow("no logo") << qint64(0) << false;
    QTest::newRow("100000 bytes") << qint64(100000) << true;
    QTest::newRow("100001 bytes") << qint64(100001) << false;
}

void TestCreateShop::createsTheShopAndOpensHome()
{
    QFETCH(qint64, logoSize);
    QFETCH(bool, logoSent);
    addProduct(u"OLD"_s);
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    QByteArray logo;
    QTemporaryDir files;
    if (logoSize > 0) {
        logo = picture(logoSize);
        const QString path = files.filePath(u"logo.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(logo);
        file.close();
        FileChooser::setHandler([path]() -> std::optional<QString> { return path; });
        click(screen, u"cameraButton"_s);
        QTRY_VERIFY(!child<RoundPicture>(screen, u"logoPicture"_s)->showsFallback());
    }
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));

    const QString logoText = logoSent ? QString::fromLatin1(logo.toBase64()) : u"default.png"_s;
    const auto created = fx->service.requests(u"createShop"_s);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0].fieldNames(), (QStringList{u"token"_s, u"nom"_s, u"telephone"_s, u"adresse"_s, u"typebise"_s,
                                                   u"ville"_s, u"logo"_s}));
    QCOMPARE(created[0].field(u"nom"_s), u"Chez Awa"_s);
    QCOMPARE(created[0].field(u"telephone"_s), u"77 123 45 67"_s);
    QCOMPARE(created[0].field(u"adresse"_s), u"Rue 10 Medina"_s);
    QCOMPARE(created[0].field(u"typebise"_s), u"5"_s);
    QCOMPARE(created[0].field(u"ville"_s), u"2"_s);
    QCOMPARE(created[0].field(u"logo"_s), logoText);
    const QString shopid = fx->service.shops().constLast().id;

    // An empty queue sends nothing; the download asks for the new shop.
    QVERIFY(fx->service.requests(u"updates"_s).isEmpty());
    QCOMPARE(fx->service.requests(u"indates"_s).value(0).field(u"shopid"_s), shopid);

    QStringList written;
    for (const QString &key : fx->prefs.keys()) {
        written << key;
    }
    const QList<std::pair<QString, QString>> expected{
        {u"shopid"_s, shopid},   {u"role"_s, u"4"_s},      {u"valid"_s, u"1"_s},   {u"myshop"_s, u"active"_s},
        {u"logo"_s, logoText},   {u"boutique"_s, u"Chez Awa"_s}, {u"ntel"_s, u"77 123 45 67"_s}, {u"ville"_s, u"2"_s},
        {u"adresseb"_s, u"Rue 10 Medina"_s}, {u"typebise"_s, u"5"_s}};
    for (const auto &[key, value] : expected) {
        QCOMPARE(fx->prefs.getString(key), value);
    }
    QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
    // The old shop's product is gone; the owner's contact came with the download.
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    const auto users = Boxes::getUsers()->records<AllUser>();
    QCOMPARE(users.size(), std::size_t(1));
    QCOMPARE(users[0]->uid, fx->prefs.getString(u"uid"_s));
    QCOMPARE(users[0]->role, u"4"_s);
}

void TestCreateShop::answerBodyIsTheShopIdOnlyWhenItReadsAsOne_data()
{
    QTest::addColumn<QByteArray>("body"); // the 200 answer's
    QTest::addColumn<bool>("id");
    QTest::newRow("digits") << QByteArray("42") << true;
    QTest::newRow("letters, digits and dashes") << QByteArray("SHOP-42_b") << true;
    QTest::newRow("blanks around") << QByteArray(" 42\n") << false;
    QTest::newRow("a JSON error") << QByteArray(R"({"error":"db down"})") << false;
    QTest::newRow("a JSON text") << QByteArray(R"("42")") << false;
    QTest::newRow("a control character") << QByteArray("42\x01") << false;
    QTest::newRow("longer than an id") << QByteArray(PendingCreation::maxIdLength + 1, '7') << false;
    QTest::newRow("a large page") << QByteArray(4 * 1024 * 1024, 'x') << false;
    // The service's word for no shop, and JSON's for no value.
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("NULL") << QByteArray("NULL") << false;
    QTest::newRow("False") << QByteArray("False") << false;
    QTest::newRow("zeros") << QByteArray("00") << false;
    QTest::newRow("minus zero") << QByteArray("-0") << false;
    QTest::newRow("minus zeros") << QByteArray("-000") << false;
    QTest::newRow("zero among digits") << QByteArray("10") << true;
}

// A 200 body that reads as an id is the new shop's, as it came; any other
// is not written anywhere: the next press, the service healthy, asks the
// list and, no shop made, creates one.
void TestCreateShop::answerBodyIsTheShopIdOnlyWhenItReadsAsOne()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, id);
    fx->service.setStrict(false);
    fx->service.setDownloadBody("[]");
    fx->service.setFault(u"createShop"_s, StandinFault{200, body, "text/plain", 0, false, 1});
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    if (id) {
        QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
        QCOMPARE(fx->prefs.getString(u"shopid"_s), QString::fromLatin1(body));
        QCOMPARE(fx->service.requests(u"indates"_s).value(0).field(u"shopid"_s), QString::fromLatin1(body));
        return;
    }
    auto *label = child<QLabel>(screen, u"creationErrorLabel"_s);
    QTRY_COMPARE(label->text(), CreateShop::unconfirmedText());
    QVERIFY(fx->service.requests(u"indates"_s).isEmpty());
    const std::optional<PendingCreation::State> note = PendingCreation::read();
    QVERIFY(note);
    QCOMPARE(note->shopid, u""_s);
    QVERIFY(QFileInfo(fx->dir.filePath(PendingCreation::fileName())).size() < 4096);

    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 2);
    QCOMPARE(fx->service.shops().size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), fx->service.shops().constFirst().id);
    QVERIFY(!PendingCreation::read());
}

void TestCreateShop::failedDownloadWritesNothingAndResumesWithoutASecondShop()
{
    addProduct(u"OLD"_s);
    queueChange(u"1718000000001"_s, fx->prefs.getString(Preferences::tokenKey())); // the user's own
    fx->service.setFault(u"indates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    fillForm(screen);
    const QStringList before = fx->prefs.keys();
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx->service.requests(u"indates"_s).value(0).status, 500);
    // The press's work ends once the answer is read here, not when it is sent.
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCOMPARE(fx->nav->currentPage(), screen);
    QCOMPARE(fx->prefs.keys(), before);
    QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());
    QCOMPARE(Boxes::getProduct(u"OLD"_s).size(), 1);
    // The queue went to the new shop once, answered 200.
    const QString shopid = fx->service.shops().constLast().id;
    QCOMPARE(fx->service.requests(u"updates"_s).size(), 1);
    QCOMPARE(fx->service.requests(u"updates"_s)[0].fieldNames(),
             (QStringList{u"token"_s, u"shopid"_s, u"upid"_s, u"data"_s, u"device"_s}));
    QCOMPARE(fx->service.requests(u"updates"_s)[0].field(u"shopid"_s), shopid);
    QCOMPARE(Boxes::getUpdates()->length(), 0);

    // The next press resumes at the upload: no second shop.
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->service.shops().size(), 1);
    QCOMPARE(fx->service.requests(u"updates"_s).size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);
}

// Pushed by the password screen, the creation is not left from the press
// until Home: not while "?e=createShop" is out, nor once its shop is made
// and its download failed, when the new shop's id lives only here. The next
// press resumes it: one shop, one owner's account.
void TestCreateShop::afterThePasswordItStaysFromThePressToItsShop()
{
    fx->service.setFault(u"createShop"_s, StandinFault{0, {}, {}, 500, false, 1});
    fx->service.setFault(u"indates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    auto *pass = new CreatePass;
    fx->nav->push(pass);
    QTest::keyClicks(child<QLineEdit>(pass, u"passLineEdit"_s), u"awa2024"_s);
    QTest::keyClicks(child<QLineEdit>(pass, u"cpassLineEdit"_s), u"awa2024"_s);
    click(pass, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<CreateShop *>(fx->nav->currentPage()));
    QWidget *screen = fx->nav->currentPage();
    QVERIFY(child<QToolButton>(screen, u"backButton"_s)->isEnabled());
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->service.requests(u"createShop"_s)[0].status, 0); // its answer still out
    click(screen, u"backButton"_s);
    QCOMPARE(fx->nav->currentPage(), screen);

    QTRY_COMPARE(fx->service.requests(u"indates"_s).value(0).status, 500);
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCoreApplication::processEvents();
    QVERIFY(!child<QToolButton>(screen, u"backButton"_s)->isEnabled());
    click(screen, u"backButton"_s);
    QCOMPARE(fx->nav->currentPage(), screen);

    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->service.shops().size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), fx->service.shops().constLast().id);
    QCOMPARE(Boxes::getTeams()->length(), 1);
}

void TestCreateShop::currentShopsQueueGoesFirstAndItsFailureCreatesNothing()
{
    // A shop is current (opened from the shop list) with a change waiting.
    const StandinAccount owner = *fx->service.account(u"77 123 45 67"_s);
    const QString current = fx->service.seedShop(owner, u"Première"_s);
    fx->prefs.setString(u"shopid"_s, current);
    queueChange(u"1718000000001"_s);
    fx->service.setFault(u"updates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});

    auto *screen = new CreateShop;
    fx->nav->showPageDialog(screen, 720);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx->service.requests(u"updates"_s).value(0).status, 500);
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QVERIFY(fx->service.requests(u"createShop"_s).isEmpty());
    QCOMPARE(Boxes::getUpdates()->length(), 1);

    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->nav->dialogCount(), 0);
    const auto uploads = fx->service.requests(u"updates"_s);
    QCOMPARE(uploads.size(), 2);
    QCOMPARE(uploads[1].field(u"shopid"_s), current);
    QCOMPARE(fx->service.changeLog(current).size(), 1);
    const QString created = fx->service.shops().constLast().id;
    QVERIFY(created != current);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), created);
}

// At the onboarding the queue holds what another person's sign-up left,
// and the queue cannot be written, so it cannot be removed: the creation
// stops after the shop is made, sends nothing of it and replaces nothing.
// With the disk working again the next press goes on from there: one shop,
// nothing of the other person's sent.
void TestCreateShop::onboardingQueueThatCannotBeSortedSendsNothing()
{
    RefusingFileSystem files;
    const auto closeBoxesFirst = qScopeGuard([this] { fx->store.closeAll(); }); // the boxes use `files`
    fx->store.closeAll();
    fx->store.setFileSystem(&files);
    openRecordBoxes(fx->store);
    queueChange(u"1718000000001"_s, u"another-token"_s);
    files.refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"updatess"; };
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx->service.requests(u"createShop"_s).value(0).status, 200);
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QVERIFY(fx->service.requests(u"updates"_s).isEmpty());
    QVERIFY(fx->service.requests(u"indates"_s).isEmpty());
    QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());
    QCOMPARE(Boxes::getUpdates()->length(), 1);
    // Said, with the disk's error, and the ring stopped: "Terminer" goes on with the shop made.
    QCOMPARE(child<QLabel>(screen, u"creationErrorLabel"_s)->text(),
             CreateShop::noDataText() + u"\n"_s + Startup::writeFailureText(u"No space left on device"_s));
    QVERIFY(!child<BusyButton>(screen, u"terminerButton"_s)->isBusy());

    files.refuses = nullptr;
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.shops().size(), 1);
    QVERIFY(fx->service.requests(u"updates"_s).isEmpty());
    QCOMPARE(Boxes::getUpdates()->length(), 0);
}

QString TestCreateShop::currentShop()
{
    const StandinAccount owner = *fx->service.account(u"77 123 45 67"_s);
    const QString current = fx->service.seedShop(owner, u"Première"_s);
    fx->prefs.setString(u"shopid"_s, current);
    fx->prefs.setString(u"boutique"_s, u"Première"_s);
    fx->prefs.setString(u"connect"_s, Startup::loggedInMarker());
    addProduct(u"OLD"_s);
    return current;
}

void TestCreateShop::closedDuringItsDownloadEndsWhollyOneShop_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("good answer: the new shop") << true;
    QTest::newRow("failed answer: the current shop") << false;
}

void TestCreateShop::closedDuringItsDownloadEndsWhollyOneShop()
{
    QFETCH(bool, good);
    const QString current = currentShop();
    fx->service.setFault(u"indates"_s, StandinFault{good ? 0 : 500, "oops", "text/plain", 300, false, 1});
    auto *screen = new CreateShop;
    fx->nav->showPageDialog(screen, 720);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx->service.requests(u"indates"_s).size(), 1);
    // Closed by its back arrow while the answer is on its way.
    click(screen, u"backButton"_s);
    QTRY_COMPARE(fx->nav->dialogCount(), 0);
    QTRY_COMPARE(fx->service.requests(u"indates"_s).value(0).status, good ? 200 : 500);
    if (good) {
        QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
        const QString created = fx->service.shops().constLast().id;
        QCOMPARE(fx->prefs.getString(u"shopid"_s), created);
        QCOMPARE(fx->prefs.getString(u"boutique"_s), u"Chez Awa"_s);
        QCOMPARE(fx->prefs.getString(u"typebise"_s), u"5"_s);
        QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
        QCOMPARE(Boxes::getIndates()->length(), 1); // the new shop's one batch: the owner's contact
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(fx->prefs.getString(u"shopid"_s), current);
        QCOMPARE(fx->prefs.getString(u"boutique"_s), u"Première"_s);
        QCOMPARE(Boxes::getProduct(u"OLD"_s).size(), 1);
        QVERIFY(!PendingReplacement::isPending());
    }
}

void TestCreateShop::everyPressSendsTheCurrentShopsQueueUnderIt()
{
    const QString current = currentShop();
    queueChange(u"1718000000001"_s);
    fx->service.setFault(u"indates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    auto *screen = new CreateShop;
    fx->nav->showPageDialog(screen, 720);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_COMPARE(fx->service.requests(u"indates"_s).value(0).status, 500);
    // The press's work ends once the answer is read here, not when it is sent.
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    const QString created = fx->service.shops().constLast().id;
    QVERIFY(created != current);
    const auto createdLog = fx->service.changeLog(created).size(); // the owner's contact

    // A sale of the current shop queued meanwhile; the second press sends it
    // under the current shop before the new shop's download.
    queueChange(u"1718000000002"_s);
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    const auto uploads = fx->service.requests(u"updates"_s);
    QCOMPARE(uploads.size(), 2);
    for (const auto &upload : uploads) {
        QCOMPARE(upload.field(u"shopid"_s), current);
    }
    QCOMPARE(fx->service.changeLog(current).size(), 2);
    QCOMPARE(fx->service.changeLog(created).size(), createdLog);
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), created);
}

void TestCreateShop::shopCreatedOverAnotherStartsClean()
{
    currentShop();
    const QString uid = fx->prefs.getString(u"uid"_s);
    // The first shop's register open, its validations, tables, orders, counts,
    // download marks and team: the user and a cashier.
    auto member = [](const QString &memberUid, const QString &phone) {
        addBlank<AllTeam>(Boxes::getTeams(), [&](AllTeam &t) {
            t.uid = memberUid;
            t.tid = memberUid + u"-T"_s;
            t.telephone = phone;
            t.password = u"abc"_s;
            t.lastpass = u"1"_s;
            t.role = u"Gerant"_s;
            t.actif = u"1"_s;
        });
    };
    member(uid, u"771234567"_s);
    member(u"CASHIER"_s, u"770000000"_s);
    addBlank<AllCaisse>(Boxes::getCaisses(), [](AllCaisse &c) { 
        c.cid = u"C1"_s;
        c.etat = u"0"_s;
     });
    addBlank<AllValidcaisse>(Boxes::getValidcaisses(), [](AllValidcaisse &v) { v.vcid = u"VC1"_s; });
    addBlank<AllTabale>(Boxes::getTabales(), [](AllTabale &t) { t.tabid = u"T1"_s; });
    addBlank<AllVentab>(Boxes::getVentabs(), [](AllVentab &o) { o.tabid = u"T1"_s; });
    addBlank<AllInventory>(Boxes::getInventors(), [](AllInventory &i) { i.invid = u"I1"_s; });
    addBlank<AllLast>(Boxes::getLasts(), [](AllLast &l) { l.lastid = u"41"_s; });

    auto *screen = new CreateShop;
    fx->nav->showPageDialog(screen, 720);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"shopid"_s), fx->service.shops().constLast().id);
    for (Box *box : {Boxes::getCaisses(), Boxes::getValidcaisses(), Boxes::getTabales(), Boxes::getVentabs(),
                     Boxes::getInventors(), Boxes::getLasts(), Boxes::getProducts()}) {
        QVERIFY2(box->length() == 0, qPrintable(box->name()));
    }
    // The user's own account is kept, and goes to the new shop at the next upload.
    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    QCOMPARE(teams[0]->uid, uid);
    const auto waiting = Boxes::getUpdates()->records<AllUpdate>();
    QCOMPARE(waiting.size(), std::size_t(1));
    QCOMPARE(waiting[0]->table, u"team"_s);
}

// The shell's logout pressed while a new shop's download runs, its dialog
// closed: the logout waits for the download, then signs the user out over
// the new shop's Home; the new shop's data stands under its preferences.
void TestCreateShop::logoutDuringItsDownloadSignsNobodyIn()
{
    const QString current = currentShop();
    fx->prefs.setString(u"role"_s, u"4"_s);
    fx->nav->replaceWithHome();
    auto *home = qobject_cast<Home *>(fx->nav->currentPage());
    QVERIFY(home);
    createAndCloseDuringTheDownload(*fx);
    QVERIFY(ShopDownload::instance().isRunning());

    QTest::mouseClick(home->findChild<NavBarItem *>(u"logoutButton"_s), Qt::LeftButton);
    auto *logout = qobject_cast<Logout *>(fx->nav->currentPage());
    QTRY_VERIFY(logout && logout->findChild<QLabel *>(u"logoutWaitLabel"_s)->isVisible());
    QCOMPARE(logout->findChild<QLabel *>(u"logoutWaitLabel"_s)->text(), u"Une opération est en cours, patientez."_s);
    QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());

    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Register *>(fx->nav->currentPage()), 20000);
    QVERIFY(!ShopDownload::instance().isRunning());
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCoreApplication::processEvents();
    QVERIFY(qobject_cast<Register *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"connect"_s), u"teujou"_s);
    const QString created = fx->service.shops().constLast().id;
    QVERIFY(created != current);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), created);
    QCOMPARE(fx->prefs.getString(u"boutique"_s), u"Chez Awa"_s);
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    QCOMPARE(Boxes::getIndates()->length(), 1);
    QVERIFY(!PendingReplacement::isPending());
}

// A synchronisation asked while a new shop's download runs (its dialog
// closed) starts no second download: the sync tile says why; a download
// asked anyway is refused. The preferences and the boxes then name the new
// shop alone, and the note goes only once its data is whole.
void TestCreateShop::synchronisationDuringItsDownloadIsNotASecondOne()
{
    const QString current = currentShop();
    QList<Alerts::Alert> alerts;
    Alerts::setHandler([&alerts](const Alerts::Alert &alert) {
        alerts << alert;
        return 0;
    });
    const auto restore = qScopeGuard([] { Alerts::resetHandler(); });
    auto *chart = new Chart;
    fx->nav->replaceAll(chart);
    createAndCloseDuringTheDownload(*fx);

    click(chart, u"syncButton"_s);
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts[0].text, u"Une opération est en cours, patientez."_s);
    QCOMPARE(fx->nav->currentPage(), chart);
    std::optional<ShopDownload::Outcome> second;
    ShopDownload::Request r;
    r.session = Session::read();
    r.shopid = current;
    r.emptied = SyncBoxes::synchronisation();
    ShopDownload::instance().run(r, this, [&second](const ShopDownload::Result &result) { second = result.outcome; });
    QTRY_VERIFY(second.has_value());
    QCOMPARE(*second, ShopDownload::Outcome::Busy);

    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(fx->nav->currentPage()), 20000);
    QCOMPARE(fx->service.requests(u"indates"_s).size(), 1);
    const QString created = fx->service.shops().constLast().id;
    QCOMPARE(fx->prefs.getString(u"shopid"_s), created);
    QCOMPARE(fx->prefs.getString(u"boutique"_s), u"Chez Awa"_s);
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    QCOMPARE(Boxes::getIndates()->length(), 1);
    QVERIFY(!PendingReplacement::isPending());
    QCOMPARE(alerts.size(), 1);
}

// A sale asked while a new shop's download replaces the boxes (its dialog
// closed) is not started: it would land among the new shop's records and,
// queued, go up under it. The cashier is told to wait; the cart stays open
// and is paid once the download has ended.
void TestCreateShop::saleDuringItsDownloadWaitsForIt()
{
    currentShop();
    QList<Alerts::Alert> alerts;
    Alerts::setHandler([&alerts](const Alerts::Alert &alert) {
        alerts << alert;
        return 0;
    });
    const auto restore = qScopeGuard([] { Alerts::resetHandler(); });
    createAndCloseDuringTheDownload(*fx);
    QVERIFY(ShopDownload::instance().isRunning());

    const SaleRecorder::Cart cart = SaleRecorder::Cart::ofScreen();
    auto draft = [] {
        SaleWriter::Draft d;
        d.upid = u"1718000000000"_s;
        d.date = Clock::now();
        return d;
    };
    QVERIFY(!SaleRecorder::instance().record(draft(), cart, nullptr, {}));
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts[0].text, u"Une opération est en cours, patientez."_s);
    QVERIFY(SaleRecorder::instance().isOpen(cart));
    QCoreApplication::processEvents();
    QCOMPARE(Boxes::getVentes()->length(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(!ShopDownload::instance().isRunning(), 20000);
    QVERIFY(SaleRecorder::instance().record(draft(), cart, nullptr, {}));
    QTRY_COMPARE(SaleRecorder::instance().stage(cart), SaleRecorder::Stage::Recorded);
    QCOMPARE(Boxes::getVentes()->length(), 1);
    QCOMPARE(fx->service.requests(u"createVente"_s).size(), 1);
    QCOMPARE(fx->service.requests(u"createVente"_s)[0].field(u"shopid"_s), fx->prefs.getString(u"shopid"_s));
}

// A creation that stops short stops its ring and says under "Terminer"
// what the service did, whole and in view at the window's smallest size;
// the back arrow comes back unless a shop was made whose data is not here.
// The next press checks and goes on, to one shop.
void TestCreateShop::failedCreationSaysSoAndTerminerTriesAgain_data()
{
    // Faulted once; "offline": no service for the first press; "disk": the
    // creation cannot be noted.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");   // its answer; 0: the connection closed unanswered
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("handled"); // what it asked was done before its answer
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("backArrow");
    QTest::addColumn<int>("creations"); // "?e=createShop" sent in all
    const QString notCreated = CreateShop::notCreatedText();
    const QString unanswered = CreateShop::unansweredText();
    const QString unconfirmed = CreateShop::unconfirmedText();
    const QByteArray oops("oops");
    QTest::newRow("the creation refused") << u"createShop"_s << 403 << oops << false << notCreated << true << 2;
    QTest::newRow("the creation answered 400") << u"createShop"_s << 400 << oops << false << notCreated << true << 2;
    // A front server's 5xx, a cut, a 200 that holds no id: the shop may
    // be made; the next press finds whether it is, and sends nothing when it is.
    // An answer that came is not said to be missing.
    QTest::newRow("the creation answered 500") << u"createShop"_s << 500 << oops << false << unconfirmed << true << 2;
    QTest::newRow("the creation answered 503") << u"createShop"_s << 503 << oops << false << unconfirmed << true << 2;
    QTest::newRow("the creation made, then answered 500")
        << u"createShop"_s << 502 << oops << true << unconfirmed << true << 1;
    QTest::newRow("the creation cut unanswered") << u"createShop"_s << 0 << oops << false << unanswered << true << 2;
    QTest::newRow("the creation made, its answer cut")
        << u"createShop"_s << 0 << oops << true << unanswered << true << 1;
    QTest::newRow("the creation answered 200 with an error")
        << u"createShop"_s << 200 << QByteArray(R"({"error":"db down"})") << false << unconfirmed << true << 2;
    QTest::newRow("the creation answered 200 empty")
        << u"createShop"_s << 200 << QByteArray() << false << unconfirmed << true << 2;
    QTest::newRow("offline") << u"offline"_s << 0 << oops << false << notCreated << true << 1;
    const QString full = u"\n"_s + Startup::writeFailureText(u"No space left on device"_s);
    QTest::newRow("the creation not noted") << u"disk"_s << 0 << oops << false << notCreated + full << true << 1;
    QTest::newRow("the shop list refused") << u"configs"_s << 500 << oops << false << notCreated << true << 1;
    QTest::newRow("its download failed") << u"indates"_s << 500 << oops << false << CreateShop::noDataText() << false
                                         << 1;
    QTest::newRow("its download refused by the disk")
        << u"disk download"_s << 0 << oops << false << CreateShop::noDataText() + full << false << 1;
}

void TestCreateShop::failedCreationSaysSoAndTerminerTriesAgain()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, handled);
    QFETCH(QString, line);
    QFETCH(bool, backArrow);
    QFETCH(int, creations);
    QVERIFY(AppFonts::load());
    QCOMPARE(fx->nav->size(), QSize(Startup::windowWidth, Startup::windowHeight));
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    fillForm(screen);
    RefusingFileSystem files;
    files.refuses = [](const QString &path) { return path.contains(PendingCreation::fileName()); };
    const auto restore = qScopeGuard([this] { fx->store.setFileSystem(nullptr); });
    // Boxes opened on `files` are closed before it goes.
    const auto closeBoxes = qScopeGuard([this, &operation] {
        if (operation == u"disk download"_s) {
            fx->store.closeAll();
        }
    });
    if (operation == u"offline") {
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
    } else if (operation == u"disk") {
        fx->store.setFileSystem(&files);
    } else if (operation == u"disk download") {
        // The new shop's boxes cannot be emptied for its data.
        files.refuses = nullptr;
        files.truncate = [](BoxFileSystem::File &real, const QString &path, qint64 size, QString *error) {
            if (size == 0 && QFileInfo(path).baseName() == u"prodcts"_s) {
                *error = u"No space left on device"_s;
                return false;
            }
            return real.truncate(size, error);
        };
        fx->store.closeAll();
        fx->store.setFileSystem(&files);
        openRecordBoxes(fx->store);
    } else {
        fx->service.setFault(operation, StandinFault{status, body, "text/plain", 0, status == 0, 1, handled});
    }
    auto *terminer = child<BusyButton>(screen, u"terminerButton"_s);
    auto *label = child<QLabel>(screen, u"creationErrorLabel"_s);
    QVERIFY(!label->isVisible());
    click(screen, u"terminerButton"_s);
    QVERIFY(terminer->isBusy());
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(), line);
    QTRY_VERIFY(showsWhole(label));
    QVERIFY(!terminer->isBusy());
    // What the answer's body held is never taken for an id.
    if (const auto note = PendingCreation::read(); note && !note->shopid.isEmpty()) {
        QCOMPARE(note->shopid, fx->service.shops().value(0).id);
    }
    QVERIFY(!SessionWork::instance().isBusy());
    QCOMPARE(child<QToolButton>(screen, u"backButton"_s)->isEnabled(), backArrow);
    QCOMPARE(fx->nav->currentPage(), screen);

    qputenv("VUNO_SERVICE_URL", fx->service.url().toEncoded());
    fx->store.setFileSystem(nullptr);
    files.truncate = nullptr;
    click(screen, u"terminerButton"_s);
    QVERIFY(!label->isVisible());
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), creations);
    QCOMPARE(fx->service.shops().size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), fx->service.shops().constFirst().id);
    QVERIFY(!PendingCreation::read());
}

// The preferences' write, or their sync, refused as the download of a shop
// made over the current one ends: the line under "Terminer" says so with
// the disk's error, the file of preferences is as it was, and the next
// start, still signed in, finishes the new shop's download.
void TestCreateShop::refusedPreferencesAreFinishedByTheNextStart_data()
{
    QTest::addColumn<bool>("sync");
    QTest::newRow("their write") << false;
    QTest::newRow("their sync") << true;
}

void TestCreateShop::refusedPreferencesAreFinishedByTheNextStart()
{
    QFETCH(bool, sync);
    const QString current = currentShop();
    const QString error = sync ? u"Input/output error"_s : u"No space left on device"_s;
    // Refused once the download is replacing the boxes; the file as the refusal found it.
    const QString prefsFile = fx->prefs.filePath();
    const PreferencesDuringReplacement refuses(prefsFile);
    const auto &before = refuses.before;
    RefusingFileSystem files;
    files.failFiles(refuses, sync, error);
    fx->prefs.setFileSystem(&files);
    const auto restore = qScopeGuard([this] { fx->prefs.setFileSystem(nullptr); });
    const auto fileSays = [&prefsFile](const QString &key) {
        Preferences read(prefsFile, nullptr);
        return read.load() ? read.getString(key) : u"<unreadable>"_s;
    };

    auto *screen = new CreateShop;
    fx->nav->showPageDialog(screen, 720);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    auto *label = child<QLabel>(screen, u"creationErrorLabel"_s);
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(), CreateShop::noDataText() + u"\n"_s + Startup::writeFailureText(error));
    QVERIFY(!SessionWork::instance().isBusy());
    QVERIFY(PendingReplacement::isPending());
    QVERIFY(before->has_value());
    QFile file(prefsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), **before);
    file.close();
    QCOMPARE(fileSays(u"shopid"_s), current);

    // The next start, the disk working again.
    fx->prefs.setFileSystem(nullptr);
    QList<Alerts::Alert> alerts;
    Alerts::setHandler([&alerts](const Alerts::Alert &alert) {
        alerts << alert;
        return 0;
    });
    const auto noHandler = qScopeGuard([] { Alerts::resetHandler(); });
    QCOMPARE(fx->startAgain(), 0);
    Navigator *window = fx->startup->window();
    QVERIFY(qobject_cast<MakeUpdates *>(window->currentPage()));
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts[0].text, Startup::resumeText());
    QTRY_VERIFY(!PendingReplacement::isPending());
    QTRY_VERIFY(qobject_cast<Home *>(window->currentPage()));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    const QString created = fx->service.shops().constLast().id;
    QVERIFY(created != current);
    QCOMPARE(fileSays(u"shopid"_s), created);
    QCOMPARE(fileSays(u"boutique"_s), u"Chez Awa"_s);
    QCOMPARE(fileSays(u"connect"_s), Startup::loggedInMarker());
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
}

// A symbolic link or a folder in the place of a note beside the boxes, or
// of its temporary file, is moved aside at the start, never followed: what
// the link points at keeps its text and its mode, and a creation then goes
// through.
void TestCreateShop::whatStandsInANotesPlaceIsMovedAsideAtTheStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("link");
    for (const QString &note : {PendingCreation::fileName(), PendingReplacement::fileName()}) {
        for (const QString &name : QStringList{note, note + u".tmp"_s}) {
            QTest::addRow("a link as %s", qPrintable(name)) << name << true;
            QTest::addRow("a folder as %s", qPrintable(name)) << name << false;
        }
    }
}

void TestCreateShop::whatStandsInANotesPlaceIsMovedAsideAtTheStart()
{
    QFETCH(QString, name);
    QFETCH(bool, link);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(u"someone-elses.json"_s);
    const QByteArray text = R"({"uid":"someone else","nom":"Chez Awa","before":[]})";
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(target, mode));
    const QDir data(fx->dir.path());
    if (link) {
        QVERIFY(QFile::link(target, data.filePath(name)));
    } else {
        QVERIFY(data.mkpath(name));
        QFile inside(data.filePath(name + u"/kept.txt"_s));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    }

    QCOMPARE(fx->startAgain(), 0);
    const QFileInfo place(data.filePath(name));
    QVERIFY(!place.exists() && !place.isSymbolicLink());
    const QStringList aside = data.entryList({name + u".aside-*"_s}, QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), 1);
    if (link) {
        QCOMPARE(QFileInfo(data.filePath(aside[0])).symLinkTarget(), target);
    } else {
        QVERIFY(QFileInfo::exists(data.filePath(aside[0] + u"/kept.txt"_s)));
    }

    auto *screen = new CreateShop;
    fx->startup->window()->push(screen);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->startup->window()->currentPage()));
    QCOMPARE(fx->service.shops().size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), fx->service.shops().constFirst().id);
    QVERIFY(!PendingCreation::read());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
    QCOMPARE(QFile::permissions(target), mode | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// The program ends while a creation is out, or once it is answered but
// before its data is here; after the restart (a new screen on the same data
// and preferences) the next press, with another name and address typed,
// makes no second shop and goes on with the one made, under the values it
// was made with.
void TestCreateShop::pressAfterACutGoesOnWithTheShopItMade_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("cut before the answer") << false;
    QTest::newRow("cut after the answer, before its data") << true;
}

void TestCreateShop::pressAfterACutGoesOnWithTheShopItMade()
{
    QFETCH(bool, answered);
    if (answered) {
        fx->service.setFault(u"indates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    } else {
        fx->service.setFault(u"createShop"_s, StandinFault{0, {}, {}, 400, false, 1});
    }
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    if (answered) {
        QTRY_VERIFY(child<QLabel>(screen, u"creationErrorLabel"_s)->isVisible());
    } else {
        QTRY_COMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    }
    fx->nav->replaceAll(new QWidget); // the program ends
    QTRY_COMPARE(fx->service.shops().size(), 1);
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    const QString made = fx->service.shops().constFirst().id;
    QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());

    auto *again = new CreateShop;
    fx->nav->replaceAll(again);
    fillForm(again);
    retype(child<QLineEdit>(again, u"nomLineEdit"_s), u"Chez Binta"_s);
    retype(child<QLineEdit>(again, u"adresseLineEdit"_s), u"Rue 12 Medina"_s);
    click(again, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->service.shops().size(), 1);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), made);
    // As the shop was made.
    QCOMPARE(fx->prefs.getString(u"boutique"_s), u"Chez Awa"_s);
    QCOMPARE(fx->prefs.getString(u"adresseb"_s), u"Rue 10 Medina"_s);
    QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
    QVERIFY(!PendingCreation::read());
}

// A creation noted by another user, or over another shop, is not the shop
// this press asks for: it is dropped and a creation of its own is sent.
void TestCreateShop::noteOfAnotherCreationIsDropped_data()
{
    QTest::addColumn<QString>("uid");     // "": this user's
    QTest::addColumn<QString>("current"); // the shop current when it was noted
    QTest::addColumn<QString>("nom");
    QTest::newRow("another user's") << u"OTHER"_s << u""_s << u"Chez Awa"_s;
    QTest::newRow("over another shop") << u""_s << u"S-OLD"_s << u"Chez Awa"_s;
}

void TestCreateShop::noteOfAnotherCreationIsDropped()
{
    QFETCH(QString, uid);
    QFETCH(QString, current);
    QFETCH(QString, nom);
    // A shop of this owner named as the note's, not in its list before: the
    // note's, were the note this press's.
    const StandinAccount owner = *fx->service.account(u"77 123 45 67"_s);
    const QString earlier = fx->service.seedShop(owner, nom);
    PendingCreation::State note;
    note.uid = uid.isEmpty() ? fx->prefs.getString(u"uid"_s) : uid;
    note.current = current;
    note.nom = nom;
    QVERIFY(PendingCreation::write(note));

    auto *screen = new CreateShop;
    fx->nav->push(screen);
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->service.shops().size(), 2);
    QVERIFY(fx->prefs.getString(u"shopid"_s) != earlier);
    QVERIFY(!PendingCreation::read());
}

// The white arrow on the blue band stays in sight under the pointer and
// while pressed: the band's hover panel does not whiten it out.
void TestCreateShop::backArrowStaysVisibleUnderThePointer()
{
    QVERIFY(AppFonts::load());
    auto *screen = new CreateShop;
    fx->nav->push(screen);
    QVERIFY(QTest::qWaitForWindowExposed(fx->nav.get()));
    auto *arrow = child<QToolButton>(screen, u"backButton"_s);
    const ArrowLook idle = arrowLook(arrow);
    QVERIFY(idle.white > 20);
    const QList<ArrowLook> looks = hoveredAndPressed(arrow);
    QCOMPARE(looks.size(), 2);
    QVERIFY2(looks[0].shows(idle), "under the pointer");
    QVERIFY2(looks[1].shows(idle), "pressed");
    QCOMPARE(fx->nav->currentPage(), screen);
}
