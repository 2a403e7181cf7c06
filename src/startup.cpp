#include "startup.h"

#include "common/appfonts.h"
#include "common/apppaths.h"
#include "home.h"
#include "models/recordadapters.h"
#include "navigation/alerts.h"
#include "navigation/diskalert.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "platform/net/connectivity.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "shop/updates.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "sync/notedreplacement.h"
#include "sync/outbox.h"
#include "sync/pendingcreation.h"
#include "sync/pendingreplacement.h"
#include "sync/pendingshopedit.h"
#include "windoweffects.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QtDebug>

#include <exception>
#include <future>
#include <system_error>

namespace {

constexpr QRgb kTranslucency = 0x32000000;
constexpr int kFailureStatus = 1;

// The store reports a box whose lock another process holds with the file
// system's error, which begins so.
bool lockHeld(const QString &error)
{
    return error.startsWith(QStringLiteral("Could not lock"));
}

} // namespace

Startup::Startup(QObject *parent)
    : QObject(parent)
    , m_defaultEffects(std::make_unique<WindowEffects>())
{
    m_effects = m_defaultEffects.get();
    m_reporter = [](const QString &message) {
        QMessageBox::critical(nullptr, QStringLiteral("Vuno"), message);
    };
    m_writeAlert = [](const QString &message) {
        Alerts::Alert alert;
        alert.text = message;
        alert.buttons = {QStringLiteral("OK")};
        alert.warningIcon = true;
        alert.dismissible = false;
        Alerts::show(alert);
    };
}

Startup::~Startup() = default;

void Startup::setWindowEffects(WindowEffects *effects)
{
    m_effects = effects ? effects : m_defaultEffects.get();
}

void Startup::setFailureReporter(Reporter reporter)
{
    m_reporter = std::move(reporter);
}

void Startup::setWriteFailureAlert(Reporter alert)
{
    m_writeAlert = std::move(alert);
    m_writeAlertSet = true;
}

Navigator *Startup::window() const
{
    return m_window.get();
}

QString Startup::loggedInMarker()
{
    return QString::fromUtf8(VUNO_LOGGED_IN_MARKER_TEXT);
}

bool Startup::isLoggedIn(const QString &connect)
{
    return !connect.isNull() && connect == loggedInMarker();
}

int Startup::fail(const QString &message)
{
    qWarning().noquote() << message;
    if (m_reporter) {
        m_reporter(message);
    }
    return kFailureStatus;
}

