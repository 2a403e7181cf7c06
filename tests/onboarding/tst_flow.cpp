#include "tst_flow.h"

#include "onboardingfixture.h"

#include "common/commons.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/logout.h"
#include "platform/net/httpclient.h"
#include "registration/create_shop.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "shop/users.h"
#include "startup.h"
#include "store/box.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Who signs up: the name and the phone typed on the login screen.
struct Person {
    QString nom;
    QString phone;
};
const Person awa{u"Awa Ndiaye"_s, u"771234567"_s};
const Person binta{u"Binta Sow"_s, u"781112233"_s};

// The sign-up up to the code screen, and the code the service "sent".
// On the login screen: the owner's name and phone, then "Connexion" opens the code screen.
void askCode(OnboardingFixture &fx, Register *login, const Person &who = awa)
{
    QTest::keyClicks(child<QLineEdit>(login, u"nomLineEdit"_s), who.nom);
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), who.phone);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Opt *>(fx.nav->currentPage()));
}

// On the code screen: the code the service sent, then "Vérifier".
void enterCode(OnboardingFixture &fx, const Person &who = awa)
{
    auto *opt = qobject_cast<Opt *>(fx.nav->currentPage());
    QVERIFY(opt);
    const QString code = fx.service.lastOtp(who.phone);
    QCOMPARE(code.size(), 6);
    QTest::keyClicks(child<QLineEdit>(opt, u"codeLineEdit"_s), code);
    click(opt, u"verifierButton"_s);
}

void signUpWithCode(OnboardingFixture &fx, const Person &who = awa)
{
    auto *login = new Register;
    fx.nav->replaceAll(login);
    askCode(fx, login, who);
    enterCode(fx, who);
}

// On the shop creation: "Chez Awa" filled in, then "Terminer".
void fillShopAndFinish(OnboardingFixture &fx)
{
    auto *shop = fx.nav->currentPage();
    fillShop(shop);
    click(shop, u"terminerButton"_s);
}

// The shop created, then Home. Returns the new shop's id.
QString createShop(OnboardingFixture &fx)
{
    fillShopAndFinish(fx);
    [&] { QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage())); }();
    return fx.prefs.getString(u"shopid"_s);
}

void logIn(OnboardingFixture &fx, const QString &password, const Person &who = awa)
{
    QTRY_VERIFY(qobject_cast<Register *>(fx.nav->currentPage()));
    auto *login = qobject_cast<Register *>(fx.nav->currentPage());
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), who.phone);
    click(login, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), password);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
}

// Another computer: the sign-up by code attaches the owner's shop, and the
// owner logs in there after a logout.
void attachOnAnotherComputer(StandinService &service, const QString &shopid, const QString &password)
{
    OnboardingFixture second(&service);
    signUpWithCode(second);
    QTRY_VERIFY(qobject_cast<Home *>(second.nav->currentPage()));
    QCOMPARE(second.prefs.getString(u"shopid"_s), shopid);
    QCOMPARE(second.prefs.getString(u"boutique"_s), u"Chez Awa"_s);
    QCOMPARE(Boxes::getTeamPass(u"771234567"_s, passwordDigest(password)).size(), 1);
    second.nav->push(new Logout);
    logIn(second, password);
}

// The actions of the "team" changes the service logged for the shop, in order.
QStringList teamChanges(const StandinService &service, const QString &shopid)
{
    QStringList actions;
    for (const StandinChange &c : service.changeLog(shopid)) {
        if (c.table == u"team") {
            actions << c.action;
        }
    }
    return actions;
}

} // namespace

// A request the test's service held (a creation whose answer never came)
// ends once that service has gone: let it end before the next test, or the
// program's end, so nothing of it is left in flight.
void TestFlow::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(HttpClient::instance().findChildren<QNetworkReply *>().isEmpty(), 30000);
}

