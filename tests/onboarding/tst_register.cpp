/*
 * Tests the Register screen. With no shop it signs up by posting a form to connexions and then
 * moves to Opt. With a stored shopid it logs in against the locally stored team and user records.
 * Every test runs with the clock fixed at kNow and a fresh OnboardingFixture, which supplies the
 * navigator, the preferences, the reachability switch and the service that records requests. The
 * tests drive the screen through named child widgets. They then check the page on top of the
 * navigator, what the service received and which preference keys were written. Some tests swap in
 * a message handler for a while to read console lines.
 */
#include "tst_register.h"

#include "refusingfilesystem.h"
#include "testrecords.h"

#include "common/clock.h"
#include "common/commons.h"
#include "crm/busybutton.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "platform/prefs/preferences.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "startup.h"
#include "store/box.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The fixed clock reading used by every test. A sign-up's uid field is expected to be exactly this
// number written as decimal text.
const qint64 kNow = 1718000000000;

// The console's lines while a capture runs.
QStringList g_lines;
// Appends every line whatever its type, so tests can search g_lines. Callers clear g_lines first,
// and a scope guard restores the previous handler.
void keepLine(QtMsgType, const QMessageLogContext &, const QString &line)
{
    g_lines.append(line);
}

// Returns the pushed screen so that tests can reach its named children.
Register *pushRegister(Navigator &nav)
{
    auto *screen = new Register;
    nav.push(screen);
    return screen;
}

QLabel *message(QWidget *screen)
{
    return child<QLabel>(screen, u"messageLabel"_s);
}

// Uses isVisibleTo(screen) rather than isVisible, so the answer depends only on the field and not
// on whether the screen itself is on view.
bool passwordShown(QWidget *screen)
{
    return child<QLineEdit>(screen, u"passLineEdit"_s)->isVisibleTo(screen);
}

// Stores one team record and one user record under the same uid, so a login can find the member by
// phone and check the password. The team record keeps the bare digits and the user record keeps
// the spaced number. actif sets the team record's flag and contactActif sets the user record's
// flag; both default to "1".
void addMember(const QString &uid, const QString &password, const QString &lastpass, const QString &actif = u"1"_s,
               const QString &contactActif = u"1"_s)
{
    auto t = blankRecord<AllTeam>();
    t->tid = u"1717000000000"_s;
    t->uid = uid;
    // Only the digest is stored, so the login has to digest what is typed to match it. The
    // wrong-password row, which differs only in letter case, must therefore fail.
    t->password = passwordDigest(password);
    t->lastpass = lastpass;
    t->telephone = u"771234567"_s;
    t->actif = actif;
    t->role = u"Gerant"_s;
    t->tmpass = u"ab12"_s;
    storeRecord(Boxes::getTeams(), t);
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = u"Awa Ndiaye"_s;
    u->avatar = u"default.png"_s;
    u->telephone = u"77 123 45 67"_s;
    u->role = u"4"_s;
    u->actif = contactActif;
    storeRecord(Boxes::getUsers(), u);
}

} // namespace

void TestRegister::init()
{
    Clock::setFixed(kNow);
    fx = std::make_unique<OnboardingFixture>();
}

// Drops the fixture before unfixing the clock, which undoes init in reverse order.
void TestRegister::cleanup()
{
    fx.reset();
    Clock::reset();
}

// A null QString in an error column means no error is expected. The test judges the form valid
// with isNull, so rows must use QString() and not an empty literal. The rows expect a name with an
// accented letter or a hyphen to be refused. They expect one phone text for a phone starting with
// 6 and for an eight-digit phone alike.
void TestRegister::signUpChecks_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("nomError");
    QTest::addColumn<QString>("phoneError");

    const QString noName = u"Veillez saisir Votre nom"_s;
    const QString start7 = u"Le numéro doit commencer par 7"_s;
    QTest::newRow("accepted") << u"Awa Ndiaye"_s << u"771234567"_s << QString() << QString();
    QTest::newRow("accented letter") << u"Aïssatou"_s << u"771234567"_s << noName << QString();
    QTest::newRow("hyphen") << u"Jean-Pierre"_s << u"771234567"_s << noName << QString();
    QTest::newRow("empty name") << QString() << u"771234567"_s << noName << QString();
    QTest::newRow("starts with 6") << u"Awa Ndiaye"_s << u"661234567"_s << QString() << start7;
    QTest::newRow("eight digits") << u"Awa Ndiaye"_s << u"77123456"_s << QString() << start7;
    QTest::newRow("no phone") << u"Awa Ndiaye"_s << QString() << QString() << u"Veillez saisir un numéro"_s;
}

