#include "tst_signupwords.h"

#include "boxesonfiles.h"
#include "refusingfilesystem.h"
#include "temppreferences.h"
#include "testrecords.h"

#include "common/commons.h"
#include "crm/busybutton.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "platform/net/httpclient.h"
#include "platform/prefs/preferences.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/register.h"
#include "startup.h"
#include "store/box.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

const QString kFull = u"No space left on device"_s;

Register *signUpForm(Navigator &nav)
{
    auto *screen = new Register;
    nav.push(screen);
    QTest::keyClicks(child<QLineEdit>(screen, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"telephoneLineEdit"_s), u"771234567"_s);
    return screen;
}

} // namespace

void TestSignUpWords::init()
{
    fx = std::make_unique<OnboardingFixture>();
}

void TestSignUpWords::cleanup()
{
    fx.reset();
    HttpClient::instance().setDeadlineMs(HttpClient::defaultDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(HttpClient::instance().findChildren<QNetworkReply *>().isEmpty(), 30000);
}

// The sign-up answered otherwise than 200, cut, or not answered in time:
// the ring stops, a line says which, nothing is written, and a further
// press signs up.
void TestSignUpWords::signUpRequestEndsWithAWord_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("handledFirst");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("line");
    const QString refused = Register::signUpRefusedText();
    const QString failed = Register::signUpFailedText();
    const QString lost = Register::signUpLostText();
    QTest::newRow("400") << 400 << false << false << false << refused;
    QTest::newRow("403") << 403 << false << false << false << refused;
    QTest::newRow("500") << 500 << false << false << false << failed;
    QTest::newRow("502") << 502 << false << false << false << failed;
    QTest::newRow("503") << 503 << false << false << false << failed;
    QTest::newRow("429") << 429 << false << false << false << failed;
    QTest::newRow("200 not an account") << 200 << false << false << false << failed;
    QTest::newRow("cut") << 0 << true << false << false << lost;
    QTest::newRow("cut after the service took it") << 0 << true << true << false << lost;
    QTest::newRow("no answer in time") << 0 << false << false << true << lost;
}

void TestSignUpWords::signUpRequestEndsWithAWord()
{
    QFETCH(int, status);
    QFETCH(bool, cut);
    QFETCH(bool, handledFirst);
    QFETCH(bool, held);
    QFETCH(QString, line);
    StandinFault fault;
    fault.status = status;
    fault.body = status == 200 ? QByteArray(R"({"id":"9"})") : QByteArray("refused");
    fault.closeWithoutAnswer = cut;
    fault.handleFirst = handledFirst;
    fault.answerHeld = held;
    fault.times = 1;
    fx->service.setFault(u"connexions"_s, fault);
    HttpClient::instance().setDeadlineMs(500);

    Register *screen = signUpForm(*fx->nav);
    auto *button = child<BusyButton>(screen, u"conexionButton"_s);
    auto *message = child<QLabel>(screen, u"messageLabel"_s);
    click(screen, u"conexionButton"_s);
    QVERIFY(button->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!button->isBusy(), 10000);
    QCOMPARE(message->text(), line);
    QVERIFY(message->isVisible());
    QCOMPARE(fx->service.requests(u"connexions"_s).size(), 1);
    QVERIFY(fx->prefs.keys().isEmpty());
    QCOMPARE(fx->nav->currentPage(), screen);

    click(screen, u"conexionButton"_s);
    QVERIFY(!message->isVisible()); // the new press clears the old line
    QTRY_VERIFY(qobject_cast<Opt *>(fx->nav->currentPage()));
}

// The disk refuses the account the sign-up brought: said with the disk's
// words, the ring stops, the file is as it was and no code screen opens;
// once the disk takes it, the next press goes on.
void TestSignUpWords::signUpAccountRefusedByTheDiskSaysSo()
{
    const QString path = fx->prefs.filePath();
    const QByteArray before = fileBytes(path);
    RefusingFileSystem files;
    files.refuses = [](const QString &p) { return p.contains(u"preferences.json"_s); };
    fx->prefs.setFileSystem(&files);
    const auto restore = qScopeGuard([this] { fx->prefs.setFileSystem(nullptr); });

    Register *screen = signUpForm(*fx->nav);
    auto *button = child<BusyButton>(screen, u"conexionButton"_s);
    auto *message = child<QLabel>(screen, u"messageLabel"_s);
    click(screen, u"conexionButton"_s);
    QTRY_VERIFY(!button->isBusy());
    QCOMPARE(message->text(), Startup::writeFailureText(kFull));
    QVERIFY(message->isVisible());
    QCOMPARE(fx->nav->currentPage(), screen);
    QCOMPARE(fileBytes(path), before);

    files.refuses = nullptr;
    click(screen, u"conexionButton"_s);
    QTRY_VERIFY(qobject_cast<Opt *>(fx->nav->currentPage()));
    Preferences read(path, nullptr);
    QVERIFY(read.load());
    QCOMPARE(read.keys(),
             (QStringList{u"id"_s, u"uid"_s, u"name"_s, u"telephone"_s, u"avatar"_s, u"lastpass"_s, u"role"_s}));
}

