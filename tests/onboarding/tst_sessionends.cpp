#include "tst_sessionends.h"

#include "boxesonfiles.h"
#include "preferencesduringreplacement.h"
#include "refusingfilesystem.h"
#include "testhttpserver.h"
#include "testrecords.h"

#include "crm/busybutton.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/logout.h"
#include "navigation/src/navbar.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "registration/create_shop.h"
#include "registration/register.h"
#include "shop/boutique.h"
#include "shop/updates.h"
#include "startup.h"
#include "store/box.h"
#include "sync/pendingcreation.h"
#include "sync/pendingreplacement.h"
#include "sync/sessionwork.h"
#include "sync/syncboxes.h"
#include "vente/paymentdialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

// What the preferences' file says, read as the next start reads it.
QString fileSays(const QString &path, const QString &key)
{
    Preferences read(path, nullptr);
    return read.load() ? read.getString(key) : u"<unreadable>"_s;
}

void addProduct(const QString &pid)
{
    auto p = blankRecord<AllProduct>();
    p->pid = pid;
    p->nom = u"Riz"_s;
    storeRecord(Boxes::getProducts(), p);
}

void queueChange(const QString &upid, const QString &auteur)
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

bool showsCombo(QComboBox *box)
{
    auto *stack = qobject_cast<QStackedWidget *>(box->parentWidget());
    return stack && stack->currentWidget() == box;
}

void choose(QComboBox *box, int index)
{
    box->setFocus();
    while (box->currentIndex() < index) {
        QTest::keyClick(box, Qt::Key_Down);
    }
}

void fillForm(QWidget *screen)
{
    retype(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Chez Awa"_s);
    retype(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    auto *category = child<QComboBox>(screen, u"categoryComboBox"_s);
    auto *ville = child<QComboBox>(screen, u"villeComboBox"_s);
    QTRY_VERIFY(showsCombo(category) && ville->count() == 6);
    choose(category, 4);
    choose(ville, 1);
    retype(child<QLineEdit>(screen, u"adresseLineEdit"_s), u"Rue 10 Medina"_s);
}

void pressLogout(Navigator &nav)
{
    nav.replaceWithHome();
    auto *home = qobject_cast<Home *>(nav.currentPage());
    QVERIFY(home);
    QTest::mouseClick(child<NavBarItem>(home, u"logoutButton"_s), Qt::LeftButton);
}

} // namespace

void TestSessionEnds::init()
{
    fx = std::make_unique<OnboardingFixture>();
    fx->signedUp(fx->service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s));
    alerts.clear();
    Alerts::setHandler([this](const Alerts::Alert &alert) {
        alerts << alert.text;
        return 0;
    });
}

void TestSessionEnds::cleanup()
{
    Alerts::resetHandler();
    fx->prefs.setFileSystem(nullptr);
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    fx.reset();
}

QString TestSessionEnds::currentShop()
{
    const StandinAccount owner = *fx->service.account(u"77 123 45 67"_s);
    const QString current = fx->service.seedShop(owner, u"Première"_s);
    fx->prefs.setStrings({{u"shopid"_s, current},
                          {u"boutique"_s, u"Première"_s},
                          {u"role"_s, u"4"_s},
                          {u"connect"_s, Startup::loggedInMarker()}});
    addProduct(u"OLD"_s);
    return current;
}

// The creation's download has its preferences refused once: the file and
// memory still name the shop before, so the next "Terminer" finds its own
// note and goes on with the shop it made: one shop, the owner's data in it.
void TestSessionEnds::creationWhosePreferencesWereRefusedGoesOnWithItsShop_data()
{
    QTest::addColumn<bool>("overAShop");
    QTest::newRow("over the current shop") << true;
    QTest::newRow("at the onboarding") << false;
}