int Startup::run()
{
    m_effects->setTransparentEffect(kTranslucency);
    m_effects->setPreferredOrientations(
        {WindowEffects::Orientation::PortraitUp, WindowEffects::Orientation::PortraitDown});

    // The fonts are read on another thread while the boxes open: neither
    // needs the other, and each takes a while.
    std::future<bool> fonts;
    try {
        fonts = std::async(std::launch::async, &AppFonts::load);
    } catch (const std::system_error &) {
        fonts = std::async(std::launch::deferred, &AppFonts::load);
    }

    BoxStore &store = *BoxStore::instance();
    try {
        store.init(AppPaths::dataDir());
        registerRecordAdapters(store);
    } catch (const BoxError &error) {
        return fail(QStringLiteral("Impossible de préparer les données de Vuno : %1").arg(error.message()));
    }

    // In type-id order, the files decoded concurrently. The large boxes may
    // still be decoding while the first screen is made: the store waits for
    // any box it reads. The first box that cannot be opened ends the start
    // before the window shows, and the store leaves its file as it was.
    std::optional<BoxError> error;
    if (const int failed = store.openBoxes(recordBoxRequests(), &error, BoxStore::Finish::Later); failed >= 0) {
        return failBox(failed, *error);
    }

    Preferences &preferences = Preferences::instance();
    if (!preferences.isLoaded() && !preferences.load()) {
        if (const int failed = store.finishOpening(&error); failed >= 0) {
            return failBox(failed, *error);
        }
        return fail(QStringLiteral("Impossible de lire les préférences (%1) : %2")
                        .arg(preferences.filePath(), preferences.errorString()));
    }
    const QString connect = preferences.getString(QStringLiteral("connect"));

    // Changes whose sending the end of the last run cut short go to the
    // queue before anything else runs, so the next synchronisation uploads
    // them and no download replaces the boxes without them.
    try {
        if (QString why; Outbox::recover(&why) < 0) {
            qWarning().noquote() << "start: changes on their way not queued:" << why;
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "start: changes on their way not queued:" << e.message();
    }

    // A replacement of the boxes cut short (the program stopped mid-download
    // or mid-switch, or the disk refused its preferences) is not downloaded
    // here: the start never waits on the service. The preferences are made
    // to name the shop whose data the boxes hold (NotedReplacement), and a
    // signed-in user gets the synchronisation over Home at once to finish
    // it; a signed-out one finds it noted for the next one. A note with no
    // shop of this computer's behind it (a sign-up cut short) is left to the
    // sign-in road's own download, which replaces the boxes before anything
    // reads them; Home tells of it meanwhile.
    bool resume = false;
    QString refused; // the disk's word on what the start could not write, said once the window shows
    if (QString blocked; !PendingReplacement::clearBlockers(&blocked)) {
        qWarning().noquote() << "start:" << blocked;
    }
    if (!PendingCreation::clearBlockers()) {
        qWarning().noquote() << "start: the shop creation's note has something in its way";
    }
    if (!PendingShopEdit::clearBlockers()) {
        qWarning().noquote() << "start: the shop editor's note has something in its way";
    }
    const bool signedIn = isLoggedIn(connect);
    if (PendingReplacement::isPending() && (signedIn || !preferences.getString(QStringLiteral("shopid")).isEmpty())) {
        const NotedReplacement::Outcome settled = NotedReplacement::settle(
            {{QStringLiteral("connect"), signedIn ? loggedInMarker() : Logout::loggedOutMarker()}});
        refused = settled.preferencesError.isEmpty() ? settled.boxesError : settled.preferencesError;
        // An unreadable note too: a whole download of the shop finishes it.
        resume = signedIn;
    }
    // The shop as its editor last left it, when the disk refused it then.
    if (QString why; !PendingShopEdit::apply(&why) && refused.isEmpty()) {
        refused = why;
    }

    startInterface(fonts.get());
    std::unique_ptr<QWidget> first;
    std::exception_ptr unread; // a box the screen read could not be opened: told below
    try {
        if (signedIn) {
            first = std::make_unique<Home>();
        } else {
            first = std::make_unique<Register>();
        }
    } catch (const BoxError &) {
        unread = std::current_exception();
    }
    if (const int failed = store.finishOpening(&error); failed >= 0) {
        first.reset();
        m_window.reset();
        return failBox(failed, *error);
    }
    if (unread) {
        std::rethrow_exception(unread);
    }

    // Asked once; the answer is not used, so the start does not wait for it
    // (the check has its own time-out and answers into the void).
    Connectivity::instance().check(this, [](bool) {});

    m_window->replaceAll(first.release());

    // The window shows only once it has its final size.
    m_window->resize(windowWidth, windowHeight);
    m_window->setMinimumSize(windowWidth, windowHeight);
    m_window->show();

    if (resume) {
        m_window->pushFromBottom(new MakeUpdates);
        Alerts::Alert alert;
        alert.text = resumeText();
        alert.buttons = {QStringLiteral("OK")};
        alert.warningIcon = true;
        Alerts::show(alert);
    }
    if (!refused.isEmpty() && m_writeAlert) {
        m_writeAlert(writeFailureText(refused));
    }
    return 0;
}

QString Startup::resumeText()
{
    return QStringLiteral("La dernière synchronisation n'a pas abouti : elle reprend.");
}

int Startup::failBox(int position, const BoxError &error)
{
    const RecordKind &kind = recordKinds().at(std::size_t(position));
    QString reason = error.message();
    if (lockHeld(reason)) {
        reason = QStringLiteral("Vuno est déjà ouvert sur cet ordinateur.");
    } else if (error.kind() == BoxError::Kind::DiskFull) {
        reason = QStringLiteral("le disque est plein. La boîte est endommagée et la copie à garder avant de "
                                "la réparer n'a pas pu être écrite ; rien n'a été modifié. Libérez de la "
                                "place sur le disque, puis relancez Vuno. (%1)")
                     .arg(reason);
    }
    return fail(QStringLiteral("Impossible d'ouvrir la boîte « %1 » : %2").arg(kind.schema.box, reason));
}

void Startup::startInterface(bool fontsLoaded)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_translator = std::make_unique<QTranslator>();
    if (m_translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(m_translator.get());
    } else {
        qWarning().noquote() << QStringLiteral("Qt's French translations were not found; standard controls stay in English.");
    }
    if (!fontsLoaded) {
        qWarning().noquote() << QStringLiteral("The Poppins font could not be loaded.");
    }
    QApplication::setFont(QFont(AppFonts::poppins()));

    m_window = std::make_unique<Navigator>();
    m_window->setWindowTitle(QString());
    m_diskAlert = std::make_unique<DiskAlert>(BoxStore::instance());
    if (m_writeAlertSet) {
        m_diskAlert->setReporter(m_writeAlert);
    }
    connect(BoxStore::instance(), &BoxStore::readFailed, this, &Startup::onReadFailed);
}

QString Startup::writeFailureText(const QString &message)
{
    // The path stays in the log: the cashier needs what helps, and the
    // system's word, in French when it is a common one.
    return DiskAlert::failureText(QStringLiteral("Enregistrement impossible sur le disque"), message);
}

void Startup::onReadFailed(const QString &box, const QString &key, const QString &message)
{
    qWarning().noquote() << QStringLiteral("Read of record %1 of box %2 failed: %3").arg(key, box, message);
    if (m_writeAlert) {
        m_writeAlert(QStringLiteral("Un enregistrement de la boîte « %1 » est illisible : le fichier a été modifié hors "
                                    "de l'application.")
                         .arg(box));
    }
}