void TestRegister::signUpChecks()
{
    QFETCH(QString, nom);
    QFETCH(QString, digits);
    QFETCH(QString, nomError);
    QFETCH(QString, phoneError);
    Register *screen = pushRegister(*fx->nav);
    // The name is only read when the form is checked.
    child<QLineEdit>(screen, u"nomLineEdit"_s)->setText(nom);
    retype(child<QLineEdit>(screen, u"telephoneLineEdit"_s), digits);
    click(screen, u"conexionButton"_s);
    QCOMPARE(child<QLabel>(screen, u"nomErrorLabel"_s)->text(), nomError);
    // The name error label must be hidden exactly when its expected text is empty.
    QCOMPARE(child<QLabel>(screen, u"nomErrorLabel"_s)->isVisibleTo(screen), !nomError.isEmpty());
    QCOMPARE(child<QLabel>(screen, u"telephoneErrorLabel"_s)->text(), phoneError);
    const bool valid = nomError.isNull() && phoneError.isNull();
    // Polled with QTRY, so a request sent after the click still counts. An invalid form must send
    // no connexions request at all.
    QTRY_COMPARE(fx->service.requests(u"connexions"_s).size(), valid ? 1 : 0);
    if (valid) {
        QTRY_VERIFY(qobject_cast<Opt *>(fx->nav->currentPage()));
    }
}

