/*
 * Tests the password screen. It checks the error texts, where nothing is stored. It checks a new
 * owner's account, stored and queued as one "create" change online or offline, after which the
 * shop creation opens. It also checks a member's reset, which updates the account and leads to
 * Home and a later local login, and it checks that going back or signing up again keeps a single
 * account. Each test gets a fresh fixture with the clock fixed and the preferences holding a uid,
 * a spaced telephone and a token.
 */
#include "tst_createpass.h"

#include "testrecords.h"

#include "common/clock.h"
#include "common/commons.h"
#include "crm/busybutton.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "platform/net/jsontext.h"
#include "registration/create_shop.h"
#include "registration/createpass.h"
#include "registration/register.h"
#include "startup.h"
#include "store/box.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Fixed clock value in milliseconds; repeatedSignUpUpdatesItsAccount moves it 60000 ms on.
const qint64 kNow = 1718000000000;

QString queuedMap(const AllUpdate &update)
{
    // Only the first item of the change's data is serialised, so the change must carry at least
    // one.
    return JsonText::writeString(JsonText::fromBox(update.data->at(0)));
}

// What the service was asked besides the shop creation's two lists.
QStringList requestsBesidesLists(const StandinService &service)
{
    QStringList out;
    for (const StandinRequest &r : service.requests()) {
        // "catalogue" and "ville" are the two lists the shop creation fetches when it opens, so
        // they are left out here.
        if (r.operation != u"catalogue" && r.operation != u"ville") {
            out << r.operation;
        }
    }
    return out;
}

// Types the password in both fields, replacing what they held, and presses
// "Connexion"; the shop creation opens.
CreateShop *recordPassword(OnboardingFixture &fx, CreatePass *screen, const QString &password)
{
    retype(child<QLineEdit>(screen, u"passLineEdit"_s), password);
    retype(child<QLineEdit>(screen, u"cpassLineEdit"_s), password);
    click(screen, u"connexionButton"_s);
    CreateShop *shop = nullptr;
    // The assignment inside the wait keeps the page it found; on timeout shop stays null, so
    // callers QVERIFY the result.
    [&] { QTRY_VERIFY((shop = qobject_cast<CreateShop *>(fx.nav->currentPage()))); }();
    return shop;
}

// The owner's account as the queue carries it.
QString accountMap(const AllTeam &t)
{
    // Compared as text against the queued map, so the key order and the empty fields must match
    // what the queue writes; the uid and the spaceless telephone come from init's preferences.
    return uR"({"tid":"%1","uid":"1717000000001","password":"%2","lastpass":"1","tmpass":"","salaire":"",)"
           uR"("telephone":"771234567","date":"%3","actif":"1","naissance":"","sexe":"","role":"Gerant"})"_s.arg(
               t.tid, t.password, t.date);
}

} // namespace

void TestCreatePass::init()
{
    // Fixed before the fixture is built, so every date written in the test uses kNow.
    Clock::setFixed(kNow);
    fx = std::make_unique<OnboardingFixture>();
    fx->prefs.setString(u"uid"_s, u"1717000000001"_s);
    fx->prefs.setString(u"telephone"_s, u"77 123 45 67"_s);
    // This token later appears as the queued change's auteur.
    fx->prefs.setString(u"token"_s, u"tok-awa"_s);
}

void TestCreatePass::cleanup()
{
    fx.reset();
    Clock::reset();
}

void TestCreatePass::checks_data()
{
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("passError");
    QTest::addColumn<QString>("confirmError");
    // An empty expected text means that label must show nothing.
    QTest::newRow("both empty") << QString() << QString() << u"Veillez saisir un mot de passe"_s
                                << u"Veuillez confirmer votre mot de passe"_s;
    QTest::newRow("no confirmation") << u"secret"_s << QString() << QString()
                                     << u"Veuillez confirmer votre mot de passe"_s;
    QTest::newRow("different") << u"secret"_s << u"Secret"_s << QString()
                               << u"Les 2 mots de passes ne sont pas identique"_s;
}

void TestCreatePass::checks()
{
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, passError);
    QFETCH(QString, confirmError);
    auto *screen = new CreatePass;
    fx->nav->push(screen);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), pass);
    QTest::keyClicks(child<QLineEdit>(screen, u"cpassLineEdit"_s), confirm);
    click(screen, u"connexionButton"_s);
    QCOMPARE(child<QLabel>(screen, u"passErrorLabel"_s)->text(), passError);
    QCOMPARE(child<QLabel>(screen, u"cpassErrorLabel"_s)->text(), confirmError);
    // Gives any queued navigation a chance to happen before checking that the screen stayed.
    QTest::qWait(20);
    QCOMPARE(fx->nav->currentPage(), screen);
    QCOMPARE(Boxes::getTeams()->length(), 0);
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    QVERIFY(fx->prefs.getString(u"myshop"_s).isNull());
}

