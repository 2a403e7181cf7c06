#include "tst_membersignup.h"

#include "onboardingfixture.h"

#include "common/commons.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "platform/net/httpclient.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "store/box.h"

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
        StandinFault fault;
        fault.status = 200;
        fault.body = uR"({"id":"%1","logo":"default.png","nom":"Chez Awa","telephone":"77 000 00 00",)"
                     uR"("adresse":"Dakar","typebise":"1"})"_s.arg(shop)
                         .toUtf8();
        fault.times = 1; // her first question only; the second names the shop
        service.setFault(u"getShop"_s, fault);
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
    QCOMPARE(managerRecordsOf(kCashierPhone), 0);
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    QVERIFY(service.requests(u"users"_s).isEmpty());
    // At the service, the shop's log is as the owner left it.
    QCOMPARE(service.changeLog(shop).size(), seeded);
    for (const Logged &l : logged(service, shop)) {
        QVERIFY2(l.phone != kCashierPhone || (l.role != u"4" && l.role != u"Gerant"), qPrintable(l.table));
    }
    if (!answersOwnersShop) {
        return;
    }

    // The shop's login decides with her account.
    auto *login = qobject_cast<Register *>(fx.nav->currentPage());
    retype(child<QLineEdit>(login, u"telephoneLineEdit"_s), kCashierPhone);
    click(login, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), kCashierPassword);
    click(login, u"conexionButton"_s);
    if (blocked) {
        QCOMPARE(login->loginStep(), 2);
        QCOMPARE(child<QLabel>(login, u"messageLabel"_s)->text(), u"Vous n'avez pas accès a cette caisse!"_s);
        QCOMPARE(fx.nav->currentPage(), login);
    } else {
        QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
        QCOMPARE(fx.prefs.getString(u"uid"_s), kCashierUid);
        QCOMPARE(fx.prefs.getString(u"role"_s), u"Vendeur"_s);
    }
    QCOMPARE(managerRecordsOf(kCashierPhone), 0);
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
