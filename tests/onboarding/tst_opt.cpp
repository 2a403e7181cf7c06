#include "tst_opt.h"

#include "preferencesduringreplacement.h"
#include "refusingfilesystem.h"
#include "testrecords.h"

#include "common/appfonts.h"
#include "common/commons.h"
#include "crm/busybutton.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/logout.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "startup.h"
#include "store/box.h"
#include "sync/outbox.h"
#include "sync/pendingreplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Records of this computer before the attachment: the shop's data in some
// of the emptied boxes, and the records that stay (the user's account, the
// register). The queued change names no user and is signed by no token.
void seedLocalBoxes(const QString &uid)
{
    addBlank<AllProduct>(Boxes::getProducts(), [](AllProduct &p) { p.pid = u"OLD"_s; });
    addBlank<AllUser>(Boxes::getUsers(), [](AllUser &u) { u.uid = u"OLDUSER"_s; });
    addBlank<AllUpdate>(Boxes::getUpdates(), [](AllUpdate &u) {
        u.upid = u"1"_s;
        u.table = u"product"_s;
        u.action = u"create"_s;
        u.data = BoxValue::List{JsonText::toBox(Json::object())};
    });
    addBlank<AllIndate>(Boxes::getIndates(), [](AllIndate &i) { i.upid = u"S0"_s; });
    addBlank<AllLast>(Boxes::getLasts(), [](AllLast &l) { l.lastid = u"old"_s; });
    addBlank<AllTabale>(Boxes::getTabales(), [](AllTabale &t) { t.tabid = u"T1"_s; });
    addBlank<AllTeam>(Boxes::getTeams(), [&uid](AllTeam &t) {
        t.tid = u"KEPT"_s;
        t.uid = uid;
    });
    addBlank<AllCaisse>(Boxes::getCaisses(), [](AllCaisse &c) { c.cid = u"KEPT"_s; });
    addBlank<AllValidcaisse>(Boxes::getValidcaisses(), [](AllValidcaisse &v) { v.vcid = u"KEPT"_s; });
}

QString userRow(const StandinAccount &a)
{
    return uR"({"uid":"%1","cin":"%2","cit":"%3","avatar":"default.png","email":"","role":"4","actif":"1"})"_s.arg(
        a.uid, a.nom, a.telephone);
}

// A change queued before any shop, as a sign-up leaves it.
void queueChange(const QString &upid, const QString &table, const QString &auteur, const QString &record)
{
    addBlank<AllUpdate>(Boxes::getUpdates(), [&](AllUpdate &u) {
        u.upid = upid;
        u.table = table;
        u.action = u"create"_s;
        u.auteur = auteur;
        u.data = BoxValue::List{JsonText::toBox(*JsonText::read(record.toUtf8()))};
    });
}

// A manager account as the password screen makes it, and its record map.
void addAccount(const QString &tid, const QString &uid, const QString &telephone)
{
    addBlank<AllTeam>(Boxes::getTeams(), [&](AllTeam &t) {
        t.tid = tid;
        t.uid = uid;
        t.telephone = telephone;
        t.password = u"d"_s + tid;
        t.lastpass = u"1"_s;
        t.actif = u"1"_s;
        t.role = u"Gerant"_s;
    });
}

QString accountMap(const QString &tid, const QString &uid, const QString &telephone)
{
    return uR"({"tid":"%1","uid":"%2","password":"d%1","lastpass":"1","tmpass":"","salaire":"","telephone":"%3",)"
           uR"("date":"","actif":"1","naissance":"","sexe":"","role":"Gerant"})"_s.arg(tid, uid, telephone);
}

// The shop at the service holds the owner's contact and her manager account.
void seedOwner(StandinService &service, const QString &shopid, const StandinAccount &a)
{
    service.seedChange(shopid, u"user"_s, u"create"_s, userRow(a).toUtf8(), a.uid);
    service.seedChange(shopid, u"team"_s, u"create"_s, accountMap(u"T0"_s, a.uid, a.telephone).toUtf8(), a.token);
}

// A disk's error as long as a real one can be.
QString diskError()
{
    return u"No space left on device (writing 4096 bytes at offset 81920 of the box file, kept as it was)"_s;
}

QStringList upidsOf(const QString &entries)
{
    QStringList upids;
    for (const Json &entry : JsonText::read(entries.toUtf8()).value_or(Json::array())) {
        upids << JsonText::stringAt(entry, u"upid"_s);
    }
    return upids;
}

} // namespace

