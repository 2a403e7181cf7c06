#include "navigation/logout.h"

#include "navigation/alerts.h"
#include "navigation/diskalert.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "startup.h"
#include "sync/notedreplacement.h"
#include "sync/sessionwork.h"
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
    // No download here, whatever is noted: the next synchronisation finishes it.
    const NotedReplacement::Outcome settled
        = NotedReplacement::settle({{QStringLiteral("connect"), loggedOutMarker()}});
    if (settled.preferencesError.isEmpty()) {
        signedOut();
        if (!settled.boxesError.isEmpty()) {
            // Signed out; the shop left keeps its name until its boxes can be emptied.
            tell(Startup::writeFailureText(settled.boxesError));
        }
        return;
    }
    if (Startup::isLoggedIn(Preferences::instance().getString(QStringLiteral("connect")))) {
        // The file still says signed in: so does the screen.
        if (Navigator *nav = Navigator::instance()) {
            nav->replaceWithHome();
        }
        tell(refusedText(settled.preferencesError));
        return;
    }
    // Signed out on disk already: only the note's preferences were refused.
    signedOut();
    tell(Startup::writeFailureText(settled.preferencesError));
}

void Logout::tell(const QString &text)
{
    Alerts::Alert alert;
    alert.text = text;
    alert.buttons = {QStringLiteral("OK")};
    alert.warningIcon = true;
    Alerts::show(alert);
}

void Logout::signedOut()
{
    SessionWork::instance().sessionChanged();
    if (Navigator *nav = Navigator::instance()) {
        nav->pushFaded(new Register, 200);
    }
}
