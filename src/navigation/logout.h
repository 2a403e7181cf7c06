#pragma once

#include <QWidget>

// Signs the user out: writes the logged-out marker to `connect` and shows the
// login screen over the shell with a fade. Nothing else is cleared, so the
// next login finds the shop's data as it was. Its own view is an empty page.
class Logout : public QWidget
{
    Q_OBJECT

public:
    explicit Logout(QWidget *parent = nullptr);

    static QString loggedOutMarker() { return QStringLiteral("teujou"); }

private:
    void deconnexion();
};