void TestOpt::init()
{
    fx = std::make_unique<OnboardingFixture>();
    account = fx->service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s);
    // What the sign-up wrote: the account, not its token.
    fx->prefs.setString(u"id"_s, account.id);
    fx->prefs.setString(u"uid"_s, account.uid);
    fx->prefs.setString(u"name"_s, account.nom);
    fx->prefs.setString(u"telephone"_s, account.telephone);
    fx->prefs.setString(u"avatar"_s, account.avatar);
    fx->prefs.setString(u"lastpass"_s, account.lastpass);
    fx->prefs.setString(u"role"_s, account.role);
    base = new QWidget;
    base->setObjectName(u"loginStandInWidget"_s);
    fx->nav->push(base);
}

void TestOpt::cleanup()
{
    fx.reset();
}

Opt *TestOpt::pushOpt(const QString &otp)
{
    auto *screen = new Opt(account.token, otp);
    fx->nav->push(screen);
    QTest::qWait(0); // the device facts are read once the screen is up
    return screen;
}

void TestOpt::enterCode(Opt *screen, const QString &digits)
{
    retype(child<QLineEdit>(screen, u"codeLineEdit"_s), digits);
    click(screen, u"verifierButton"_s);
}

void TestOpt::codeCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // the field's text with the mask
    QTest::addColumn<QString>("fieldError");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the code") << u"123456"_s << u"12 34 56"_s << QString() << true;
    QTest::newRow("five digits are compared") << u"12345"_s << u"12 34 5"_s << QString() << false;
    QTest::newRow("another code") << u"123465"_s << u"12 34 65"_s << QString() << false;
    QTest::newRow("four digits") << u"1234"_s << u"12 34"_s << u"Le numéro saisi est invalide"_s << false;
    QTest::newRow("nothing") << QString() << QString() << u"Veillez saisir un numéro"_s << false;
}

void TestOpt::codeCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, fieldError);
    QFETCH(bool, matches);
    Opt *screen = pushOpt();
    enterCode(screen, typed);
    QCOMPARE(child<QLineEdit>(screen, u"codeLineEdit"_s)->text(), shown);
    QCOMPARE(child<QLabel>(screen, u"codeErrorLabel"_s)->text(), fieldError);
    const bool compared = fieldError.isNull();
    // The device facts are written at every check, before the comparison.
    QCOMPARE(fx->prefs.getString(u"device"_s), compared ? OnboardingFixture::deviceText() : QString());
    if (matches) {
        QCOMPARE(fx->prefs.getString(u"token"_s), account.token);
        QTRY_COMPARE(fx->service.requests(u"getShop"_s).size(), 1);
        QCOMPARE(fx->service.requests(u"getShop"_s)[0].fieldNames(), QStringList{u"token"_s});
        QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
        return;
    }
    QVERIFY(fx->prefs.getString(u"token"_s).isNull());
    QCOMPARE(child<QLabel>(screen, u"errorLabel"_s)->text(), compared ? u"Vérifié votre code"_s : QString());
    QVERIFY(!child<BusyButton>(screen, u"verifierButton"_s)->isBusy());
    QTest::qWait(20);
    QVERIFY(fx->service.requests().isEmpty());
}

void TestOpt::fifthWrongCodeGoesBack()
{
    Opt *screen = pushOpt(u"654321"_s);
    for (int n = 1; n < Opt::maxWrongCodes; ++n) {
        enterCode(screen, u"123456"_s);
        QCOMPARE(fx->nav->currentPage(), screen);
    }
    enterCode(screen, u"123456"_s);
    QTRY_COMPARE(fx->nav->currentPage(), base);
    QVERIFY(fx->prefs.getString(u"token"_s).isNull());
}

void TestOpt::noShopGoesToPasswordCreation()
{
    seedLocalBoxes(account.uid);
    Opt *screen = pushOpt();
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
    QCOMPARE(fx->nav->pages(), (QList<QWidget *>{base, screen, fx->nav->currentPage()}));
    QCOMPARE(fx->service.requests(u"getShop"_s).size(), 1);
    QVERIFY(fx->service.requests(u"indates"_s).isEmpty());
    for (const QString &key : {u"valid"_s, u"shopid"_s, u"logo"_s, u"boutique"_s, u"typebise"_s}) {
        QVERIFY2(fx->prefs.getString(key).isNull(), qPrintable(key));
    }
    QCOMPARE(Boxes::getProduct(u"OLD"_s).size(), 1);
    QCOMPARE(Boxes::getUpdates()->length(), 1);
}

