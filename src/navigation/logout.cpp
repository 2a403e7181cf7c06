#include "navigation/logout.h"

#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"

Logout::Logout(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("logoutWidget"));
    // Runs once the page is on the stack, so the login screen lands above it.
    QMetaObject::invokeMethod(this, &Logout::deconnexion, Qt::QueuedConnection);
}

void Logout::deconnexion()
{
    Preferences::instance().setString(QStringLiteral("connect"), loggedOutMarker());
    if (Navigator *nav = Navigator::instance()) {
        nav->pushFaded(new Register, 200);
    }
}