void TestRegister::signUpWritesTheAccountAndPushesTheCodeScreen()
{
    Register *screen = pushRegister(*fx->nav);
    QTest::keyClicks(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    // The digits are grouped with spaces as they are typed. That spaced form is what the request's
    // tel field carries, while the telephone preference keeps the bare digits.
    QCOMPARE(child<QLineEdit>(screen, u"telephoneLineEdit"_s)->text(), u"77 123 45 67"_s);
    click(screen, u"conexionButton"_s);
    // The button is busy straight after the press, before any answer has come back.
    QVERIFY(child<BusyButton>(screen, u"conexionButton"_s)->isBusy());
    QTRY_VERIFY(qobject_cast<Opt *>(fx->nav->currentPage()));

    const StandinRequest sent = fx->service.requests(u"connexions"_s).value(0);
    QCOMPARE(sent.contentType, u"application/x-www-form-urlencoded"_s);
    // The order of the fields is checked as well as their values.
    QCOMPARE(sent.fieldNames(), (QStringList{u"nom"_s, u"tel"_s, u"uid"_s, u"signature"_s}));
    QCOMPARE(sent.field(u"nom"_s), u"Awa Ndiaye"_s);
    QCOMPARE(sent.field(u"tel"_s), u"77 123 45 67"_s);
    // uid is the fixed clock reading as text, so the sign-up takes it from Clock.
    QCOMPARE(sent.field(u"uid"_s), QString::number(kNow));
    QCOMPARE(sent.field(u"signature"_s), u""_s);

    const StandinAccount account = *fx->service.account(u"771234567"_s);
    // Exactly these seven keys, in this order. id and uid must match the account the service
    // created under the bare phone number.
    QCOMPARE(fx->prefs.keys(), (QStringList{u"id"_s, u"uid"_s, u"name"_s, u"telephone"_s, u"avatar"_s,
                                            u"lastpass"_s, u"role"_s}));
    QCOMPARE(fx->prefs.getString(u"id"_s), account.id);
    QCOMPARE(fx->prefs.getString(u"uid"_s), account.uid);
    QCOMPARE(fx->prefs.getString(u"name"_s), u"Awa Ndiaye"_s);
    QCOMPARE(fx->prefs.getString(u"telephone"_s), u"771234567"_s);
    QCOMPARE(fx->prefs.getString(u"lastpass"_s), u"0"_s);
    QCOMPARE(fx->prefs.getString(u"role"_s), u"4"_s);
    // Neither the code nor the token is kept until the code is proved.
    QVERIFY(fx->prefs.getString(u"otp"_s).isNull());
    QVERIFY(fx->prefs.getString(u"token"_s).isNull());
    QVERIFY(!child<BusyButton>(screen, u"conexionButton"_s)->isBusy());
    QCOMPARE(fx->nav->pages().size(), 2); // the login screen stays underneath
}

void TestRegister::signUpNotAnsweredWritesNothing()
{
    // The first connexions request gets a 500. The later press below still reaches the service, so
    // two requests end up recorded.
    fx->service.setFault(u"connexions"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
    Register *screen = pushRegister(*fx->nav);
    QTest::keyClicks(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    click(screen, u"conexionButton"_s);
    QTRY_COMPARE(fx->service.requests(u"connexions"_s).value(0).status, 500);
    QTRY_VERIFY(!child<BusyButton>(screen, u"conexionButton"_s)->isBusy());
    QCOMPARE(child<QLabel>(screen, u"messageLabel"_s)->text(), Register::signUpFailedText());
    // A failed sign-up writes no preference key at all and leaves the screen on top.
    QVERIFY(fx->prefs.keys().isEmpty());
    QCOMPARE(fx->nav->currentPage(), screen);

    // A further press signs up again.
    click(screen, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Opt *>(fx->nav->currentPage()));
    QCOMPARE(fx->service.requests(u"connexions"_s).size(), 2);
}

// The service takes the sign-up (and sends its code), then the connection
// drops before its answer: the request is not sent again (a second code),
// and the screen ends it as an answer lost.
void TestRegister::signUpCutAfterTheServiceTookItIsSentOnce()
{
    // The fault is set field by field for a single request. The service handles the sign-up, then
    // closes without answering.
    StandinFault fault;
    fault.closeWithoutAnswer = true;
    fault.handleFirst = true;
    fault.times = 1;
    fx->service.setFault(u"connexions"_s, fault);
    Register *screen = pushRegister(*fx->nav);
    QTest::keyClicks(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    g_lines.clear();
    // The handler is swapped only around the press. The scope guard restores the previous handler
    // even when a QTRY check fails and returns early.
    const QtMessageHandler previous = qInstallMessageHandler(&keepLine);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    click(screen, u"conexionButton"_s);
    // A cut connection is logged as a bad answer with status 0.
    QTRY_VERIFY(g_lines.contains(u"connexions: no good answer (status 0)"_s));
    // Still only one request: the screen does not resend after the cut.
    QCOMPARE(fx->service.requests(u"connexions"_s).size(), 1);
    QVERIFY(fx->prefs.keys().isEmpty());
    QCOMPARE(fx->nav->currentPage(), screen);
}

// The sign-up's answer (a 200) is an object of nine texts, whatever else it
// holds, however long; anything else writes nothing and stays.
void TestRegister::signUpAnswerReadAsAProfile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    // Nine text fields that every row builds on, so each row changes only the point under test.
    const QByteArray fields = R"("id":"9","nom":"Awa","uid":"u1","telephone":"771234567","avatar":"a.png",)"
                              R"("lastpass":"0","otp":"1234","token":"t0k","role":"4")";
    // 1024 × 1024 copies of "1," plus a final 1 come to 2,097,153 bytes. This shows that size
    // alone does not get an answer refused.
    const QByteArray numbers = QByteArray("1,").repeated(1024 * 1024) + "1";
    QTest::newRow("a long run of numbers beside") << QByteArray(R"({"x":[)" + numbers + "]," + fields + "}") << true;
    // fields.mid(9) drops the nine bytes "id":"9", from the start. The object therefore opens with
    // a numeric id and ends with a text id, and the last value is expected to count.
    QTest::newRow("a key twice, the last a text")
        << QByteArray(R"({"id":9,)" + fields.mid(9) + R"(,"id":"9"})") << true;
    // The same case reversed: a numeric role placed last is refused even though a text role came
    // before it.
    QTest::newRow("a key twice, the last not a text") << QByteArray("{" + fields + R"(,"role":4})") << false;
    // otp is moved into a nested object, so it is missing at the top level.
    QTest::newRow("otp only deeper")
        << QByteArray("{" + QByteArray(fields).replace(R"("otp":"1234",)", R"("x":{"otp":"1234"},)") + "}") << false;
    QTest::newRow("a list") << QByteArray("[{" + fields + "}]") << false;
    // Opens an array and closes neither it nor the object, so the body is truncated JSON.
    QTest::newRow("cut short") << QByteArray("{" + fields + R"(,"x":[)" + numbers) << false;
}

void TestRegister::signUpAnswerReadAsAProfile()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    // The service answers the sign-up with this body as a 200 JSON reply.
    fx->service.setFault(u"connexions"_s, StandinFault{200, body, "application/json", 0, false, 1});
    Register *screen = pushRegister(*fx->nav);
    QTest::keyClicks(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    g_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&keepLine);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    click(screen, u"conexionButton"_s);
    if (!accepted) {
        // filter matches substrings, so the logged line may carry more text after this phrase.
        QTRY_VERIFY(!g_lines.filter(u"connexions: the answer is not a profile"_s).isEmpty());
        QVERIFY(fx->prefs.keys().isEmpty());
        QCOMPARE(fx->nav->currentPage(), screen);
        return;
    }
    QTRY_VERIFY(qobject_cast<Opt *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"id"_s), u"9"_s);
    QCOMPARE(fx->prefs.getString(u"name"_s), u"Awa"_s);
    QCOMPARE(fx->prefs.getString(u"role"_s), u"4"_s);
    // Even from an accepted profile the token is not stored, and its text must never reach the
    // console.
    QVERIFY(fx->prefs.getString(Preferences::tokenKey()).isNull());
    QVERIFY(g_lines.filter(u"t0k"_s).isEmpty());
}

void TestRegister::offlineCardUntilTheServiceAnswers()
{
    // Unreachable from the start, so the screen shows the offline card instead of the form.
    fx->online.setReachable(false);
    Register *screen = pushRegister(*fx->nav);
    auto *card = child<QFrame>(screen, u"offlineFrame"_s);
    QTRY_VERIFY(card->isVisible());
    QVERIFY(!child<QWidget>(screen, u"formWidget"_s)->isVisible());
    QCOMPARE(child<QLabel>(screen, u"offlineLabel"_s)->text(),
             u"Le premier paramettrage! necessite une connexion internet."_s);

    click(screen, u"rafraichirButton"_s);
    // The refresh label is hidden straight after the press.
    QVERIFY(!child<QLabel>(screen, u"rafraichirLabel"_s)->isVisible());
    // A short wait shows that the card stays while the service remains unreachable.
    QTest::qWait(20);
    QVERIFY(card->isVisible());
    fx->online.setReachable(true);
    // Once the service is reachable, another press brings back the form with its name field.
    click(screen, u"rafraichirButton"_s);
    QTRY_VERIFY(child<QWidget>(screen, u"formWidget"_s)->isVisible());
    QVERIFY(child<QLineEdit>(screen, u"nomLineEdit"_s)->isVisible());
}

void TestRegister::withAShopTheFormHasNoNameAndWorksOffline()
{
    // With a shopid stored the screen is a login. The name field is hidden and the shop name is
    // shown. The login reads only local records, so it works offline and sends no request.
    fx->online.setReachable(false);
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    fx->prefs.setString(u"boutique"_s, u"Chez Awa"_s);
    addMember(u"U1"_s, u"secret"_s, u"1"_s);
    Register *screen = pushRegister(*fx->nav);
    QTest::qWait(20);
    QVERIFY(child<QWidget>(screen, u"formWidget"_s)->isVisible());
    QVERIFY(!child<QLineEdit>(screen, u"nomLineEdit"_s)->isVisible());
    QCOMPARE(child<QLabel>(screen, u"boutiqueLabel"_s)->text(), u"Chez Awa"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    // The first press looks the phone up and shows the password field; the second press checks the
    // password.
    click(screen, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"secret"_s);
    click(screen, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QVERIFY(fx->service.requests().isEmpty());
}

// loginStep values used here: 1 means the password field is shown, 2 means the phone is refused
// with the no-access text, and 3 means a wrong password. A -1 in the last column means Home opens
// instead.
void TestRegister::loginSteps_data()
{
    QTest::addColumn<QString>("digits");   // typed in the phone field; "-": nothing typed
    QTest::addColumn<QString>("password"); // typed once the password field shows
    QTest::addColumn<int>("stepAfterPhone");
    QTest::addColumn<int>("stepAfterPassword"); // -1: Home
    QTest::newRow("right password") << u"771234567"_s << u"secret"_s << 1 << -1;
    // With nothing typed, the press falls back to the ntel preference, which the test sets to the
    // member's spaced number.
    QTest::newRow("press before typing looks up ntel") << u"-"_s << u"secret"_s << 1 << -1;
    QTest::newRow("wrong password") << u"771234567"_s << u"Secret"_s << 1 << 3;
    QTest::newRow("unknown phone") << u"771234500"_s << QString() << 2 << 2;
}

void TestRegister::loginSteps()
{
    QFETCH(QString, digits);
    QFETCH(QString, password);
    QFETCH(int, stepAfterPhone);
    QFETCH(int, stepAfterPassword);
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    fx->prefs.setString(u"ntel"_s, u"77 123 45 67"_s);
    addMember(u"U1"_s, u"secret"_s, u"1"_s);
    Register *screen = pushRegister(*fx->nav);
    if (digits != u"-") {
        QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), digits);
    }
    QVERIFY(!passwordShown(screen));
    click(screen, u"conexionButton"_s);
    QCOMPARE(screen->loginStep(), stepAfterPhone);
    // The password field is shown only on step 1.
    QCOMPARE(passwordShown(screen), stepAfterPhone == 1);
    if (stepAfterPhone == 2) {
        QVERIFY(message(screen)->isVisibleTo(screen));
        QCOMPARE(message(screen)->text(), u"Vous n'avez pas accès a cette caisse!"_s);
        // Typing in the phone field hides it; the next press looks the new number up.
        retype(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
        QVERIFY(!message(screen)->isVisibleTo(screen));
        click(screen, u"conexionButton"_s);
        QCOMPARE(screen->loginStep(), 1);
        return;
    }
    // A press before the password is typed does nothing.
    click(screen, u"conexionButton"_s);
    QCOMPARE(screen->loginStep(), 1);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), password);
    click(screen, u"conexionButton"_s);
    if (stepAfterPassword == -1) {
        QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
        // connect must then hold the logged-in marker. The profile keys come from the member's
        // user record, so telephone is the spaced form.
        QCOMPARE(fx->prefs.getString(u"connect"_s), Startup::loggedInMarker());
        QCOMPARE(fx->prefs.getString(u"uid"_s), u"U1"_s);
        QCOMPARE(fx->prefs.getString(u"name"_s), u"Awa Ndiaye"_s);
        QCOMPARE(fx->prefs.getString(u"telephone"_s), u"77 123 45 67"_s);
        QCOMPARE(fx->prefs.getString(u"avatar"_s), u"default.png"_s);
        QCOMPARE(fx->prefs.getString(u"lastpass"_s), u"1"_s);
        QCOMPARE(fx->prefs.getString(u"role"_s), u"4"_s);
        return;
    }
    QCOMPARE(screen->loginStep(), 3);
    QCOMPARE(message(screen)->text(), u"Mot de passe incorrect"_s);
    QVERIFY(message(screen)->isVisibleTo(screen));
    QVERIFY(fx->prefs.getString(u"uid"_s).isNull());
    // A single backspace in the password field returns to step 1 and hides the message.
    QTest::keyClick(child<QLineEdit>(screen, u"passLineEdit"_s), Qt::Key_Backspace);
    QCOMPARE(screen->loginStep(), 1);
    QVERIFY(!message(screen)->isVisibleTo(screen));
}