void TestOpt::attachesTheShop_data()
{
    QTest::addColumn<bool>("contactLogged");
    QTest::newRow("the user's contact is in the shop: Home") << true;
    QTest::newRow("no contact: the owner step") << false;
}

void TestOpt::attachesTheShop()
{
    QFETCH(bool, contactLogged);
    StandinShop shop;
    shop.nom = u"Chez Awa"_s;
    shop.telephone = u"77 000 00 00"_s;
    shop.adresse = u"Dakar"_s;
    shop.typebise = u"5"_s;
    shop.logo = u"bG9nbw=="_s;
    shop.owner = account.id;
    const QString shopid = fx->service.seedShop(shop);
    if (contactLogged) {
        fx->service.seedChange(shopid, u"user"_s, u"create"_s, userRow(account).toUtf8(), account.uid);
    }
    fx->service.seedChange(shopid, u"product"_s, u"create"_s,
                           QByteArray(R"({"pid":"NEW","nom":"Riz","upcean":"","prix":"500","image":"","quant":"3",)"
                                      R"("tpd":"Produit","typec":""})"),
                           account.token);
    seedLocalBoxes(account.uid);

    Opt *screen = pushOpt();
    // Reaching Home deletes the code screen: keep what is checked of it now.
    const QString writer = screen->writerId();
    enterCode(screen, u"123456"_s);
    if (contactLogged) {
        QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
        QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
    } else {
        QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
        QCOMPARE(fx->nav->pages().size(), 3); // the code screen stays underneath
        QVERIFY(fx->prefs.getString(u"connect"_s).isNull());
        const auto owner = fx->service.requests(u"users"_s);
        QCOMPARE(owner.size(), 1);
        QCOMPARE(owner[0].queryValue(u"e"_s), u"users"_s);
        QVERIFY(owner[0].hasQuery(u"create"_s));
        QCOMPARE(owner[0].fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"avatar"_s, u"email"_s, u"role"_s, u"uid"_s,
                              u"cin"_s, u"cit"_s, u"data"_s}));
        QCOMPARE(owner[0].field(u"shopid"_s), shopid);
        QCOMPARE(owner[0].field(u"role"_s), u"1"_s);
        QCOMPARE(owner[0].field(u"uid"_s), writer);
        QCOMPARE(owner[0].field(u"cin"_s), account.nom);
        const Json envelope = *JsonText::read(owner[0].field(u"data"_s).toUtf8());
        QCOMPARE(JsonText::stringAt(envelope[0], u"table"_s), u"user"_s);
        QCOMPARE(JsonText::stringAt(envelope[0], u"auteur"_s), account.token);
        QCOMPARE(
            JsonText::writeString(envelope[0]["data"][0]),
            uR"({"uid":"%1","avatar":"default.png","role":"4","email":"","provider":"%2","cin":"%3","cit":"%4","actif":"1"})"_s
                .arg(account.uid, writer, account.nom, account.telephone));
        // The service now logs the owner's contact: another computer finds it.
        QCOMPARE(fx->service.changeLog(shopid).constLast().table, u"user"_s);
    }
    // The contact is here either way, and it is the signed-in user.
    const auto users = Boxes::getUsers()->records<AllUser>();
    QCOMPARE(users.size(), std::size_t(1));
    QCOMPARE(users[0]->uid, account.uid);
    QCOMPARE(fx->prefs.getString(u"uid"_s), account.uid);

    const auto getShop = fx->service.requests(u"getShop"_s);
    QCOMPARE(getShop.size(), 2);
    QCOMPARE(getShop[1].fieldNames(), QStringList{u"shopid"_s});
    QCOMPARE(getShop[1].field(u"shopid"_s), shopid);
    QCOMPARE(fx->service.requests(u"indates"_s).value(0).field(u"shopid"_s), shopid);

    // The shop's preferences, in order.
    const QStringList keys = fx->prefs.keys();
    const QStringList shopKeys{u"valid"_s, u"shopid"_s,   u"logo"_s,    u"boutique"_s,
                               u"ntel"_s,  u"adresseb"_s, u"typebise"_s};
    const qsizetype first = keys.indexOf(u"valid"_s);
    QCOMPARE(keys.mid(first, shopKeys.size()), shopKeys);
    const QStringList values{u"1"_s, shopid, u"bG9nbw=="_s, u"Chez Awa"_s, u"77 000 00 00"_s, u"Dakar"_s, u"5"_s};
    for (qsizetype i = 0; i < shopKeys.size(); ++i) {
        QCOMPARE(fx->prefs.getString(shopKeys[i]), values[i]);
    }
    QVERIFY(fx->prefs.getString(u"myshop"_s).isNull());

    // The shop's boxes hold the download only; the queue is empty (its
    // change was nobody's); the user's account and the register records stay.
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
    QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    QCOMPARE(Boxes::getTabales()->length(), 0);
    const auto lasts = Boxes::getLasts()->records<AllLast>();
    QCOMPARE(lasts.size(), std::size_t(2));
    QCOMPARE(lasts[0]->lastid, u"0"_s);
    for (const auto &ack : Boxes::getIndates()->records<AllIndate>()) {
        QCOMPARE(ack->inid, writer);
    }
    // Two batches; or one batch and the owner's acknowledged change.
    QCOMPARE(Boxes::getIndates()->length(), 2);
    QCOMPARE(Boxes::getTeams()->length(), 1);
    QCOMPARE(Boxes::getCaisses()->length(), 1);
    QCOMPARE(Boxes::getValidcaisses()->length(), 1);
}