void TestSessionEnds::creationWhosePreferencesWereRefusedGoesOnWithItsShop()
{
    QFETCH(bool, overAShop);
    const QString before = overAShop ? currentShop() : QString();
    const QString token = fx->prefs.getString(Preferences::tokenKey());
    if (!overAShop) {
        queueChange(u"1718000000001"_s, token); // the owner's own, made before any shop
    }
    const PreferencesDuringReplacement refuses(fx->prefs.filePath());
    RefusingFileSystem files;
    files.failFiles(refuses, false);
    fx->prefs.setFileSystem(&files);

    auto *screen = new CreateShop;
    if (overAShop) {
        fx->nav->showPageDialog(screen, 720);
    } else {
        fx->nav->push(screen);
    }
    fillForm(screen);
    click(screen, u"terminerButton"_s);
    auto *label = child<QLabel>(screen, u"creationErrorLabel"_s);
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(),
             CreateShop::noDataText() + u"\n"_s + Startup::writeFailureText(u"No space left on device"_s));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCOMPARE(fx->prefs.getString(u"shopid"_s), before.isEmpty() ? QString() : before);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), fileSays(fx->prefs.filePath(), u"shopid"_s));

    fx->prefs.setFileSystem(nullptr);
    click(screen, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCOMPARE(fx->service.requests(u"createShop"_s).size(), 1);
    QCOMPARE(fx->service.shops().size(), overAShop ? 2 : 1);
    const QString created = fx->service.shops().constLast().id;
    QVERIFY(created != before);
    QCOMPARE(fileSays(fx->prefs.filePath(), u"shopid"_s), created);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), created);
    QVERIFY(!PendingCreation::read());
    QVERIFY(!PendingReplacement::isPending());
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    if (!overAShop) {
        // The owner's change went to the shop made, and only there.
        const QList<StandinChange> log = fx->service.changeLog(created);
        QVERIFY(std::any_of(log.begin(), log.end(),
                            [](const StandinChange &c) { return c.writerUpid == u"1718000000001"; }));
    }
}

QString TestSessionEnds::otherShop()
{
    const StandinAccount owner = *fx->service.account(u"77 123 45 67"_s);
    const QString other = fx->service.seedShop(owner, u"Chez Fatou"_s, u"5"_s);
    const QJsonObject row{
        {u"pid"_s, u"NEW"_s},           {u"nom"_s, u"Mil"_s}, {u"upcean"_s, u"11NEW"_s}, {u"prix"_s, u"500"_s},
        {u"image"_s, u"default.png"_s}, {u"quant"_s, u"3"_s}, {u"tpd"_s, u"Produit"_s},  {u"typec"_s, u""_s}};
    if (fx->service.seedChange(other, u"product"_s, u"create"_s, row, owner.token).isEmpty()) {
        qFatal("the other shop's product was not seeded");
    }
    return other;
}

void TestSessionEnds::switchToOtherShop()
{
    auto *page = new Boutique;
    fx->nav->push(page);
    auto *view = page->findChild<QListView *>(u"shopsListView"_s);
    QVERIFY(view);
    QTRY_COMPARE(view->model()->rowCount(), 2);
    const QModelIndexList fatou
        = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, u"Fatou"_s, 1, Qt::MatchContains);
    QCOMPARE(fatou.size(), 1);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(fatou.at(0)).center());
}

// A shop switch whose preferences the disk refuses (the boxes already
// emptied for the other shop), then on a sound disk the next
// synchronisation; or first a logout and a start, which download nothing
// but let the preferences name the other shop, whose boxes are empty. The
// synchronisation finishes it: the preferences name the shop whose data
// the boxes hold, and no note is left.
void TestSessionEnds::switchLeftUnfinishedIsFinishedByTheNextSynchronisation_data()
{
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("at once") << false;
    QTest::newRow("after a logout and a start") << true;
}