void TestRegister::resetPasswordGoesToPasswordCreation()
{
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    fx->prefs.setString(u"connect"_s, u"teujou"_s);
    // lastpass "0" on the member sends a right password to CreatePass instead of Home. The profile
    // keys are written, but connect keeps its earlier value.
    addMember(u"U1"_s, u"temp123"_s, u"0"_s);
    Register *screen = pushRegister(*fx->nav);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    click(screen, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"temp123"_s);
    click(screen, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx->nav->currentPage()));
    QCOMPARE(fx->prefs.getString(u"uid"_s), u"U1"_s);
    QCOMPARE(fx->prefs.getString(u"lastpass"_s), u"0"_s);
    QCOMPARE(fx->prefs.getString(u"role"_s), u"4"_s);
    QCOMPARE(fx->prefs.getString(u"connect"_s), u"teujou"_s);
}

// The disk refuses the login's preferences: the login says so with the
// disk's error and stays, nobody is signed in by the file, and once the
// disk takes them the next press opens Home.
void TestRegister::loginRefusedByTheDiskSaysSo()
{
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    fx->prefs.setString(u"ntel"_s, u"77 123 45 67"_s);
    fx->prefs.setString(u"connect"_s, u"teujou"_s);
    addMember(u"U1"_s, u"secret"_s, u"1"_s);
    // The file's bytes are kept so the test can show later that the refused login left the file as
    // it was.
    QFile file(fx->prefs.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    RefusingFileSystem files;
    // Only writes to a path containing preferences.json are refused. The message must carry the
    // error text this file system reports.
    files.refuses = [](const QString &path) { return path.contains(u"preferences.json"_s); };
    fx->prefs.setFileSystem(&files);
    // files lives on this stack frame, so the guard detaches it from the preferences even if a
    // check fails first.
    const auto restore = qScopeGuard([this] { fx->prefs.setFileSystem(nullptr); });

    Register *screen = pushRegister(*fx->nav);
    // No phone is typed, so this press relies on ntel.
    click(screen, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"secret"_s);
    click(screen, u"conexionButton"_s);
    QVERIFY(message(screen)->isVisibleTo(screen));
    QCOMPARE(message(screen)->text(), Startup::writeFailureText(u"No space left on device"_s));
    QCOMPARE(fx->nav->currentPage(), screen);
    // The value in memory also keeps its old content, not only the file on disk.
    QCOMPARE(fx->prefs.getString(u"connect"_s), u"teujou"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();

    // Clearing the predicate lets writes through. The same screen's next press then logs in
    // without anything being retyped.
    files.refuses = nullptr;
    click(screen, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    // A separate Preferences instance reads the file back, which shows that the login reached the
    // disk.
    Preferences read(fx->prefs.filePath(), nullptr);
    QVERIFY(read.load());
    QCOMPARE(read.getString(u"connect"_s), Startup::loggedInMarker());
    QCOMPARE(read.getString(u"uid"_s), u"U1"_s);
}

void TestRegister::blockedMemberIsRefused_data()
{
    // Each row blocks one side, either the team record's actif flag or the user record's.
    QTest::addColumn<QString>("accountActif");
    QTest::addColumn<QString>("contactActif");
    QTest::newRow("account blocked") << u"0"_s << u"1"_s;
    QTest::newRow("contact blocked") << u"1"_s << u"0"_s;
}

void TestRegister::blockedMemberIsRefused()
{
    QFETCH(QString, accountActif);
    QFETCH(QString, contactActif);
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    addMember(u"U1"_s, u"secret"_s, u"1"_s, accountActif, contactActif);
    const QStringList before = fx->prefs.keys();
    Register *screen = pushRegister(*fx->nav);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    click(screen, u"conexionButton"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"secret"_s);
    click(screen, u"conexionButton"_s);
    // A blocked member ends on step 2 with the no-access text even with the right password, just
    // like an unknown phone.
    QCOMPARE(screen->loginStep(), 2);
    QCOMPARE(message(screen)->text(), u"Vous n'avez pas accès a cette caisse!"_s);
    // The wait leaves time for any late navigation or write; none must happen, and the preference
    // keys must stay as they were.
    QTest::qWait(20);
    QCOMPARE(fx->nav->currentPage(), screen);
    QCOMPARE(fx->prefs.keys(), before);
}