// The shop fetch brings no shop: "Vérifier" is freed with a line saying
// why, nothing of a shop is written, and the next press gets in.
void TestOpt::failedShopFetchFreesVerifier_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("line");
    const QString failed = Opt::serviceFailedText();
    QTest::newRow("400") << 400 << QByteArray(R"({"error":"token"})") << false << Opt::refusedText();
    QTest::newRow("403") << 403 << QByteArray("denied") << false << Opt::refusedText();
    QTest::newRow("500") << 500 << QByteArray("oops") << false << failed;
    QTest::newRow("503") << 503 << QByteArray("busy") << false << failed;
    QTest::newRow("429") << 429 << QByteArray("slow down") << false << failed;
    QTest::newRow("a web page") << 200 << QByteArray("<html><body>Portail Wi-Fi</body></html>") << false << failed;
    QTest::newRow("a value that is not text")
        << 200 << QByteArray(R"({"id":"7","logo":null,"nom":"X","telephone":"","adresse":"","typebise":"1"})")
        << false << failed;
    QTest::newRow("a list") << 200 << QByteArray(R"([{"id":"7"}])") << false << failed;
    QTest::newRow("cut short")
        << 200 << QByteArray(R"({"id":"7","logo":"","nom":"X","telephone":"","adresse":"","typebise":"1","x":[1,2)")
        << false << failed;
    QTest::newRow("no answer") << 0 << QByteArray() << true << Opt::noAnswerText();
}

void TestOpt::failedShopFetchFreesVerifier()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, cut);
    QFETCH(QString, line);
    // A connection closed unanswered is tried again by the client: every one is.
    fx->service.setFault(u"getShop"_s, StandinFault{status, body, "application/json", 0, cut, cut ? -1 : 1});
    Opt *screen = pushOpt();
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(!fx->service.requests(u"getShop"_s).isEmpty());
    QTRY_VERIFY(!child<BusyButton>(screen, u"verifierButton"_s)->isBusy());
    QCOMPARE(child<QLabel>(screen, u"errorLabel"_s)->text(), line);
    QCOMPARE(fx->nav->currentPage(), screen);
    QVERIFY(fx->prefs.getString(u"valid"_s).isNull());
    QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());

    fx->service.clearFault(u"getShop"_s);
    click(screen, u"verifierButton"_s);
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
}

void TestOpt::failedDownloadChangesNothingAndVerifierRetries_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("line");
    QTest::newRow("403") << 403 << false << Opt::downloadFailedText();
    QTest::newRow("500") << 500 << false << Opt::downloadFailedText();
    QTest::newRow("dropped connection") << 0 << true << Opt::noAnswerText();
}

