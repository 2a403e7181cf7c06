#include "navigation/logout.h"

#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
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
    // Not tied to this page: the work that ends first may replace the screens.
    work.whenIdle(Navigator::instance(), &Logout::signOut);
}

void Logout::signOut()
{
    SessionWork::instance().sessionChanged();
    Preferences::instance().setString(QStringLiteral("connect"), loggedOutMarker());
    if (Navigator *nav = Navigator::instance()) {
        nav->pushFaded(new Register, 200);
    }
}
