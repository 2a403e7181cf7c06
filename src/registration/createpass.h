#pragma once

#include "models/allteam.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class BusyButton;
class QLabel;
class QLineEdit;

// The password screen. Without an account (the sign-up) it adds the owner's
// manager account to "teamse" and goes on to CreateShop; when the code
// check attached a shop of hers holding no account of hers, the account is
// that shop's: the queue goes up to it at once and Home opens. With a
// member's account (a reset password at the local login) it replaces that
// account's password and opens Home. Either way the change is queued as a
// "team" change, never sent on its own. A write the disk refuses (the
// preferences, the account) is said under the confirmation and frees the
// button; nothing is recorded. No back control.
//
// An owner has one manager account: a sign-up that finds the account of its
// `uid` (made by an earlier sign-up that never reached a shop) gives it the
// new password, as an "update", rather than adding a second. Back from
// CreateShop, "Connexion" leads on again: with the password this screen
// recorded nothing new is recorded; with another, the account is updated.
class CreatePass : public QWidget
{
    Q_OBJECT

public:
    explicit CreatePass(std::shared_ptr<AllTeam> team = nullptr, QWidget *parent = nullptr);

    QString writerId() const { return upid; }

private:
    void pressConnexion();
    bool validate();
    void connect();
    void record();
    void uploadToShop();
    void goOn();
    // The disk refused a write: said under the confirmation, and the button is free again.
    void refuse(const QString &diskError);
    static std::shared_ptr<AllTeam> ownAccount(const QString &uid);
    void rebuild();

    std::shared_ptr<AllTeam> team;

    // State.
    std::optional<QString> passValue;
    std::optional<QString> confirmValue;
    bool busy = false;
    QString upid;
    std::optional<QString> recordedDigest; // the password this screen last recorded

    // View.
    QLineEdit *m_passLineEdit = nullptr;
    QLabel *m_passErrorLabel = nullptr;
    QLineEdit *m_cpassLineEdit = nullptr;
    QLabel *m_cpassErrorLabel = nullptr;
    BusyButton *m_connexionButton = nullptr;
};