void TestCreatePass::newAccountIsQueuedAndShopCreationFollows_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
}

void TestCreatePass::newAccountIsQueuedAndShopCreationFollows()
{
    QFETCH(bool, online);
    // Both rows must give the same result: the account is only queued, never sent.
    fx->online.setReachable(online);
    auto *screen = new CreatePass;
    fx->nav->push(screen);
    // Twelve characters at most; a thirteenth is refused.
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"1234567890123"_s);
    QCOMPARE(child<QLineEdit>(screen, u"passLineEdit"_s)->text(), u"123456789012"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"cpassLineEdit"_s), u"123456789012"_s);
    click(screen, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<CreateShop *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"myshop"_s), u"active"_s);
    // connect stays unset here, unlike the reset, which writes the logged-in marker.
    QVERIFY(fx->prefs.getString(u"connect"_s).isNull());

    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    const AllTeam &t = *teams[0];
    // The record's tid and the change's upid are both the screen's writer id.
    QCOMPARE(t.tid, screen->writerId());
    QCOMPARE(t.uid, u"1717000000001"_s);
    QCOMPARE(t.password, passwordDigest(u"123456789012"_s));
    QCOMPARE(t.lastpass, u"1"_s);
    QCOMPARE(t.telephone, u"771234567"_s); // as the local login looks it up
    QCOMPARE(t.role, u"Gerant"_s);
    QCOMPARE(t.actif, u"1"_s);
    // Compared only to the minute, because the stored date may also carry seconds.
    QVERIFY(t.date.startsWith(Clock::now().toString(u"yyyy-MM-dd HH:mm"_s)));

    const auto queue = Boxes::getUpdates()->records<AllUpdate>();
    QCOMPARE(queue.size(), std::size_t(1));
    QCOMPARE(queue[0]->upid, screen->writerId());
    QCOMPARE(queue[0]->table, u"team"_s);
    QCOMPARE(queue[0]->action, u"create"_s);
    // keyp is the record's box key written as decimal text.
    QCOMPARE(queue[0]->keyp, QString::number(t.boxKey()));
    QCOMPARE(queue[0]->auteur, u"tok-awa"_s);
    QCOMPARE(queuedMap(*queue[0]), accountMap(t));
    // Even online, nothing was asked of the service beyond the two lists.
    QVERIFY(requestsBesidesLists(fx->service).isEmpty());
}

void TestCreatePass::resetReplacesThePasswordAndOpensHome()
{
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    auto member = blankRecord<AllTeam>();
    member->tid = u"1716000000000"_s;
    member->uid = u"1717000000001"_s;
    // Temporary password: its digest is stored, lastpass is 0, and the plain text is kept in
    // tmpass.
    member->password = passwordDigest(u"temp123"_s);
    member->lastpass = u"0"_s;
    member->telephone = u"771234567"_s;
    member->actif = u"1"_s;
    member->role = u"3"_s;
    member->tmpass = u"temp123"_s;
    storeRecord(Boxes::getTeams(), member);
    auto contact = blankRecord<AllUser>();
    contact->uid = u"1717000000001"_s;
    contact->nom = u"Fatou"_s;
    contact->role = u"3"_s;
    contact->actif = u"1"_s;
    storeRecord(Boxes::getUsers(), contact);

    // Given an existing member, the screen takes the reset path instead of making a new account.
    auto *screen = new CreatePass(member);
    fx->nav->push(screen);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"nouveau"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"cpassLineEdit"_s), u"nouveau"_s);
    click(screen, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());

    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    QCOMPARE(teams[0]->password, passwordDigest(u"nouveau"_s));
    QCOMPARE(teams[0]->lastpass, u"1"_s);
    // The reset leaves tmpass as it was and keeps the same tid, so no second record appears.
    QCOMPARE(teams[0]->tmpass, u"temp123"_s);
    QCOMPARE(teams[0]->tid, u"1716000000000"_s);
    const auto queue = Boxes::getUpdates()->records<AllUpdate>();
    QCOMPARE(queue.size(), std::size_t(1));
    QCOMPARE(queue[0]->action, u"update"_s);
    QCOMPARE(queue[0]->keyp, QString::number(teams[0]->boxKey()));
    // Not even the two lists were fetched, since no shop creation opened.
    QVERIFY(fx->service.requests().isEmpty());

    // The next local login with the new password reaches Home.
    auto *login = new Register;
    fx->nav->push(login);
    QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), u"771234567"_s);
    // The first press takes the telephone; the password field is filled and pressed next.
    click(login, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), u"nouveau"_s);
    click(login, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    // Home replaced the whole stack, so the login screen is gone.
    QCOMPARE(fx->nav->pages().size(), 1);
}

