#pragma once

#include "models/boxes.h"

#include <QWidget>

class QVBoxLayout;

// The shop's staff: one row per team account with its member's name and
// picture; a row opens the member's page, "Ajouter un utilisateur" the
// user-creation form in a dialog. The accounts are read again whenever one
// of the two closes. Reads the boxes only.
class User : public QWidget
{
    Q_OBJECT

public:
    explicit User(QWidget *parent = nullptr);

    // The last contact of "ussers" whose uid is `uid`, or nullptr.
    static std::shared_ptr<AllUser> contactOf(const QString &uid);

private:
    void reload();
    void rebuild();
    void Showdialogs();
    void openMember(const std::shared_ptr<AllUser> &contact);

    // State.
    Boxes::Teams accounts;

    // View.
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
};
