#include "navigation/logout.h"

#include "navigation/alerts.h"
#include "navigation/diskalert.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "startup.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"
#include "vente/busyindicator.h"

#include <QLabel>
#include <QVBoxLayout>

Logout::Logout(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("logoutWidget"));
    auto *column = new QVBoxLayout(this);
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("logoutWaitingWidget"));
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->addWidget(new BusyIndicator(32, QColor(0xFF003FA2), m_waiting), 0, Qt::AlignCenter);
    auto *text = new QLabel(Alerts::waitText(), m_waiting);
    text->setObjectName(QStringLiteral("logoutWaitLabel"));
    text->setAlignment(Qt::AlignCenter);
    waiting->addWidget(text);
    m_waiting->hide();
    column->addStretch();
    column->addWidget(m_waiting);
    column->addStretch();
    // Runs once the page is on the stack, so the login screen lands above it.
    QMetaObject::invokeMethod(this, &Logout::deconnexion, Qt::QueuedConnection);
}

void Logout::deconnexion()
{
    SessionWork &work = SessionWork::instance();
    m_waiting->setVisible(work.isBusy());
    // The ring stays while a replacement left noted is finished too.
    connect(&work, &SessionWork::busyChanged, m_waiting, &QWidget::setVisible);
    // Not tied to this page: the work that ends first may replace the screens.
    work.whenIdle(Navigator::instance(), &Logout::signOut);
}

QString Logout::refusedText(const QString &diskError)
{
    return DiskAlert::failureText(QStringLiteral("La déconnexion n'a pas pu être enregistrée sur le disque"), diskError);
}

void Logout::signOut()
{
    const PendingReplacement::Entries out{{QStringLiteral("connect"), loggedOutMarker()}};
    const bool finishing
        = ShopDownload::instance().finishNoted(out, nullptr, [out](const ShopDownload::Result &result) {
              if (result.outcome == ShopDownload::Outcome::Replaced) {
                  signedOut(); // its preferences, the sign-out with them, are on disk
                  return;
              }
              qInfo() << "logout: the replacement left noted is not finished; it stays for the next start";
              // At least the file names the shop the boxes are being given.
              QString shopid;
              PendingReplacement::Entries preferences = out;
              PendingReplacement::resumeInto(&shopid, &preferences);
              save(preferences);
          });
    if (!finishing) {
        save(out);
    }
}

void Logout::save(const PendingReplacement::Entries &preferences)
{
    Preferences &prefs = Preferences::instance();
    QString error;
    if (prefs.setStrings(preferences, &error)) {
        signedOut();
        return;
    }
    qWarning().noquote() << "logout: the preferences were not saved:" << error;
    Alerts::Alert alert;
    alert.buttons = {QStringLiteral("OK")};
    alert.warningIcon = true;
    if (Startup::isLoggedIn(prefs.getString(QStringLiteral("connect")))) {
        // The file still says signed in: so does the screen.
        alert.text = refusedText(error);
        if (Navigator *nav = Navigator::instance()) {
            nav->replaceWithHome();
        }
    } else {
        // Signed out on disk already (a start finishing a replacement):
        // only the note's preferences were refused.
        alert.text = Startup::writeFailureText(error);
        signedOut();
    }
    Alerts::show(alert);
}

void Logout::signedOut()
{
    SessionWork::instance().sessionChanged();
    if (Navigator *nav = Navigator::instance()) {
        nav->pushFaded(new Register, 200);
    }
}
