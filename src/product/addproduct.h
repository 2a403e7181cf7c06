#pragma once

#include "platform/picker/filechooser.h"

#include <QFrame>
#include <QString>

#include <optional>

class BarcodePanel;
class BusyIndicator;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct FormField;

// The add-product form, shown in a dialog by the product list: a picture,
// a barcode (typed, or generated from the new product's id), the kind, the
// name and the price. "Ajouter" stores the product, sends it or queues it,
// and closes the dialog.
class MyBottomSheet : public QFrame
{
    Q_OBJECT

public:
    explicit MyBottomSheet(QWidget *parent = nullptr);
    ~MyBottomSheet() override;

    QString upidText() const;
    bool busy() const { return isBusy; }

    // Largest picture stored with a product, in bytes; a larger one is shown
    // but the product keeps "default.png".
    static constexpr qint64 kMaxPictureBytes = 15000;

private:
    void rebuild();
    void choosePicture();
    void onTpdChosen(int index);
    void onAjouter();
    bool validate();
    QWidget *ShowdialogCreateCB();
    void captureAndSharePng(BarcodePanel *panel, const QString &name);
    void addProduct();

    // State.
    qint64 upid;
    QString tpd = QStringLiteral("Produit");
    std::optional<QString> upcean;
    QString nom;
    QString prix;
    std::optional<PickedFile> imageFile;
    bool isBusy = false;

    // View.
    QLineEdit *upController = nullptr;
    QLineEdit *nomController = nullptr;
    QLineEdit *prixController = nullptr;
    std::unique_ptr<FormField> m_upField;
    std::unique_ptr<FormField> m_nomField;
    std::unique_ptr<FormField> m_prixField;
    QWidget *m_barcodeRow = nullptr;
    QComboBox *m_tpd = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_ajouter = nullptr;
    QLabel *m_ajouterLabel = nullptr;
    BusyIndicator *m_busy = nullptr;
};