void TestOpt::failedDownloadChangesNothingAndVerifierRetries()
{
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(QString, line);
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    fx->service.seedChange(shopid, u"user"_s, u"create"_s, userRow(account).toUtf8(), account.uid);
    seedLocalBoxes(account.uid);
    fx->service.setFault(u"indates"_s, StandinFault{status, "oops", "text/plain", 0, drop, -1});
    Opt *screen = pushOpt();
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(!fx->service.requests(u"indates"_s).isEmpty());
    QTRY_VERIFY(!child<BusyButton>(screen, u"verifierButton"_s)->isBusy());
    QCOMPARE(child<QLabel>(screen, u"errorLabel"_s)->text(), line);
    QCOMPARE(fx->nav->currentPage(), screen);
    QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());
    QVERIFY(fx->prefs.getString(u"valid"_s).isNull());
    QCOMPARE(Boxes::getProduct(u"OLD"_s).size(), 1);
    QCOMPARE(Boxes::getUpdates()->length(), 0); // sorted before the download: nobody's change went
    QCOMPARE(Boxes::getLasts()->length(), 1);

    // "Vérifier" again goes back to the shop fetch and this time gets in.
    fx->service.clearFault(u"indates"_s);
    click(screen, u"verifierButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"getShop"_s).size(), 4);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);
    QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
}

void TestOpt::backDuringTheDownloadEndsWhollyOneShop_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("good answer: the shop attached, Home") << true;
    QTest::newRow("failed answer: nothing changed") << false;
}

void TestOpt::backDuringTheDownloadEndsWhollyOneShop()
{
    QFETCH(bool, good);
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    fx->service.seedChange(shopid, u"user"_s, u"create"_s, userRow(account).toUtf8(), account.uid);
    fx->service.seedChange(shopid, u"product"_s, u"create"_s, QByteArray(R"({"pid":"NEW","quant":"3"})"),
                           account.token);
    seedLocalBoxes(account.uid);
    fx->service.setFault(u"indates"_s, StandinFault{good ? 0 : 500, "oops", "text/plain", 300, false, 1});
    Opt *screen = pushOpt();
    enterCode(screen, u"123456"_s);
    QTRY_COMPARE(fx->service.requests(u"indates"_s).size(), 1);
    click(screen, u"backButton"_s);
    QTRY_COMPARE(fx->nav->currentPage(), base);
    QTRY_COMPARE(fx->service.requests(u"indates"_s).value(0).status, good ? 200 : 500);
    if (good) {
        QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
        QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);
        QCOMPARE(fx->prefs.getString(u"boutique"_s), u"Chez Awa"_s);
        QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
        QVERIFY(Boxes::getProduct(u"OLD"_s).isEmpty());
        QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(fx->nav->currentPage(), base);
        QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());
        QCOMPARE(Boxes::getProduct(u"OLD"_s).size(), 1);
        QVERIFY(Boxes::getProduct(u"NEW"_s).isEmpty());
    }
}

// The shop's data holds no contact for the user and the contacts box
// cannot be written: the owner step stops with nothing of the sign-in
// written, says why and frees "Vérifier"; the next press runs the owner
// step alone over the shop already here.
void TestOpt::refusedOwnerStepFreesVerifierAndFinishesOnTheNextPress()
{
    RefusingFileSystem files;
    const auto closeBoxesFirst = qScopeGuard([this] { fx->store.closeAll(); }); // the boxes use `files`
    fx->store.closeAll();
    fx->store.setFileSystem(&files);
    openRecordBoxes(fx->store);
    files.refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"ussers"; };
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    fx->service.seedChange(shopid, u"product"_s, u"create"_s, QByteArray(R"({"pid":"NEW","quant":"3"})"),
                           account.token);

    Opt *screen = pushOpt();
    const QString writer = screen->writerId();
    auto *verifier = child<BusyButton>(screen, u"verifierButton"_s);
    auto *error = child<QLabel>(screen, u"errorLabel"_s);
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(!verifier->isBusy());
    QVERIFY(error->text().startsWith(u"Enregistrement impossible sur le disque"_s));
    QCOMPARE(fx->nav->currentPage(), screen);
    QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);
    QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    QCOMPARE(Boxes::getUsers()->length(), 0);
    QVERIFY(fx->prefs.getString(u"connect"_s).isNull());
    QVERIFY(fx->service.requests(u"users"_s).isEmpty());
    // The owner's change ended with its contact: neither noted nor queued.
    QCOMPARE(Outbox::pending(), 0);
    QCOMPARE(Boxes::getUpdates()->length(), 0);

    files.refuses = nullptr;
    click(screen, u"verifierButton"_s);
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
    // One shop, one download: only the owner step ran again.
    QCOMPARE(fx->service.requests(u"getShop"_s).size(), 2);
    QCOMPARE(fx->service.requests(u"indates"_s).size(), 1);
    const auto owner = fx->service.requests(u"users"_s);
    QCOMPARE(owner.size(), 1);
    QCOMPARE(owner[0].field(u"uid"_s), writer);
    QCOMPARE(owner[0].field(u"shopid"_s), shopid);
    const auto users = Boxes::getUsers()->records<AllUser>();
    QCOMPARE(users.size(), std::size_t(1));
    QCOMPARE(users[0]->uid, account.uid);
    QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    QVERIFY(error->text().isEmpty());
}

