#include "tst_membersignup.h"

#include "onboardingfixture.h"

#include "common/commons.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "platform/net/httpclient.h"
#include "registration/create_shop.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "shop/boutique.h"
#include "startup.h"
#include "store/box.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace {

const QString kOwnerPhone = u"771234567"_s;
const QString kCashierPhone = u"784445566"_s;
const QString kCashierUid = u"1718000000500"_s; // the id the owner's computer gave her contact
const QString kCashierPassword = u"tmp123"_s;

// The owner's shop at the service: her contact, her manager account unless
// `withOwnersAccount` is false, and a cashier ("Vendeur") the owner added
// with her phone, blocked afterwards when `blocked`.
QString seedShop(StandinService &service, const StandinAccount &owner, bool withOwnersAccount, bool blocked)
{
    const QString shop = service.seedShop(owner, u"Chez Awa"_s);
    service.seedChange(shop, u"user"_s, u"create"_s,
                       uR"({"uid":"%1","cin":"Awa Ndiaye","cit":"%2","avatar":"default.png","email":"","role":"4",)"
                       uR"("actif":"1"})"_s.arg(owner.uid, kOwnerPhone)
                           .toUtf8(),
                       owner.token, u"1718000000001"_s);
    if (withOwnersAccount) {
        service.seedChange(shop, u"team"_s, u"create"_s,
                           uR"({"tid":"1718000000002","uid":"%1","password":"%2","lastpass":"1","tmpass":"",)"
                           uR"("salaire":"","telephone":"%3","date":"","actif":"1","naissance":"","sexe":"",)"
                           uR"("role":"Gerant"})"_s.arg(owner.uid, passwordDigest(u"awa2024"_s), kOwnerPhone)
                               .toUtf8(),
                           owner.token, u"1718000000002"_s);
    }
    // As the team form sends them: the contact, then the account with its phone as `talephone`.
    service.seedChange(shop, u"user"_s, u"create"_s,
                       uR"({"uid":"%1","avatar":"default.png","role":"Vendeur","email":"","cin":"Fatou Sow",)"
                       uR"("cit":"%2","auteur":"%3","actif":"1"})"_s.arg(kCashierUid, kCashierPhone, owner.token)
                           .toUtf8(),
                       owner.token, kCashierUid);
    const QString account = uR"({"tid":"%1","uid":"%1","password":"%2","lastpass":"1","tmpass":"ab12","salaire":"",)"
                            uR"("talephone":"%3","date":"","actif":"%4","naissance":"","sexe":"Femme","role":"3"})"_s;
    service.seedChange(shop, u"team"_s, u"create"_s,
                       account.arg(kCashierUid, passwordDigest(kCashierPassword), kCashierPhone, u"1"_s).toUtf8(),
                       owner.token, kCashierUid);
    if (blocked) {
        service.seedChange(shop, u"team"_s, u"update"_s,
                           account.arg(kCashierUid, passwordDigest(kCashierPassword), kCashierPhone, u"0"_s).toUtf8(),
                           owner.token, u"1718000000600"_s);
    }
    return shop;
}

// The sign-up on the login screen, then the code the service "sent".
void signUp(OnboardingFixture &fx, const QString &nom, const QString &phone)
{
    auto *login = new Register;
    fx.nav->replaceAll(login);
    QTest::keyClicks(child<QLineEdit>(login, u"nomLineEdit"_s), nom);
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), phone);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Opt *>(fx.nav->currentPage()));
    auto *opt = fx.nav->currentPage();
    QTest::keyClicks(child<QLineEdit>(opt, u"codeLineEdit"_s), fx.service.lastOtp(phone));
    click(opt, u"verifierButton"_s);
}

// What a row of the service's log says of its first record: table, role, phone.
struct Logged {
    QString table;
    QString role;
    QString phone;
};

QList<Logged> logged(const StandinService &service, const QString &shop)
{
    QList<Logged> out;
    for (const StandinChange &c : service.changeLog(shop)) {
        const QJsonObject row = c.rows().first().toObject();
        const QString phone = row.value(c.table == u"user" ? u"cit"_s : u"telephone"_s).toString();
        out.append({c.table, row.value(u"role"_s).toString(), phone});
    }
    return out;
}

