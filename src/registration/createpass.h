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
// manager account to "teamse" and goes on to CreateShop; with a member's
// account (a reset password at the local login) it replaces that account's
// password and opens Home. Either way the change is queued as a "team"
// change for the next upload, never sent from here. No back control.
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
    void rebuild();

    std::shared_ptr<AllTeam> team;

    // State.
    std::optional<QString> passValue;
    std::optional<QString> confirmValue;
    bool busy = false;
    QString upid;

    // View.
    QLineEdit *m_passLineEdit = nullptr;
    QLabel *m_passErrorLabel = nullptr;
    QLineEdit *m_cpassLineEdit = nullptr;
    QLabel *m_cpassErrorLabel = nullptr;
    BusyButton *m_connexionButton = nullptr;
};
