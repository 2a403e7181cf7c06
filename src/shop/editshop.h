#pragma once

#include "data/cityone.h"
#include "platform/net/changerequest.h"
#include "platform/picker/filechooser.h"
#include "platform/picker/photopicker.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class BusyButton;
class QComboBox;
class QLabel;
class QLineEdit;
class RoundPicture;

// The form on which the owner changes the current shop: logo, name, phone,
// address, business category (while nothing has been sold), receipt paper
// width and VAT rate. The shop lives in the preferences: "Mettre à jour"
// sends the change ("?e=updateShop"; queued when it is not acknowledged),
// rewrites the shop's preferences either way and closes the editor. When
// the disk refuses them, the editor stays and says so, and whether the
// service has the change; the values stay noted (PendingShopEdit) and the
// next start or synchronisation writes them.
class EditShop : public QWidget
{
    Q_OBJECT

public:
    // `logo`: the logo text the opener read (base64 of a picture, or "default.png").
    explicit EditShop(const QString &logo, QWidget *parent = nullptr);

    // The name check: letters a to z, A to Z and blanks only.
    static QString nomError(const QString &nom);
    // A picture file larger than this is not taken (the service refuses larger requests).
    static constexpr qint64 maxLogoBytes = 100000;
    // The line under the button once the disk refused the preferences:
    // what became of the change and whether this computer will follow,
    // then the disk's words.
    static QString unsavedText(ChangeOutcome::Result result, bool noted, const QString &diskError);

private:
    void getShop();
    void getCategory();
    void rebuild();
    QWidget *bottonSheet();
    void openPhotoSheet();
    void takePhoto(PhotoSource source);
    bool validate();
    void onMettreAJour();
    void editShop();

    QString logo; // the screen's argument
    QString upid;

    std::optional<QString> boutique;
    std::optional<QString> ntel;
    std::optional<QString> adresseb;
    std::optional<QString> tva;
    std::optional<QString> storedLogo;
    std::optional<QString> paperSize;
    std::optional<QString> caisse;
    std::optional<QString> shopid;
    std::optional<QString> typebise;

    std::optional<QString> chosenPaper;
    std::optional<QString> chosenCategory;
    std::optional<QList<CityOne>> categories;
    bool fetchFailed = false;
    std::optional<PickedFile> photo;
    bool isBusy = false;
    QString saveFailure; // the disk's refusal of the last update, shown under the button

    RoundPicture *m_logo = nullptr;
    QLineEdit *m_nom = nullptr;
    QLineEdit *m_telephone = nullptr;
    QLineEdit *m_adresse = nullptr;
    QLineEdit *m_tva = nullptr;
    QLabel *m_nomError = nullptr;
    QLabel *m_telephoneError = nullptr;
    QWidget *m_categoryPlace = nullptr;
    QLabel *m_categoryText = nullptr;
    QComboBox *m_category = nullptr;
    QLabel *m_categoryError = nullptr;
    QLabel *m_saveError = nullptr;
    QComboBox *m_paper = nullptr;
    BusyButton *m_update = nullptr;
    QPointer<QWidget> m_photoSheet;
};