// The manager accounts and the owner's (role "4") contacts of `phone` here.
int managerRecordsOf(const QString &phone)
{
    int found = 0;
    Boxes::getTeams()->forEachValue([&](const BoxValue &v) {
        if (auto t = v.as<AllTeam>(); t && t->telephone == phone && t->role == u"Gerant") {
            ++found;
        }
    });
    Boxes::getUsers()->forEachValue([&](const BoxValue &v) {
        if (auto u = v.as<AllUser>(); u && QString(u->telephone).remove(u' ') == phone && u->role == u"4") {
            ++found;
        }
    });
    return found;
}

// On the shop creation: a shop of that name, then Home.
void createShop(OnboardingFixture &fx, const QString &nom)
{
    auto *shop = fx.nav->currentPage();
    fillShop(shop, nom);
    click(shop, u"terminerButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
}

// "Mes Boutiques" over Home, then a double tap on the card of that shop.
void switchTo(OnboardingFixture &fx, const QString &nom)
{
    auto *list = new Boutique;
    fx.nav->push(list);
    QFrame *card = nullptr;
    QTRY_VERIFY([&] {
        for (QFrame *c : list->findChildren<QFrame *>(u"shopCardFrame"_s)) {
            if (c->findChild<QLabel *>(u"nomLabel"_s)->text() == nom) {
                card = c;
            }
        }
        return card != nullptr;
    }());
    QTest::mouseDClick(card, Qt::LeftButton);
}

// Whether Home shows the manager's entries (settings or shops, reports).
bool managerHome(QWidget *page)
{
    auto *home = qobject_cast<Home *>(page);
    return home && !home->findChild<QWidget *>(u"navEntry4Button"_s)->isHidden()
        && !home->findChild<QWidget *>(u"navEntry5Button"_s)->isHidden();
}

// The shop's login for a member: why she is there, her phone typed in,
// the password asked.
void checkMemberLogin(Register *login)
{
    QVERIFY(login);
    QCOMPARE(child<QLabel>(login, u"messageLabel"_s)->text(), Register::memberText());
    QVERIFY(!child<QLabel>(login, u"messageLabel"_s)->isHidden());
    QCOMPARE(child<QLineEdit>(login, u"telephoneLineEdit"_s)->text(), u"78 444 55 66"_s);
    QCOMPARE(login->loginStep(), 1);
}

// Her password on the shop's login: refused when blocked, else the cashier's Home.
void logInAsCashier(OnboardingFixture &fx, Register *login, bool blocked)
{
    QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), kCashierPassword);
    click(login, u"conexionButton"_s);
    if (blocked) {
        QCOMPARE(login->loginStep(), 2);
        QCOMPARE(child<QLabel>(login, u"messageLabel"_s)->text(), u"Vous n'avez pas accès a cette caisse!"_s);
        QCOMPARE(fx.nav->currentPage(), login);
        return;
    }
    QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
    QVERIFY(!managerHome(fx.nav->currentPage()));
    QCOMPARE(fx.prefs.getString(u"uid"_s), kCashierUid);
    QCOMPARE(fx.prefs.getString(u"role"_s), u"Vendeur"_s);
}

// Nothing here or at the service makes her more in the shop than the owner
// made her: no manager account or owner's contact of hers here, nothing of
// hers queued, the shop's log as the owner left it.
void checkNothingOfHers(const StandinService &service, const QString &shop, qsizetype seeded)
{
    QCOMPARE(managerRecordsOf(kCashierPhone), 0);
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    QCOMPARE(service.changeLog(shop).size(), seeded);
    for (const Logged &l : logged(service, shop)) {
        QVERIFY2(l.phone != kCashierPhone || (l.role != u"4" && l.role != u"Gerant"), qPrintable(l.table));
    }
}

// Her next "?e=getShop" answered with the owner's shop, as a service that
// took her for its owner would.
void namesTheOwnersShop(StandinService &service, const QString &shop)
{
    StandinFault fault;
    fault.status = 200;
    fault.body = uR"({"id":"%1","logo":"default.png","nom":"Chez Awa","telephone":"77 000 00 00",)"
                 uR"("adresse":"Dakar","typebise":"1"})"_s.arg(shop)
                     .toUtf8();
    fault.times = 1; // her first question only; the second names the shop
    service.setFault(u"getShop"_s, fault);
}

} // namespace

void TestMemberSignUp::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(HttpClient::instance().findChildren<QNetworkReply *>().isEmpty(), 30000);
}

void TestMemberSignUp::memberIsMadeNothing_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("answersOwnersShop"); // her "?e=getShop" answered with the owner's shop
    QTest::newRow("cashier") << false << false;
    QTest::newRow("blocked cashier") << true << false;
    QTest::newRow("cashier told the owner's shop") << false << true;
    QTest::newRow("blocked cashier told the owner's shop") << true << true;
}

