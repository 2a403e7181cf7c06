#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class BusyButton;
class BusyIndicator;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The login and sign-up screen, the first screen whenever nobody is signed
// in. A picture panel on the left two thirds; on the right the sign-in panel.
//
// Without a shop on this computer (no preference `shopid`) it signs the user
// up: name and phone go to the service ("?e=connexions"), the account it
// answers is written to the preferences and the code screen Opt is pushed
// with the token and the one-time code, both kept in memory only. A
// request refused, cut or unanswered stops the ring and says so. Offline it
// shows a card with "Rafraichir" instead of the form.
//
// With a shop it is the local login of a team member, against "teamse" and
// "ussers", and sends nothing: the phone first (step 0, or 2 "refused"),
// then the password (step 1, or 3 "wrong password"). A current password
// opens Home; a reset one goes to CreatePass. A blocked account or contact
// is refused like an unknown phone. Phones are compared with their blanks
// ignored (Boxes::samePhone).
//
// A road that finds the signed-in person a member of the shop (an account
// her manager made for her phone, none of her own) ends on forMember: the
// login with her phone typed in, the password field open and a line saying
// why, until she edits the phone.
class Register : public QWidget
{
    Q_OBJECT

public:
    explicit Register(QWidget *parent = nullptr);

    // The login of a member of the shop, `telephone` being her account's.
    static Register *forMember(const QString &telephone);

    int loginStep() const { return step; }

    // The sign-up's line when the service refused her details (a 4xx), when
    // it failed (a 5xx, a 429, an answer that is not an account) and when no
    // answer came.
    static QString signUpRefusedText();
    static QString signUpFailedText();
    static QString signUpLostText();
    static QString memberText();

private:
    void connexion();
    void getShop();
    void connect();
    void connected(const QString &telephone, const QString &password);
    void pressConexion();
    void pressRafraichir();
    void phoneEdited();
    void passwordEdited();
    bool validate();
    void rebuild();

    // State.
    std::optional<QString> nom;
    std::optional<QString> phoneValue;
    std::optional<QString> passwordValue;
    std::optional<QString> shopId;
    std::optional<QString> shopName;
    bool connectedFlag = true;
    int step = 0;
    bool busy = false;
    bool refresh = false;
    QString diskFailure; // the last login's or sign-up's write the disk refused
    QString signUpLine;  // how the last sign-up's request ended, when it brought no account
    bool member = false; // sent here as a member of the shop, the phone not edited since

    // View.
    QLabel *m_boutiqueLabel = nullptr;
    QStackedWidget *m_panel = nullptr;
    QWidget *m_form = nullptr;
    QFrame *m_offlineCard = nullptr;
    QWidget *m_nomBox = nullptr;
    QLineEdit *m_nomLineEdit = nullptr;
    QLabel *m_nomErrorLabel = nullptr;
    QLineEdit *m_telephoneLineEdit = nullptr;
    QLabel *m_telephoneErrorLabel = nullptr;
    QWidget *m_passBox = nullptr;
    QLineEdit *m_passLineEdit = nullptr;
    QLabel *m_messageLabel = nullptr;
    BusyButton *m_conexionButton = nullptr;
    QPushButton *m_rafraichirButton = nullptr;
    QLabel *m_rafraichirLabel = nullptr;
    BusyIndicator *m_rafraichirBusy = nullptr;
};