void TestOpt::codeCheckSendsTheUsersWaitingChangesFirst_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("taken: her account comes back with the shop, once") << true;
    QTest::newRow("not taken: kept for the shop's next synchronisation") << false;
}

// Two sign-ups left their accounts and changes here: the user's (signed by
// an earlier token of hers, one naming no user) and another person's. The
// code check finds her shop: her changes go up to it before the download,
// her account once the download shows the shop holds none of hers; his go
// nowhere and leave this computer.
void TestOpt::codeCheckSendsTheUsersWaitingChangesFirst()
{
    QFETCH(bool, taken);
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    fx->service.seedChange(shopid, u"user"_s, u"create"_s, userRow(account).toUtf8(), account.uid);
    addAccount(u"T1"_s, account.uid, account.telephone);
    addAccount(u"T2"_s, u"OTHER"_s, u"781112233"_s);
    queueChange(u"1"_s, u"team"_s, u"older-token"_s, accountMap(u"T1"_s, account.uid, account.telephone));
    queueChange(u"2"_s, u"shop"_s, u"older-token"_s, u"{}"_s);
    queueChange(u"3"_s, u"team"_s, u"other-token"_s, accountMap(u"T2"_s, u"OTHER"_s, u"781112233"_s));
    queueChange(u"4"_s, u"shop"_s, u"other-token"_s, u"{}"_s);
    if (!taken) {
        fx->service.setFault(u"updates"_s, StandinFault{500, "oops", "text/plain", 0, false, 2});
    }

    Opt *screen = pushOpt();
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);

    QStringList order; // the uploads, by what they carried, and the download
    for (const StandinRequest &r : fx->service.requests()) {
        if (r.operation == u"updates") {
            QCOMPARE(r.field(u"shopid"_s), shopid);
            QCOMPARE(r.field(u"token"_s), account.token);
            order << upidsOf(r.field(u"data"_s)).join(u'+');
        } else if (r.operation == u"indates") {
            order << r.operation;
        }
    }
    QCOMPARE(order, (QStringList{u"2"_s, u"indates"_s, u"1"_s}));
    QStringList logged;
    for (const StandinChange &c : fx->service.changeLog(shopid)) {
        if (c.table == u"team") {
            logged << c.writerUpid;
        }
    }
    QCOMPARE(logged, taken ? QStringList{u"1"_s} : QStringList());

    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    QCOMPARE(teams[0]->tid, u"T1"_s);
    QStringList waiting;
    for (const auto &change : Boxes::getUpdates()->records<AllUpdate>()) {
        waiting << change->upid;
    }
    QCOMPARE(waiting, taken ? QStringList() : (QStringList{u"1"_s, u"2"_s}));
}

// The queue cannot be written, so what another sign-up left cannot be
// removed: nothing is sent and no download runs, the screen says why and
// frees "Vérifier"; with the disk working again the next press gets in.
void TestOpt::refusedSortingOfTheQueueSendsNothing()
{
    RefusingFileSystem files;
    const auto closeBoxesFirst = qScopeGuard([this] { fx->store.closeAll(); }); // the boxes use `files`
    fx->store.closeAll();
    fx->store.setFileSystem(&files);
    openRecordBoxes(fx->store);
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    seedOwner(fx->service, shopid, account);
    queueChange(u"3"_s, u"team"_s, u"other-token"_s, accountMap(u"T2"_s, u"OTHER"_s, u"781112233"_s));
    files.refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"updatess"; };

    Opt *screen = pushOpt();
    auto *verifier = child<BusyButton>(screen, u"verifierButton"_s);
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(!verifier->isBusy());
    QVERIFY(child<QLabel>(screen, u"errorLabel"_s)->text().startsWith(u"Enregistrement impossible sur le disque"_s));
    QVERIFY(fx->service.requests(u"updates"_s).isEmpty());
    QVERIFY(fx->service.requests(u"indates"_s).isEmpty());
    QVERIFY(fx->prefs.getString(u"shopid"_s).isNull());
    QCOMPARE(Boxes::getUpdates()->length(), 1);

    files.refuses = nullptr;
    click(screen, u"verifierButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    QVERIFY(fx->service.requests(u"updates"_s).isEmpty());
}