void TestFlow::signUpCreateLogoutLoginAndAttachOnAnotherComputer()
{
    StandinService service;
    QVERIFY(service.start());
    QString shopid;
    {
        OnboardingFixture first(&service);
        signUpWithCode(first);
        choosePassword(first, u"awa2024"_s);
        shopid = createShop(first);
        QVERIFY(!shopid.isEmpty());
        QCOMPARE(first.prefs.getString(u"connect"_s), Startup::loggedInMarker());
        // The owner's account went to the new shop with the upload.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        bool teamLogged = false;
        for (const StandinChange &c : service.changeLog(shopid)) {
            teamLogged = teamLogged || c.table == u"team";
        }
        QVERIFY(teamLogged);

        // Logout, then the local login.
        first.nav->push(new Logout);
        logIn(first, u"awa2024"_s);
        QCOMPARE(first.prefs.getString(u"connect"_s), Startup::loggedInMarker());
    }
    // Another computer: the same sign-up finds the shop and attaches it.
    attachOnAnotherComputer(service, shopid, u"awa2024"_s);
}

// The program quit on the shop creation; the owner signs up again with
// another password and creates the shop. The owner is one account, with the
// last password, on this computer ("Equipe"), at the service, and on
// another computer that attaches the shop.
void TestFlow::signUpRepeatedBeforeItsShopHoldsTheOwnerOnce()
{
    StandinService service;
    QVERIFY(service.start());
    {
        OnboardingFixture first(&service);
        signUpWithCode(first);
        choosePassword(first, u"awa2024"_s);
        signUpWithCode(first); // the next start: the login screen again
        choosePassword(first, u"awa2025"_s);
        const QString shopid = createShop(first);
        QVERIFY(!shopid.isEmpty());

        QCOMPARE(Boxes::getTeams()->length(), 1);
        auto *equipe = new User;
        first.nav->push(equipe);
        QCOMPARE(equipe->findChildren<QPushButton *>(u"memberRowButton"_s).size(), 1);
        QStringList teamChanges;
        for (const StandinChange &c : service.changeLog(shopid)) {
            if (c.table == u"team") {
                teamChanges << c.action;
            }
        }
        QCOMPARE(teamChanges, (QStringList{u"create"_s, u"update"_s}));
        first.nav->push(new Logout);
        logIn(first, u"awa2025"_s);
    }
    {
        OnboardingFixture second(&service);
        signUpWithCode(second);
        QTRY_VERIFY(qobject_cast<Home *>(second.nav->currentPage()));
        QCOMPARE(Boxes::getTeams()->length(), 1);
        QCOMPARE(Boxes::getTeamPass(u"771234567"_s, passwordDigest(u"awa2025"_s)).size(), 1);
    }
}

// Back from the code screen to the login, then the sign-up again; back from
// the shop creation to the password, then "Connexion" again; then the shop:
// nobody is held on a screen, and the owner is one account, sent once.
void TestFlow::backOnEveryScreenOfTheSignUpThenOn()
{
    StandinService service;
    QVERIFY(service.start());
    OnboardingFixture fx(&service);
    auto *login = new Register;
    fx.nav->replaceAll(login);
    askCode(fx, login);
    click(fx.nav->currentPage(), u"backButton"_s);
    QTRY_COMPARE(fx.nav->currentPage(), login);
    click(login, u"conexionButton"_s); // the fields kept what was typed
    QTRY_VERIFY(qobject_cast<Opt *>(fx.nav->currentPage()));
    enterCode(fx);
    choosePassword(fx, u"awa2024"_s);
    auto *pass = qobject_cast<CreatePass *>(fx.nav->pages().value(fx.nav->pages().size() - 2));
    QVERIFY(pass);
    click(fx.nav->currentPage(), u"backButton"_s);
    QTRY_COMPARE(fx.nav->currentPage(), pass);
    click(pass, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<CreateShop *>(fx.nav->currentPage()));
    const QString shopid = createShop(fx);
    QVERIFY(!shopid.isEmpty());

    QCOMPARE(Boxes::getTeams()->length(), 1);
    QStringList teamChanges;
    for (const StandinChange &c : service.changeLog(shopid)) {
        if (c.table == u"team") {
            teamChanges << c.action;
        }
    }
    QCOMPARE(teamChanges, QStringList{u"create"_s});
    fx.nav->push(new Logout);
    logIn(fx, u"awa2024"_s);
}