void TestMemberSignUp::memberIsMadeNothing()
{
    QFETCH(bool, blocked);
    QFETCH(bool, answersOwnersShop);
    StandinService service;
    QVERIFY(service.start());
    const StandinAccount owner = service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s);
    const QString shop = seedShop(service, owner, true, blocked);
    const qsizetype seeded = service.changeLog(shop).size();
    if (answersOwnersShop) {
        namesTheOwnersShop(service, shop);
    }

    // A new computer.
    OnboardingFixture fx(&service);
    signUp(fx, u"Fatou Sow"_s, kCashierPhone);
    if (!answersOwnersShop) {
        // She owns no shop: the road of a new owner, with nothing of the owner's shop here.
        QTRY_VERIFY(qobject_cast<CreatePass *>(fx.nav->currentPage()));
        QVERIFY(fx.prefs.getString(u"shopid"_s).isNull());
        QCOMPARE(service.requests(u"indates"_s).size(), 0);
    } else {
        QTRY_VERIFY(qobject_cast<Register *>(fx.nav->currentPage()));
        QCOMPARE(fx.nav->pages().size(), 1);
        QCOMPARE(fx.prefs.getString(u"shopid"_s), shop);
        QCOMPARE(fx.prefs.getString(u"boutique"_s), u"Chez Awa"_s);
        QVERIFY(fx.prefs.getString(u"connect"_s).isNull());
        // The shop's team is here, hers as the owner made it.
        QCOMPARE(Boxes::getUserTeam(kCashierUid).size(), 1);
    }
    QVERIFY(service.requests(u"users"_s).isEmpty());
    checkNothingOfHers(service, shop, seeded);
    if (!answersOwnersShop) {
        return;
    }

    // The shop's login tells her why and decides with her account.
    auto *login = qobject_cast<Register *>(fx.nav->currentPage());
    checkMemberLogin(login);
    logInAsCashier(fx, login, blocked);
    QCOMPARE(managerRecordsOf(kCashierPhone), 0);
}

// A sign-up of hers that found no shop left her manager account queued
// (she quit on the shop creation). Her next sign-up is told her employer's
// shop: that account goes nowhere and leaves this computer, and she ends on
// the shop's login as its cashier.
void TestMemberSignUp::accountOfAnEarlierSignUpStaysOutOfTheEmployersShop()
{
    StandinService service;
    QVERIFY(service.start());
    const StandinAccount owner = service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s);
    const QString shop = seedShop(service, owner, true, false);
    const qsizetype seeded = service.changeLog(shop).size();

    OnboardingFixture fx(&service);
    signUp(fx, u"Fatou Sow"_s, kCashierPhone);
    choosePassword(fx, u"fatou2024"_s);
    const QString uid = fx.prefs.getString(u"uid"_s);
    QCOMPARE(Boxes::getUserTeam(uid).size(), 1);
    QCOMPARE(Boxes::getUpdates()->length(), 1);

    namesTheOwnersShop(service, shop);
    signUp(fx, u"Fatou Sow"_s, kCashierPhone);
    QTRY_VERIFY(qobject_cast<Register *>(fx.nav->currentPage()));
    QCOMPARE(fx.prefs.getString(u"shopid"_s), shop);
    checkMemberLogin(qobject_cast<Register *>(fx.nav->currentPage()));
    QVERIFY(Boxes::getUserTeam(uid).isEmpty());
    QVERIFY(service.requests(u"users"_s).isEmpty());
    checkNothingOfHers(service, shop, seeded);
}

// The owner's shop holds her contact and a cashier's account, none of hers:
// she gets her manager account, once, here and at the service.
void TestMemberSignUp::ownerWithoutAccountGetsHers()
{
    StandinService service;
    QVERIFY(service.start());
    const StandinAccount owner = service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s);
    const QString shop = seedShop(service, owner, false, false);

    OnboardingFixture fx(&service);
    signUp(fx, u"Awa Ndiaye"_s, kOwnerPhone);
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx.nav->currentPage()));
    QCOMPARE(fx.prefs.getString(u"shopid"_s), shop);
    auto *pass = fx.nav->currentPage();
    QTest::keyClicks(child<QLineEdit>(pass, u"passLineEdit"_s), u"awa2024"_s);
    QTest::keyClicks(child<QLineEdit>(pass, u"cpassLineEdit"_s), u"awa2024"_s);
    click(pass, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
    QCOMPARE(managerRecordsOf(kOwnerPhone), 2); // her contact (known already) and her new account
    QCOMPARE(Boxes::getUserTeam(owner.uid).size(), 1);
    int managers = 0;
    for (const Logged &l : logged(service, shop)) {
        managers += l.table == u"team" && l.role == u"Gerant" && l.phone == kOwnerPhone ? 1 : 0;
    }
    QCOMPARE(managers, 1);
}