void TestSessionEnds::switchLeftUnfinishedIsFinishedByTheNextSynchronisation()
{
    QFETCH(bool, signedOut);
    const QString first = currentShop();
    const QString other = otherShop();
    const QString prefsFile = fx->prefs.filePath();
    const PreferencesDuringReplacement refuses(prefsFile);
    RefusingFileSystem files;
    files.failFiles(refuses, false);
    fx->prefs.setFileSystem(&files);

    switchToOtherShop();
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.at(0), Startup::writeFailureText(u"No space left on device"_s));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QVERIFY(PendingReplacement::isPending());
    QCOMPARE(fx->prefs.getString(u"shopid"_s), first); // memory is the file
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), first);
    QCOMPARE(Boxes::getProducts()->length(), 0);

    fx->prefs.setFileSystem(nullptr);
    Navigator *window = fx->nav.get();
    if (signedOut) {
        pressLogout(*fx->nav);
        QTRY_VERIFY(qobject_cast<Register *>(fx->nav->currentPage()));
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(fileSays(prefsFile, u"connect"_s), Logout::loggedOutMarker());
        QCOMPARE(fileSays(prefsFile, u"shopid"_s), other);
        QCOMPARE(fileSays(prefsFile, u"boutique"_s), u"Chez Fatou"_s);
        QCOMPARE(fx->startAgain(), 0);
        window = fx->startup->window();
        QVERIFY(qobject_cast<Register *>(window->currentPage()));
        QVERIFY(PendingReplacement::isPending());
        QCOMPARE(fileSays(prefsFile, u"shopid"_s), other);
        QCOMPARE(fx->service.requests(u"indates"_s).size(), 0);
    } else {
        window->replaceWithHome();
    }
    window->pushFromBottom(new MakeUpdates);
    QTRY_VERIFY(!PendingReplacement::isPending());
    QTRY_VERIFY(qobject_cast<Home *>(window->currentPage()));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), other);
    QCOMPARE(fileSays(prefsFile, u"boutique"_s), u"Chez Fatou"_s);
    QCOMPARE(fileSays(prefsFile, u"connect"_s), Startup::loggedInMarker());
    QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    QCOMPARE(fx->service.requests(u"indates"_s).size(), 1);
    QCOMPARE(alerts.size(), 1);
}

// A switch stopped after its note, before its first box was emptied (the
// disk refusing that emptying leaves the files as a kill there does), then
// a start offline. The boxes of the shop left are emptied before the
// preferences name the new shop, so nothing of it is sold under the new
// one; while a change of the shop left waits in the queue they keep naming
// it, and the next synchronisation sends the change there before the new
// shop's data comes. A sale of the new shop's product then reaches the new
// shop only.
void TestSessionEnds::switchCutAfterItsNoteNeverRenamesTheBoxes_data()
{
    QTest::addColumn<bool>("changeWaits");
    QTest::newRow("nothing waits") << false;
    QTest::newRow("a change of the shop left waits") << true;
}

void TestSessionEnds::switchCutAfterItsNoteNeverRenamesTheBoxes()
{
    QFETCH(bool, changeWaits);
    const QString first = currentShop();
    const QString other = otherShop();
    const QString uid = fx->prefs.getString(u"uid"_s);
    const QString prefsFile = fx->prefs.filePath();
    RefusingFileSystem files;
    files.truncate = [](BoxFileSystem::File &real, const QString &path, qint64 size, QString *error) {
        if (size == 0 && QFileInfo(path).baseName() == u"prodcts"_s) {
            *error = u"No space left on device"_s;
            return false;
        }
        return real.truncate(size, error);
    };
    const BoxesOnFiles onFiles(fx->store, files);

    switchToOtherShop();
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.at(0), Startup::writeFailureText(u"No space left on device"_s));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QVERIFY(PendingReplacement::isPending());
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), first);
    QCOMPARE(Boxes::getProduct(u"OLD"_s).size(), 1);
    if (changeWaits) {
        queueChange(u"1718000000009"_s, fx->prefs.getString(Preferences::tokenKey())); // made offline meanwhile
    }

    files.truncate = nullptr;
    fx->online.setReachable(false);
    QCOMPARE(fx->startAgain(), 0);
    Navigator *window = fx->startup->window();
    QTRY_VERIFY(qobject_cast<Home *>(window->currentPage())); // the synchronisation it opened found no network
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QVERIFY(PendingReplacement::isPending());
    QCOMPARE(Boxes::getProducts()->length(), 0); // nothing of the shop left to sell
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), changeWaits ? first : other);

    fx->online.setReachable(true);
    window->pushFromBottom(new MakeUpdates);
    QTRY_VERIFY(!PendingReplacement::isPending());
    QTRY_VERIFY(qobject_cast<Home *>(window->currentPage()));
    QTRY_VERIFY(!SessionWork::instance().isBusy());
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), other);
    QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    const auto logged = [this](const QString &shop, const std::function<bool(const StandinChange &)> &which) {
        const QList<StandinChange> log = fx->service.changeLog(shop);
        return int(std::count_if(log.begin(), log.end(), which));
    };
    const auto waiting = [](const StandinChange &c) { return c.writerUpid == u"1718000000009"; };
    QCOMPARE(logged(first, waiting), changeWaits ? 1 : 0);
    QCOMPARE(logged(other, waiting), 0);

    // A sale of the new shop's product, from its till.
    storeOpenRegister(u"C1"_s, uid, u"2024-06-10 08:00:00.000"_s);
    auto *sales = new Dashboards;
    window->push(sales);
    QPushButton *tile = nullptr;
    QTRY_VERIFY((tile = sales->findChild<QPushButton *>(u"productTileButton"_s)));
    QTest::mouseClick(tile, Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(sales, u"recuLineEdit"_s), u"500"_s);
    QTest::mouseClick(child<QPushButton>(sales, u"venteButton"_s), Qt::LeftButton);
    auto *payment = qobject_cast<PaymentDialog *>(window->topDialog());
    QVERIFY(payment);
    QTest::mouseClick(child<QPushButton>(payment, u"carteTileButton"_s), Qt::LeftButton);
    const auto sale = [](const StandinChange &c) { return c.table == u"vente"; };
    QTRY_COMPARE(logged(other, sale), 1);
    QCOMPARE(logged(first, sale), 0);
}