// The shop's data refused by the disk (a box, or the preferences' write or
// sync as the download ends): the line says so with the disk's error, the
// preferences' file is as it was, and "Vérifier" is free; with the disk
// working again the next press gets in.
void TestOpt::downloadRefusedByTheDiskSaysSo_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("error");
    QTest::newRow("a box") << u"box"_s << u"No space left on device"_s;
    QTest::newRow("the preferences' write") << u"write"_s << u"No space left on device"_s;
    QTest::newRow("the preferences' sync") << u"sync"_s << u"Input/output error"_s;
}

void TestOpt::downloadRefusedByTheDiskSaysSo()
{
    QFETCH(QString, refused);
    QFETCH(QString, error);
    RefusingFileSystem files;
    const auto closeBoxesFirst = qScopeGuard([this] {
        fx->store.closeAll(); // the boxes use `files`
        fx->prefs.setFileSystem(nullptr);
    });
    fx->store.closeAll();
    fx->store.setFileSystem(&files);
    openRecordBoxes(fx->store);
    fx->prefs.setFileSystem(&files);
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    seedOwner(fx->service, shopid, account);
    // The preferences are refused once the download is replacing the boxes;
    // the file as the refusal found it.
    const QString prefsFile = fx->prefs.filePath();
    const PreferencesDuringReplacement refuses(prefsFile);
    const auto &before = refuses.before;
    if (refused == u"box") {
        files.refuses = [](const QString &path) { return QFileInfo(path).baseName() == u"ussers"; };
    } else {
        files.failFiles(refuses, refused != u"write", error);
    }

    Opt *screen = pushOpt();
    auto *verifier = child<BusyButton>(screen, u"verifierButton"_s);
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(!fx->service.requests(u"indates"_s).isEmpty());
    QTRY_VERIFY(!verifier->isBusy());
    QCOMPARE(child<QLabel>(screen, u"errorLabel"_s)->text(), Startup::writeFailureText(error));
    QCOMPARE(fx->nav->currentPage(), screen);
    const auto fileSays = [&prefsFile](const QString &key) {
        Preferences read(prefsFile, nullptr);
        return read.load() ? read.getString(key) : u"<unreadable>"_s;
    };
    QVERIFY(fileSays(u"shopid"_s).isNull());
    if (refused != u"box") {
        QFile file(prefsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(before->has_value());
        QCOMPARE(file.readAll(), **before);
    }

    files.refuses = nullptr;
    files.sync = nullptr;
    click(screen, u"verifierButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);
    QCOMPARE(fileSays(u"shopid"_s), shopid);
    QCOMPARE(fileSays(u"connect"_s), Startup::loggedInMarker());
}

// The shop holds the owner's contact and no account of hers (the computer
// that asked for it lost the account before it went up): she chooses a
// password, her manager account is made in this shop, here and at the
// service, once, and Home opens (the shop exists: no creation). After a
// logout she logs in with it. Not taken by the service, it stays queued for
// the shop's next synchronisation.
void TestOpt::contactWithoutAccountMakesHersInTheShop_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("signInRefused"); // the disk refuses the sign-in once
    QTest::newRow("taken") << true << false;
    QTest::newRow("not taken") << false << false;
    QTest::newRow("sign-in refused by the disk") << true << true;
}

void TestOpt::contactWithoutAccountMakesHersInTheShop()
{
    QFETCH(bool, taken);
    QFETCH(bool, signInRefused);
    RefusingFileSystem files;
    bool refusing = false;
    const QString prefsFile = fx->prefs.filePath();
    files.refuses = [&refusing, prefsFile](const QString &path) { return refusing && path.startsWith(prefsFile); };
    fx->prefs.setFileSystem(&files);
    const auto ownFileSystem = qScopeGuard([this] { fx->prefs.setFileSystem(nullptr); });
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    fx->service.seedChange(shopid, u"user"_s, u"create"_s, userRow(account).toUtf8(), account.uid);
    if (!taken) {
        fx->service.setFault(u"updates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    }
    Opt *screen = pushOpt();
    enterCode(screen, u"123456"_s);
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
    QVERIFY(fx->prefs.getString(u"connect"_s).isNull());
    QVERIFY(fx->service.requests(u"users"_s).isEmpty()); // her contact is there

    QWidget *pass = fx->nav->currentPage();
    QTest::keyClicks(child<QLineEdit>(pass, u"passLineEdit"_s), u"awa2024"_s);
    QTest::keyClicks(child<QLineEdit>(pass, u"cpassLineEdit"_s), u"awa2024"_s);
    if (signInRefused) {
        // Not signed in while the file does not say so: the screen stays,
        // says why, and the next press signs her in with the same account.
        refusing = true;
        click(pass, u"connexionButton"_s);
        auto *line = child<QLabel>(pass, u"cpassErrorLabel"_s);
        QTRY_COMPARE(line->text(), Startup::writeFailureText(u"No space left on device"_s));
        QVERIFY(line->isVisible());
        QCOMPARE(fx->nav->currentPage(), pass);
        QVERIFY(!child<BusyButton>(pass, u"connexionButton"_s)->isBusy());
        QFile file(prefsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("connect"));
        refusing = false;
    }
    click(pass, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
    QCOMPARE(fx->prefs.getString(u"shopid"_s), shopid);
    QVERIFY(fx->service.requests(u"createShop"_s).isEmpty());

    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    QCOMPARE(teams[0]->uid, account.uid);
    QCOMPARE(teams[0]->password, passwordDigest(u"awa2024"_s));
    const auto uploads = fx->service.requests(u"updates"_s);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].field(u"shopid"_s), shopid);
    QStringList logged;
    for (const StandinChange &c : fx->service.changeLog(shopid)) {
        if (c.table == u"team") {
            logged << c.action;
        }
    }
    QCOMPARE(logged, taken ? QStringList{u"create"_s} : QStringList());
    QCOMPARE(Boxes::getUpdates()->length(), taken ? 0 : 1);

    fx->nav->push(new Logout);
    QTRY_VERIFY(qobject_cast<Register *>(fx->nav->currentPage()));
    auto *login = qobject_cast<Register *>(fx->nav->currentPage());
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), u"771234567"_s);
    click(login, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), u"awa2024"_s);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
}