void TestMemberSignUp::memberSwitchingToHerEmployersShopIsItsCashier_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::newRow("cashier") << false;
    QTest::newRow("blocked cashier") << true;
}

// Fatou, a cashier of Awa's, signs up on her own computer, makes her own
// shop, then switches to Awa's from "Mes Boutiques": nothing of hers goes
// there, here or at the service, and the shop's login decides.
void TestMemberSignUp::memberSwitchingToHerEmployersShopIsItsCashier()
{
    QFETCH(bool, blocked);
    StandinService service;
    QVERIFY(service.start());
    const StandinAccount owner = service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s);
    const QString shop = seedShop(service, owner, true, blocked);
    const qsizetype seeded = service.changeLog(shop).size();

    OnboardingFixture fx(&service);
    signUp(fx, u"Fatou Sow"_s, kCashierPhone);
    choosePassword(fx, u"fatou2024"_s);
    createShop(fx, u"Chez Fatou"_s);
    QVERIFY(managerHome(fx.nav->currentPage()));
    const QString own = fx.prefs.getString(u"shopid"_s);
    QVERIFY(own != shop);

    switchTo(fx, u"Chez Awa"_s);
    QTRY_VERIFY(qobject_cast<Register *>(fx.nav->currentPage()));
    QCOMPARE(fx.nav->pages().size(), 1);
    QCOMPARE(fx.prefs.getString(u"shopid"_s), shop);
    QVERIFY(!Startup::isLoggedIn(fx.prefs.getString(u"connect"_s)));
    checkMemberLogin(qobject_cast<Register *>(fx.nav->currentPage()));
    QVERIFY(Boxes::getUserTeam(fx.prefs.getString(u"uid"_s)).isEmpty());
    checkNothingOfHers(service, shop, seeded);

    logInAsCashier(fx, qobject_cast<Register *>(fx.nav->currentPage()), blocked);
    checkNothingOfHers(service, shop, seeded);
}

// Awa owns two shops; the second holds nothing yet. Her switch there and
// back keeps her manager Home: her account goes to the second shop once,
// and the first keeps the one it had.
void TestMemberSignUp::ownersSwitchBetweenHerShopsKeepsHerAManager()
{
    StandinService service;
    QVERIFY(service.start());
    const StandinAccount owner = service.seedAccount(u"Awa Ndiaye"_s, u"77 123 45 67"_s);
    const QString first = seedShop(service, owner, true, false);
    const QString second = service.seedShop(owner, u"Awa Deux"_s);

    OnboardingFixture fx(&service);
    signUp(fx, u"Awa Ndiaye"_s, kOwnerPhone);
    QTRY_VERIFY(managerHome(fx.nav->currentPage()));
    QCOMPARE(fx.prefs.getString(u"shopid"_s), first);

    switchTo(fx, u"Awa Deux"_s);
    QTRY_COMPARE(fx.prefs.getString(u"shopid"_s), second);
    QTRY_VERIFY(managerHome(fx.nav->currentPage()));
    QVERIFY(Startup::isLoggedIn(fx.prefs.getString(u"connect"_s)));
    QCOMPARE(Boxes::getUserTeam(owner.uid).size(), 1);

    switchTo(fx, u"Chez Awa"_s);
    QTRY_COMPARE(fx.prefs.getString(u"shopid"_s), first);
    QTRY_VERIFY(managerHome(fx.nav->currentPage()));
    QCOMPARE(fx.prefs.getString(u"role"_s), u"4"_s);
    QCOMPARE(Boxes::getUserTeam(owner.uid).size(), 1);
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    const auto managers = [&service](const QString &shopid) {
        int found = 0;
        for (const Logged &l : logged(service, shopid)) {
            found += l.table == u"team" && l.role == u"Gerant" && l.phone == kOwnerPhone ? 1 : 0;
        }
        return found;
    };
    QCOMPARE(managers(first), 1);
    QCOMPARE(managers(second), 1);
}
