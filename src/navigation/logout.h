#pragma once

#include <QWidget>

class QLabel;

// Signs the user out: writes the logged-out marker to `connect` and shows the
// login screen over the shell with a fade. Nothing else is cleared, so the
// next login finds the shop's data as it was. Its own view is an empty page.
//
// A logout is a change of session: while work of the session still runs (a
// sale being sent, a download, an upload: SessionWork) the page says
// "Une opération est en cours, patientez." under a progress ring, and the
// logout goes on once that work has ended, even when that work's ending
// replaced the screens meanwhile (a new shop's Home): the login screen then
// comes over it.
class Logout : public QWidget
{
    Q_OBJECT

public:
    explicit Logout(QWidget *parent = nullptr);

    static QString loggedOutMarker() { return QStringLiteral("teujou"); }

private:
    void deconnexion();
    static void signOut();

    QWidget *m_waiting = nullptr;
};
