#pragma once

#include "platform/picker/filechooser.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RoundPicture;

// The form that adds a team member: a contact (AllUser) and a login account
// (AllTeam) with a temporary password, both stored, then sent together in
// one request or, offline or on any failure, queued as two changes. Shown
// by the team list in a dialog, which it closes once the member is recorded.
class AddeurUser : public QWidget
{
    Q_OBJECT

public:
    explicit AddeurUser(QWidget *parent = nullptr);

    // The first and last dates the birth-date picker offers, and where it opens.
    static QDate firstBirthDate() { return QDate(1950, 1, 1); }
    static QDate lastBirthDate() { return QDate(2023, 1, 1); }
    static QDate initialBirthDate() { return QDate(2022, 1, 1); }
    // The largest picture kept; a larger one is stored as "default.png".
    static constexpr qint64 maxPictureBytes = 15000;

    QString upidText() const { return upid; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ProviderList();
    void ProviderList2();
    void pickPicture();
    void pickBirthDate();
    void ajouter();
    void createUser();
    void rebuild();

    // State.
    QString upid;
    QString role = QStringLiteral("Vendeur");
    QString sexe = QStringLiteral("Homme");
    std::optional<QDate> naissance;
    std::optional<PickedFile> picture;
    QString telephone;
    QString prenom;
    QString salaire;
    QString email;
    bool isBusy = false;

    // View.
    RoundPicture *m_picture = nullptr;
    QComboBox *m_roleComboBox = nullptr;
    QLineEdit *m_telephoneLineEdit = nullptr;
    QLabel *m_telephoneErrorLabel = nullptr;
    QLineEdit *prenomController = nullptr;
    QLineEdit *naissanceController = nullptr;
    QComboBox *m_sexeComboBox = nullptr;
    QLineEdit *salaireController = nullptr;
    QLineEdit *emailController = nullptr;
    QPushButton *m_ajouterButton = nullptr;
    QLabel *m_ajouterLabel = nullptr;
    QWidget *m_busyIndicator = nullptr;
};