// The password screen of an attached shop (a reset at the local login, or
// the account the code check left to make) on a disk that refuses its
// writes: the refusal is said with the disk's words, nothing is recorded,
// the account keeps its old password, and once the disk takes the writes
// the next press opens Home.
void TestSignUpWords::passwordRefusedByTheDiskSaysSo_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("refused"); // the file whose writes fail, "" for all
    QTest::newRow("reset, the preferences") << true << u"preferences"_s;
    QTest::newRow("reset, the accounts") << true << u"teamse"_s;
    QTest::newRow("reset, a full disk") << true << u""_s;
    QTest::newRow("new account, a full disk") << false << u""_s;
}

void TestSignUpWords::passwordRefusedByTheDiskSaysSo()
{
    QFETCH(bool, reset);
    QFETCH(QString, refused);
    fx->prefs.setString(u"shopid"_s, u"1"_s);
    fx->prefs.setString(u"uid"_s, u"U1"_s);
    fx->prefs.setString(u"telephone"_s, u"77 123 45 67"_s);
    fx->prefs.setString(u"token"_s, u"tok-awa"_s);
    if (reset) {
        addBlank<AllTeam>(Boxes::getTeams(), [](AllTeam &t) {
            t.tid = u"T1"_s;
            t.uid = u"U1"_s;
            t.telephone = u"771234567"_s;
            t.password = passwordDigest(u"temp"_s);
            t.lastpass = u"0"_s;
            t.actif = u"1"_s;
            t.role = u"Gerant"_s;
        });
    }
    const QByteArray prefsBefore = fileBytes(fx->prefs.filePath());
    RefusingFileSystem files;
    files.refuses
        = [refused](const QString &p) { return refused.isEmpty() || QFileInfo(p).fileName().startsWith(refused); };
    fx->prefs.setFileSystem(&files);
    const auto restore = qScopeGuard([this] { fx->prefs.setFileSystem(nullptr); });
    const BoxesOnFiles boxes(fx->store, files, [this] { fx->nav.reset(); });

    auto *screen = new CreatePass(reset ? Boxes::getUserTeam(u"U1"_s).value(0) : nullptr);
    fx->nav->push(screen);
    QTest::keyClicks(child<QLineEdit>(screen, u"passLineEdit"_s), u"awa2024"_s);
    QTest::keyClicks(child<QLineEdit>(screen, u"cpassLineEdit"_s), u"awa2024"_s);
    auto *button = child<BusyButton>(screen, u"connexionButton"_s);
    auto *line = child<QLabel>(screen, u"cpassErrorLabel"_s);
    click(screen, u"connexionButton"_s);
    QTRY_VERIFY(line->isVisible());
    QVERIFY2(line->text().startsWith(u"Enregistrement impossible sur le disque"_s), qPrintable(line->text()));
    QVERIFY2(line->text().endsWith(u"(disque plein)"_s), qPrintable(line->text()));
    QVERIFY(!button->isBusy());
    QCOMPARE(fx->nav->currentPage(), screen);
    QCOMPARE(Boxes::getUpdates()->length(), 0);
    QCOMPARE(Boxes::getTeams()->length(), reset ? 1 : 0);
    if (reset) {
        QCOMPARE(Boxes::getUserTeam(u"U1"_s).value(0)->lastpass, u"0"_s);
        QCOMPARE(Boxes::getUserTeam(u"U1"_s).value(0)->password, passwordDigest(u"temp"_s));
    }
    if (refused != u"teamse") {
        QCOMPARE(fileBytes(fx->prefs.filePath()), prefsBefore);
    }

    files.refuses = nullptr;
    click(screen, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<Home *>(fx->nav->currentPage()));
    QCOMPARE(Boxes::getUserTeam(u"U1"_s).value(0)->password, passwordDigest(u"awa2024"_s));
    QCOMPARE(Boxes::getUpdates()->length(), 1);
}