// The program ends after the service took "?e=createShop" and before its
// answer came (the service holds it back). At the next start the owner signs up again and the code
// check finds her shop: the account she made before the cut goes up to it,
// once, and she logs in with it here and on another computer.
void TestFlow::aCutAfterTheServiceTookTheShopKeepsTheOwnersAccount()
{
    StandinService service;
    QVERIFY(service.start());
    QString shopid;
    {
        OnboardingFixture first(&service);
        signUpWithCode(first);
        choosePassword(first, u"awa2024"_s);
        StandinFault held;
        held.answerHeld = true;
        held.times = 1;
        service.setFault(u"createShop"_s, held);
        fillShopAndFinish(first);
        QTRY_COMPARE(service.shops().size(), 1);
        shopid = service.shops().constFirst().id;
        first.restart();
        QCOMPARE(service.requests(u"createShop"_s).size(), 1);
        QVERIFY(first.prefs.getString(u"shopid"_s).isNull());

        signUpWithCode(first);
        QTRY_VERIFY(qobject_cast<Home *>(first.nav->currentPage()));
        QCOMPARE(first.prefs.getString(u"shopid"_s), shopid);
        QCOMPARE(teamChanges(service, shopid), QStringList{u"create"_s});
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getTeams()->length(), 1);
        first.nav->push(new Logout);
        logIn(first, u"awa2024"_s);
    }
    {
        OnboardingFixture second(&service);
        signUpWithCode(second);
        QTRY_VERIFY(qobject_cast<Home *>(second.nav->currentPage()));
        QCOMPARE(second.prefs.getString(u"shopid"_s), shopid);
        second.nav->push(new Logout);
        logIn(second, u"awa2024"_s);
    }
}

void TestFlow::aSignUpGivenUpStaysWithItsPerson_data()
{
    QTest::addColumn<bool>("attaches");
    QTest::newRow("Binta creates her shop") << false;
    QTest::newRow("Binta attaches the shop she has by the code") << true;
}

// Awa records a password and quits on the shop creation; Binta signs up on
// the same computer and gets her shop. Nothing of Awa's (her account, her
// change, her phone, her password's digest) reaches Binta's shop at the
// service, this computer's accounts or another computer of the shop; Binta
// logs in on both.
void TestFlow::aSignUpGivenUpStaysWithItsPerson()
{
    QFETCH(bool, attaches);
    StandinService service;
    QVERIFY(service.start());
    if (attaches) {
        OnboardingFixture elsewhere(&service);
        signUpWithCode(elsewhere, binta);
        choosePassword(elsewhere, u"binta99"_s);
        createShop(elsewhere);
    }
    QString shopid;
    {
        OnboardingFixture fx(&service);
        signUpWithCode(fx, awa);
        choosePassword(fx, u"awa2024"_s);
        fx.restart();

        signUpWithCode(fx, binta);
        if (attaches) {
            QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
            shopid = fx.prefs.getString(u"shopid"_s);
        } else {
            choosePassword(fx, u"binta99"_s);
            shopid = createShop(fx);
        }
        QVERIFY(!shopid.isEmpty());
        const auto teams = Boxes::getTeams()->records<AllTeam>();
        QCOMPARE(teams.size(), std::size_t(1));
        QCOMPARE(teams[0]->telephone, binta.phone);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        fx.nav->push(new Logout);
        logIn(fx, u"binta99"_s, binta);
    }

    const StandinAccount awaAccount = *service.account(awa.phone);
    const QStringList awasMarks{awaAccount.uid, awa.phone, passwordDigest(u"awa2024"_s)};
    for (const StandinRequest &request : service.requests()) {
        if (request.operation == u"connexions") {
            continue; // her own sign-up
        }
        for (const auto &[name, value] : request.fields) {
            for (const QString &mark : awasMarks) {
                QVERIFY2(!value.contains(mark), qPrintable(request.operation + u": "_s + name));
            }
        }
    }
    QCOMPARE(teamChanges(service, shopid), QStringList{u"create"_s});

    OnboardingFixture other(&service);
    signUpWithCode(other, binta);
    QTRY_VERIFY(qobject_cast<Home *>(other.nav->currentPage()));
    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    QCOMPARE(teams[0]->telephone, binta.phone);
    other.nav->push(new Logout);
    logIn(other, u"binta99"_s, binta);
}

