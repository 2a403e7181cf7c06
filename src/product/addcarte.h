#pragma once

#include "platform/picker/filechooser.h"
#include "platform/picker/photopicker.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class BusyIndicator;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct FormField;

// The add-menu-item form, shown in a bottom sheet by the menu: a photo
// (gallery or camera), the menu category, the name and the price. A menu
// item is a service without a barcode. "Ajouter" stores it, sends it or
// queues it, and closes the sheet.
class MyBottomSheetCard : public QFrame
{
    Q_OBJECT

public:
    explicit MyBottomSheetCard(QWidget *parent = nullptr);
    ~MyBottomSheetCard() override;

    QString upidText() const;
    bool busy() const { return isBusy; }

private:
    void rebuild();
    QWidget *bottonSheet();
    void openPhotoSheet();
    void takePhoto(PhotoSource source);
    void onAjouter();
    bool validate();
    void addProduct();

    // State.
    qint64 upid;
    QString typec = QStringLiteral("Entrées");
    QString nom;
    QString prix;
    std::optional<PickedFile> photo;
    bool isBusy = false;

    // View.
    QLineEdit *nomController = nullptr;
    QLineEdit *prixController = nullptr;
    std::unique_ptr<FormField> m_nomField;
    std::unique_ptr<FormField> m_prixField;
    QComboBox *m_typec = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_ajouter = nullptr;
    QLabel *m_ajouterLabel = nullptr;
    BusyIndicator *m_busy = nullptr;
    QPointer<QWidget> m_photoSheet;
};
