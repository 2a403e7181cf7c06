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
//
// A replacement of the boxes left noted (a switch cut short, a download
// whose preferences the disk refused) is not downloaded here: the sign-out
// never waits on the service. The note stays for the next synchronisation,
// and the preferences are made to name the shop whose data the boxes hold
// (NotedReplacement). A sign-out the disk refuses is said, with the disk's
// words, and the till stays signed in on Home: the next start then agrees
// with what was shown. A box the disk would not empty is said too, once
// signed out.
class Logout : public QWidget
{
    Q_OBJECT

public:
    explicit Logout(QWidget *parent = nullptr);

    static QString loggedOutMarker() { return QStringLiteral("teujou"); }
    // What a refused sign-out says: the disk's line, led by the sign-out.
    static QString refusedText(const QString &diskError);

private:
    void deconnexion();
    static void signOut();
    static void signedOut();
    static void tell(const QString &text);

    QWidget *m_waiting = nullptr;
};