// The service makes the shop but its answer comes after the limit: the
// screen says the answer did not come, and "Terminer" again goes on with
// the shop made instead of making a second. This computer works in it, and
// another computer attaching by code gets it, with the owner's account.
void TestFlow::creationAnsweredTooLateMakesOneShop()
{
    StandinService service;
    QVERIFY(service.start());
    QString shopid;
    {
        OnboardingFixture first(&service);
        signUpWithCode(first);
        choosePassword(first, u"awa2024"_s);
        QWidget *screen = first.nav->currentPage();
        fillShop(screen);
        HttpClient::instance().setDeadlineMs(1000);
        const auto restore = qScopeGuard([] { HttpClient::instance().setDeadlineMs(HttpClient::defaultDeadlineMs); });
        service.setFault(u"createShop"_s, StandinFault{0, {}, {}, 2000, false, 1});
        click(screen, u"terminerButton"_s);
        QTRY_COMPARE(child<QLabel>(screen, u"creationErrorLabel"_s)->text(), CreateShop::unansweredText());
        QVERIFY(child<QToolButton>(screen, u"backButton"_s)->isEnabled());
        QTRY_COMPARE(service.shops().size(), 1); // made after all

        click(screen, u"terminerButton"_s);
        QTRY_VERIFY(qobject_cast<Home *>(first.nav->currentPage()));
        QCOMPARE(service.requests(u"createShop"_s).size(), 1);
        QCOMPARE(service.shops().size(), 1);
        shopid = service.shops().constFirst().id;
        QCOMPARE(first.prefs.getString(u"shopid"_s), shopid);
        QCOMPARE(first.prefs.getString(u"boutique"_s), u"Chez Awa"_s);
        QCOMPARE(first.prefs.getString(u"connect"_s), Startup::loggedInMarker());
        QCOMPARE(Boxes::getUpdates()->length(), 0); // the owner's account went to it
    }
    attachOnAnotherComputer(service, shopid, u"awa2024"_s);
}

void TestFlow::uncertainCreationLeavesOneShopWithItsOwner_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("shops"); // made at the service in all
    QTest::newRow("taken, then answered 500") << u"500"_s << 1;
    QTest::newRow("answered 200 with an error") << u"error body"_s << 1;
    QTest::newRow("the answer lost, another name typed") << u"renamed"_s << 1;
    QTest::newRow("the answer lost, another person's creation here") << u"other person"_s << 2;
}