void TestCreatePass::backFromTheShopCreationLeadsOnWithOneAccount_data()
{
    QTest::addColumn<QString>("again"); // the password typed back on the screen
    QTest::newRow("the same password: nothing new") << u"awa2024"_s;
    QTest::newRow("another password: the account updated") << u"autre99"_s;
}

void TestCreatePass::backFromTheShopCreationLeadsOnWithOneAccount()
{
    QFETCH(QString, again);
    auto *screen = new CreatePass;
    fx->nav->push(screen);
    CreateShop *shop = recordPassword(*fx, screen, u"awa2024"_s);
    QVERIFY(shop);
    // Kept to check that a second password gets a writer id of its own.
    const QString firstUpid = screen->writerId();

    click(shop, u"backButton"_s);
    QTRY_COMPARE(fx->nav->currentPage(), screen);
    // Coming back, the button no longer spins from the first press.
    QVERIFY(!child<BusyButton>(screen, u"connexionButton"_s)->isBusy());
    QVERIFY(recordPassword(*fx, screen, again));

    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    const AllTeam &t = *teams[0];
    QCOMPARE(t.tid, firstUpid);
    QCOMPARE(t.password, passwordDigest(again));
    QCOMPARE(t.lastpass, u"1"_s);
    const auto queue = Boxes::getUpdates()->records<AllUpdate>();
    // With the same password, "awa2024" retyped, nothing changes and one change stays queued;
    // "autre99" adds an update, giving two.
    QCOMPARE(queue.size(), std::size_t(again == u"awa2024" ? 1 : 2));
    QCOMPARE(queue[0]->action, u"create"_s);
    if (queue.size() == 2) {
        // The second change: the same account under its box key, its new
        // password, under a writer id of its own.
        QCOMPARE(queue[1]->table, u"team"_s);
        QCOMPARE(queue[1]->action, u"update"_s);
        QCOMPARE(queue[1]->keyp, QString::number(t.boxKey()));
        QCOMPARE(queue[1]->upid, screen->writerId());
        QVERIFY(queue[1]->upid != firstUpid);
        QCOMPARE(queuedMap(*queue[1]), accountMap(t));
    }
    QVERIFY(requestsBesidesLists(fx->service).isEmpty());
}

void TestCreatePass::repeatedSignUpUpdatesItsAccount_data()
{
    QTest::addColumn<QString>("again");
    QTest::newRow("the same password") << u"awa2024"_s;
    QTest::newRow("another password") << u"autre99"_s;
}

// The program quit on the shop creation; the owner signs up again on the
// same folder: a new password screen finds the account and updates it.
void TestCreatePass::repeatedSignUpUpdatesItsAccount()
{
    QFETCH(QString, again);
    auto *first = new CreatePass;
    fx->nav->push(first);
    QVERIFY(recordPassword(*fx, first, u"awa2024"_s));
    const QString tid = first->writerId();

    // The second screen works one minute after the first.
    Clock::setFixed(kNow + 60000);
    auto *second = new CreatePass;
    // replaceAll drops the first screen, like a new start on the same folder.
    fx->nav->replaceAll(second);
    QVERIFY(recordPassword(*fx, second, again));

    const auto teams = Boxes::getTeams()->records<AllTeam>();
    QCOMPARE(teams.size(), std::size_t(1));
    const AllTeam &t = *teams[0];
    QCOMPARE(t.tid, tid);
    QCOMPARE(t.role, u"Gerant"_s);
    QCOMPARE(t.password, passwordDigest(again));
    const auto queue = Boxes::getUpdates()->records<AllUpdate>();
    // Unlike going back from the shop creation, a new screen queues an update even when the
    // password is the same.
    QCOMPARE(queue.size(), std::size_t(2));
    QCOMPARE(queue[0]->action, u"create"_s);
    QCOMPARE(queue[1]->action, u"update"_s);
    QCOMPARE(queue[1]->table, u"team"_s);
    QCOMPARE(queue[1]->upid, second->writerId());
    QCOMPARE(queue[1]->keyp, QString::number(t.boxKey()));
    QCOMPARE(queue[1]->auteur, u"tok-awa"_s);
    QCOMPARE(queuedMap(*queue[1]), accountMap(t));
}