// The error line of the code check says what stopped it, whole and in
// view in its narrow card at the window's smallest size, also when it grows
// from the one line of a wrong code to the several of a disk's error.
void TestOpt::errorLineShowsWhole_data()
{
    QTest::addColumn<QString>("refused"); // the box the disk refuses; "": none
    QTest::addColumn<QString>("line");
    const QString disk = Startup::writeFailureText(diskError());
    QTest::newRow("a wrong code") << u""_s << u"Vérifié votre code"_s;
    QTest::newRow("the queue cannot be sorted") << u"updatess"_s << disk;
    QTest::newRow("the shop's data refused") << u"ussers"_s << disk;
}

void TestOpt::errorLineShowsWhole()
{
    QFETCH(QString, refused);
    QFETCH(QString, line);
    QVERIFY(AppFonts::load());
    QCOMPARE(fx->nav->size(), QSize(Startup::windowWidth, Startup::windowHeight));
    RefusingFileSystem files;
    const auto closeBoxesFirst = qScopeGuard([this] { fx->store.closeAll(); }); // the boxes use `files`
    fx->store.closeAll();
    fx->store.setFileSystem(&files);
    openRecordBoxes(fx->store);
    const QString shopid = fx->service.seedShop(account, u"Chez Awa"_s);
    seedOwner(fx->service, shopid, account);
    queueChange(u"3"_s, u"team"_s, u"other-token"_s, accountMap(u"T2"_s, u"OTHER"_s, u"781112233"_s));
    files.write = [refused](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data, qint64 n,
                            QString *error) {
        if (QFileInfo(path).baseName() == refused) {
            *error = diskError();
            return false;
        }
        return real.write(offset, data, n, error);
    };

    Opt *screen = pushOpt();
    auto *label = child<QLabel>(screen, u"errorLabel"_s);
    enterCode(screen, u"654321"_s);
    QTRY_VERIFY(label->isVisible());
    enterCode(screen, refused.isEmpty() ? u"654321"_s : u"123456"_s);
    QTRY_COMPARE(label->text(), line);
    QTRY_VERIFY(showsWhole(label));
    QVERIFY(!child<BusyButton>(screen, u"verifierButton"_s)->isBusy());
}