// A download cut after it emptied the boxes, "teamse" among them, then a
// logout and a start against a service that trickles its answer, or never
// answers: neither sends anything, the login screen comes at once, and the
// replacement stays noted for the next synchronisation. The user's own
// account, kept by the note, is back in "teamse" so that she can sign in;
// it is not queued: the download that finishes the replacement does that.
void TestSessionEnds::logoutAndStartDoNotWaitForTheService_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("a service that trickles") << int(TestHttpServer::Mode::Trickle);
    QTest::newRow("a service that never answers") << int(TestHttpServer::Mode::Hang);
}

void TestSessionEnds::logoutAndStartDoNotWaitForTheService()
{
    QFETCH(int, mode);
    const QString current = currentShop();
    const QString uid = fx->prefs.getString(u"uid"_s);
    addBlank<AllTeam>(Boxes::getTeams(), [&uid](AllTeam &t) {
        t.tid = u"T1"_s;
        t.uid = uid;
        t.telephone = u"771234567"_s;
        t.password = u"abc"_s;
        t.role = u"Gerant"_s;
        t.actif = u"1"_s;
    });
    const auto note = PendingReplacement::prepare(current, {{u"boutique"_s, u"Première"_s}}, uid);
    QVERIFY(PendingReplacement::begin(note));
    QVERIFY(SyncBoxes::empty(SyncBoxes::synchronisation()));
    QCOMPARE(Boxes::getTeams()->length(), 0);

    TestHttpServer service;
    QVERIFY(service.listen());
    service.setReply({200, "[" + QByteArray(100000, ' ') + "]", TestHttpServer::Mode(mode), 20});
    qputenv("VUNO_SERVICE_URL", service.baseUrl().toUtf8());
    const auto back = qScopeGuard([this] { qputenv("VUNO_SERVICE_URL", fx->service.url().toEncoded()); });

    pressLogout(*fx->nav);
    QTRY_VERIFY(qobject_cast<Register *>(fx->nav->currentPage()));
    const QString prefsFile = fx->prefs.filePath();
    QCOMPARE(fileSays(prefsFile, u"connect"_s), Logout::loggedOutMarker());
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), current);
    QVERIFY(PendingReplacement::isPending());
    QCOMPARE(Boxes::getUserTeam(uid).size(), 1);
    QVERIFY(!Boxes::getTeamPass(u"771234567"_s, u"abc"_s).isEmpty());
    QCOMPARE(Boxes::getUpdates()->length(), 0);

    QCOMPARE(fx->startAgain(), 0);
    QVERIFY(qobject_cast<Register *>(fx->startup->window()->currentPage()));
    QVERIFY(PendingReplacement::isPending());
    QCOMPARE(Boxes::getUserTeam(uid).size(), 1);
    QVERIFY(service.requests().isEmpty());
}

// A logout that finds a switch noted for another shop, the disk refusing
// the preferences (the till stays signed in on Home) or the emptying of a
// box (signed out, the preferences still naming the shop whose data the
// boxes hold): either refusal is said, with the disk's words.
void TestSessionEnds::refusalWhileTheLogoutSettlesAReplacementIsSaid_data()
{
    QTest::addColumn<bool>("preferences");
    QTest::newRow("the preferences refused") << true;
    QTest::newRow("a box's emptying refused") << false;
}

