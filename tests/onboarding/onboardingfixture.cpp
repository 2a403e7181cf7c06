#include "onboardingfixture.h"

#include "common/appfonts.h"
#include "registration/create_shop.h"
#include "registration/createpass.h"
#include "sync/outbox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

// ownService is declared before service, so it already exists when service binds to it; with a
// shared service it stays null and service refers to the caller's.
OnboardingFixture::OnboardingFixture(StandinService *shared)
    : ownService(shared ? nullptr : std::make_unique<StandinService>())
    , service(shared ? *shared : *ownService)
{
    qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
    Connectivity::setInstance(&online);
    // A shared service that is already listening is reused as it is; only one that is not
    // listening is started, and a failed start aborts the whole run.
    if (!service.isListening() && !service.start()) {
        qFatal("the stand-in service did not start");
    }
    // Set only after the service runs, so that url() names where it actually listens.
    qputenv("VUNO_SERVICE_URL", service.url().toEncoded());
    QDir(deviceRoot.path()).mkpath(u"etc"_s);
    QFile osRelease(deviceRoot.filePath(u"etc/os-release"_s));
    if (!osRelease.open(QIODevice::WriteOnly)) {
        qFatal("cannot write the device fixture");
    }
    // The NAME and ID written here come back as "name" and "id" in deviceText().
    osRelease.write("NAME=Debian\nID=debian\n");
    osRelease.close();
    DeviceInfo::setRoot(deviceRoot.path());
    nav->resize(1224, 800);
    nav->show();
}

OnboardingFixture::~OnboardingFixture()
{
    // The window goes before any store or global instance it may still use.
    nav.reset();
    if (startup) {
        startup.reset(); // its window first, then its store
        // The global pointer is cleared before the store it names is freed.
        BoxStore::setInstance(nullptr);
        startedStore.reset();
        // Restores the locale captured when the fixture was built, since the start changed the
        // default.
        QLocale::setDefault(locale);
    }
    DeviceInfo::setRoot({});
    Connectivity::setInstance(nullptr);
}

void OnboardingFixture::signedUp(const StandinAccount &account)
{
    prefs.setString(u"id"_s, account.id);
    prefs.setString(u"uid"_s, account.uid);
    prefs.setString(u"name"_s, account.nom);
    prefs.setString(u"telephone"_s, account.telephone);
    prefs.setString(u"avatar"_s, account.avatar);
    prefs.setString(u"lastpass"_s, account.lastpass);
    prefs.setString(u"role"_s, account.role);
    prefs.setString(u"token"_s, account.token);
    // The device is the fixed text of deviceText(), not read from the fixture tree.
    prefs.setString(u"device"_s, deviceText());
}

void OnboardingFixture::restart()
{
    nav.reset();
    // Widgets the old window scheduled with deleteLater are destroyed now, before the boxes they
    // might touch are closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BoxStore::instance()->closeAll();
    nextRun.reset(); // before the next one installs itself
    nextRun = std::make_unique<RecordStore>(dir.path());
    // A preferences file that cannot be reloaded ends the run, since every test after this point
    // depends on it.
    if (!prefs.load()) {
        qFatal("the preferences cannot be read back");
    }
    // A negative result means the interrupted changes could not be queued.
    if (Outbox::recover() < 0) {
        qFatal("the changes cut short cannot be queued");
    }
    nav = std::make_unique<Navigator>();
    nav->resize(1224, 800);
    nav->show();
}

int OnboardingFixture::startAgain()
{
    // Loaded here, on this thread: the start would load them on a thread
    // of its own, which leaves this thread's cache of fonts as the text
    // drawn so far found it, without them.
    AppFonts::load();
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BoxStore::instance()->closeAll();
    if (!prefs.load()) {
        qFatal("the preferences cannot be read back");
    }
    startedStore = std::make_unique<BoxStore>();
    // Installed before Startup is built, so the start finds this store as the instance.
    BoxStore::setInstance(startedStore.get());
    startup = std::make_unique<Startup>();
    // QFAIL only returns from the lambda, but it still marks the running test as failed.
    startup->setFailureReporter([](const QString &message) { QFAIL(qPrintable(message)); });
    return startup->run();
}

const QString &OnboardingFixture::deviceText()
{
    // Built once on first use and then shared by every caller.
    static const QString text
        = uR"({"name":"Debian","version":null,"id":"debian","idLike":null,"versionCodename":null,"versionId":null,)"
          uR"("prettyName":"Linux","buildId":null,"variant":null,"variantId":null,"machineId":null})"_s;
    return text;
}

void choosePassword(OnboardingFixture &fx, const QString &password)
{
    // Waits until the navigator shows the password screen; on timeout it records the failure and
    // leaves choosePassword.
    QTRY_VERIFY(qobject_cast<CreatePass *>(fx.nav->currentPage()));
    auto *pass = fx.nav->currentPage();
    QTest::keyClicks(child<QLineEdit>(pass, u"passLineEdit"_s), password);
    QTest::keyClicks(child<QLineEdit>(pass, u"cpassLineEdit"_s), password);
    click(pass, u"connexionButton"_s);
    QTRY_VERIFY(qobject_cast<CreateShop *>(fx.nav->currentPage()));
}

void fillShop(QWidget *shop, const QString &nom)
{
    QTest::keyClicks(child<QLineEdit>(shop, u"nomLineEdit"_s), nom);
    QTest::keyClicks(child<QLineEdit>(shop, u"telephoneLineEdit"_s), u"770000000"_s);
    auto *category = child<QComboBox>(shop, u"categoryComboBox"_s);
    auto *ville = child<QComboBox>(shop, u"villeComboBox"_s);
    // The wait runs inside a lambda, so a timeout returns only from the lambda and the key presses
    // below still run; the two lists must be filled for Down to select anything.
    [&] { QTRY_VERIFY(category->count() == 5 && ville->count() == 6); }();
    category->setFocus();
    QTest::keyClick(category, Qt::Key_Down);
    ville->setFocus();
    QTest::keyClick(ville, Qt::Key_Down);
    QTest::keyClicks(child<QLineEdit>(shop, u"adresseLineEdit"_s), u"Medina"_s);
}