// Awa's creation gets no answer that says what the service did. Whatever
// follows on this computer, each creation makes one shop, each shop holds
// its owner's account once, and Awa logs in, after a logout, on another
// computer that attached her shop by its code, and on the next one.
void TestFlow::uncertainCreationLeavesOneShopWithItsOwner()
{
    QFETCH(QString, kind);
    QFETCH(int, shops);
    StandinService service;
    QVERIFY(service.start());
    QString binta;
    {
        OnboardingFixture first(&service);
        signUpWithCode(first);
        choosePassword(first, u"awa2024"_s);
        QWidget *screen = first.nav->currentPage();
        fillShop(screen);
        StandinFault fault;
        fault.times = 1;
        if (kind == u"500") {
            fault.status = 500;
            fault.handleFirst = true;
        } else if (kind == u"error body") {
            fault.status = 200;
            fault.body = R"({"error":"db down"})";
        } else if (kind == u"renamed") {
            fault.closeWithoutAnswer = true;
            fault.handleFirst = true;
        } else {
            fault.answerHeld = true;
        }
        service.setFault(u"createShop"_s, fault);
        click(screen, u"terminerButton"_s);
        if (kind == u"other person") {
            QTRY_COMPARE(service.shops().size(), 1);
            first.restart();
            signUpWithCode(first, ::binta);
            choosePassword(first, u"binta99"_s);
            binta = createShop(first);
            QCOMPARE(teamChanges(service, binta), QStringList{u"create"_s});
            const auto teams = Boxes::getTeams()->records<AllTeam>();
            QCOMPARE(teams.size(), std::size_t(1));
            QCOMPARE(teams[0]->telephone, ::binta.phone);
        } else {
            auto *line = child<QLabel>(screen, u"creationErrorLabel"_s);
            // An answer that came says so; one that did not, too.
            const bool answered = kind == u"500" || kind == u"error body";
            QTRY_COMPARE(line->text(), answered ? CreateShop::unconfirmedText() : CreateShop::unansweredText());
            if (kind == u"renamed") {
                retype(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Chez Awa 2"_s);
            }
            click(screen, u"terminerButton"_s);
            QTRY_VERIFY(qobject_cast<Home *>(first.nav->currentPage()));
            QCOMPARE(first.prefs.getString(u"boutique"_s), u"Chez Awa"_s);
            QCOMPARE(Boxes::getUpdates()->length(), 0);
            first.nav->push(new Logout);
            logIn(first, u"awa2024"_s);
        }
    }
    QCOMPARE(service.shops().size(), shops);
    const StandinAccount awaAccount = *service.account(awa.phone);
    QString awas;
    for (const StandinShop &shop : service.shops()) {
        if (shop.owner == awaAccount.id) {
            QVERIFY(awas.isEmpty());
            awas = shop.id;
        }
    }
    QVERIFY(!awas.isEmpty() && awas != binta);

    if (kind == u"other person") {
        // Her account went nowhere: the computer that attaches her shop makes it there.
        QVERIFY(teamChanges(service, awas).isEmpty());
        OnboardingFixture second(&service);
        signUpWithCode(second);
        QTRY_VERIFY(qobject_cast<CreatePass *>(second.nav->currentPage()));
        QWidget *pass = second.nav->currentPage();
        QTest::keyClicks(child<QLineEdit>(pass, u"passLineEdit"_s), u"awa2024"_s);
        QTest::keyClicks(child<QLineEdit>(pass, u"cpassLineEdit"_s), u"awa2024"_s);
        click(pass, u"connexionButton"_s);
        QTRY_VERIFY(qobject_cast<Home *>(second.nav->currentPage()));
        QCOMPARE(second.prefs.getString(u"shopid"_s), awas);
        QCOMPARE(service.requests(u"createShop"_s).size(), 2);
        second.nav->push(new Logout);
        logIn(second, u"awa2024"_s);
    }
    for (const StandinChange &c : service.changeLog(awas)) {
        if (c.table == u"team") {
            QCOMPARE(c.rows().at(0).toObject().value(u"uid"_s).toString(), awaAccount.uid);
        }
    }
    QCOMPARE(teamChanges(service, awas), QStringList{u"create"_s});
    attachOnAnotherComputer(service, awas, u"awa2024"_s);
    QCOMPARE(teamChanges(service, awas), QStringList{u"create"_s});
}