void TestSessionEnds::refusalWhileTheLogoutSettlesAReplacementIsSaid()
{
    QFETCH(bool, preferences);
    const QString first = currentShop();
    const QString other = otherShop();
    const auto note = PendingReplacement::prepare(other, {{u"shopid"_s, other}, {u"boutique"_s, u"Chez Fatou"_s}},
                                                  fx->prefs.getString(u"uid"_s));
    QVERIFY(PendingReplacement::begin(note));
    const QString prefsFile = fx->prefs.filePath();
    const QString error = u"No space left on device"_s;
    RefusingFileSystem files;
    std::optional<BoxesOnFiles> onFiles;
    if (preferences) {
        files.failFiles([&prefsFile](const QString &path) { return path.startsWith(prefsFile); }, false);
        fx->prefs.setFileSystem(&files);
    } else {
        files.truncate = [error](BoxFileSystem::File &real, const QString &path, qint64 size, QString *why) {
            if (size == 0 && QFileInfo(path).baseName() == u"stocks"_s) {
                *why = error;
                return false;
            }
            return real.truncate(size, why);
        };
        onFiles.emplace(fx->store, files, [this] { fx->nav.reset(); });
    }

    pressLogout(*fx->nav);
    QTRY_COMPARE(alerts.size(), 1);
    if (preferences) {
        QCOMPARE(alerts.at(0), Logout::refusedText(error));
        QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
        QCOMPARE(fileSays(prefsFile, u"connect"_s), Startup::loggedInMarker());
    } else {
        QCOMPARE(alerts.at(0), Startup::writeFailureText(error));
        QTRY_VERIFY(qobject_cast<Register *>(fx->nav->currentPage()));
        QCOMPARE(fileSays(prefsFile, u"connect"_s), Logout::loggedOutMarker());
    }
    QCOMPARE(fileSays(prefsFile, u"shopid"_s), first);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), first);
    QVERIFY(PendingReplacement::isPending());
}

// The synchronisation page's last write (`connect`, after an upload with
// no download) refused: it says so with the disk's words, on Home.
void TestSessionEnds::synchronisationSaysARefusedSignIn()
{
    currentShop();
    addBlank<AllIndate>(Boxes::getIndates(), [](AllIndate &i) {
        i.upid = u"S0"_s;
        i.inid = u"1718000000000"_s;
    });
    queueChange(u"1718000000001"_s, fx->prefs.getString(Preferences::tokenKey()));
    const QString prefsFile = fx->prefs.filePath();
    RefusingFileSystem files;
    files.failFiles([&prefsFile](const QString &path) { return path.startsWith(prefsFile); }, false);
    fx->prefs.setFileSystem(&files);
    fx->nav->replaceWithHome();
    fx->nav->pushFromBottom(new MakeUpdates);
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.at(0), MakeUpdates::failureText(u"No space left on device"_s));
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"updates"_s).size(), 1);
    QCOMPARE(fx->service.requests(u"indates"_s).size(), 0);
}

// A logout whose write the disk refuses says so with the disk's words and
// leaves the till signed in on Home; the next start opens Home, as shown.
void TestSessionEnds::refusedLogoutIsSaidAndTheNextStartAgrees_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QString>("words"); // the disk's error, in French
    QTest::newRow("the write refused") << false << u"disque plein"_s;
    QTest::newRow("the sync refused") << true << u"erreur d'entrée/sortie du disque"_s;
}

void TestSessionEnds::refusedLogoutIsSaidAndTheNextStartAgrees()
{
    QFETCH(bool, sync);
    QFETCH(QString, words);
    currentShop();
    const QString prefsFile = fx->prefs.filePath();
    const QString error = sync ? u"Input/output error"_s : u"No space left on device"_s;
    RefusingFileSystem files;
    files.failFiles([&prefsFile](const QString &path) { return path.startsWith(prefsFile); }, sync, error);
    fx->prefs.setFileSystem(&files);

    pressLogout(*fx->nav);
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.at(0), Logout::refusedText(error));
    QCOMPARE(alerts.at(0), u"La déconnexion n'a pas pu être enregistrée sur le disque : libérez de la place ou "
                           u"vérifiez le disque. ("_s
                 + words + u')');
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
    QCOMPARE(fileSays(prefsFile, u"connect"_s), Startup::loggedInMarker());

    fx->prefs.setFileSystem(nullptr);
    QCOMPARE(fx->startAgain(), 0);
    QVERIFY(qobject_cast<Home *>(fx->startup->window()->currentPage()));
}
