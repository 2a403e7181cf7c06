#include "tst_flow.h"

#include "onboardingfixture.h"

#include "common/commons.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/logout.h"
#include "registration/create_shop.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "startup.h"
#include "store/box.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

namespace {

// The sign-up up to the code screen, and the code the service "sent".
void signUpWithCode(OnboardingFixture &fx)
{
    auto *login = new Register;
    fx.nav->replaceAll(login);
    QTest::keyClicks(child<QLineEdit>(login, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), u"771234567"_s);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Opt *>(fx.nav->currentPage()));
    auto *opt = qobject_cast<Opt *>(fx.nav->currentPage());
    const QString code = fx.service.lastOtp(u"771234567"_s);
    QCOMPARE(code.size(), 6);
    QTest::keyClicks(child<QLineEdit>(opt, u"codeLineEdit"_s), code);
    click(opt, u"verifierButton"_s);
}

void logIn(OnboardingFixture &fx, const QString &password)
{
    QTRY_VERIFY(qobject_cast<Register *>(fx.nav->currentPage()));
    auto *login = qobject_cast<Register *>(fx.nav->currentPage());
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), u"771234567"_s);
    click(login, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), password);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx.nav->currentPage()));
}

} // namespace

void TestFlow::signUpCreateLogoutLoginAndAttachOnAnotherComputer()
{
    StandinService service;
    QVERIFY(service.start());
    QString shopid;
    {
        OnboardingFixture first(&service);
        signUpWithCode(first);
        QTRY_VERIFY(qobject_cast<CreatePass *>(first.nav->currentPage()));
        auto *pass = first.nav->currentPage();
        QTest::keyClicks(child<QLineEdit>(pass, u"passLineEdit"_s), u"awa2024"_s);
        QTest::keyClicks(child<QLineEdit>(pass, u"cpassLineEdit"_s), u"awa2024"_s);
        click(pass, u"connexionButton"_s);
        QTRY_VERIFY(qobject_cast<CreateShop *>(first.nav->currentPage()));
        auto *shop = first.nav->currentPage();
        QTest::keyClicks(child<QLineEdit>(shop, u"nomLineEdit"_s), u"Chez Awa"_s);
        QTest::keyClicks(child<QLineEdit>(shop, u"telephoneLineEdit"_s), u"770000000"_s);
        auto *category = child<QComboBox>(shop, u"categoryComboBox"_s);
        auto *ville = child<QComboBox>(shop, u"villeComboBox"_s);
        QTRY_VERIFY(category->count() == 5 && ville->count() == 6);
        category->setFocus();
        QTest::keyClick(category, Qt::Key_Down);
        ville->setFocus();
        QTest::keyClick(ville, Qt::Key_Down);
        QTest::keyClicks(child<QLineEdit>(shop, u"adresseLineEdit"_s), u"Medina"_s);
        click(shop, u"terminerButton"_s);
        QTRY_VERIFY(qobject_cast<Home *>(first.nav->currentPage()));
        shopid = first.prefs.getString(u"shopid"_s);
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
    {
        // Another computer: the same sign-up finds the shop and attaches it.
        OnboardingFixture second(&service);
        signUpWithCode(second);
        QTRY_VERIFY(qobject_cast<Home *>(second.nav->currentPage()));
        QCOMPARE(second.prefs.getString(u"shopid"_s), shopid);
        QCOMPARE(second.prefs.getString(u"boutique"_s), u"Chez Awa"_s);
        QCOMPARE(Boxes::getTeamPass(u"771234567"_s, passwordDigest(u"awa2024"_s)).size(), 1);
        second.nav->push(new Logout);
        logIn(second, u"awa2024"_s);
    }
}
