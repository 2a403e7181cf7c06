#pragma once

#include "platform/picker/filechooser.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AllProduct;
class BarcodePanel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct FormField;
struct ScanResult;

// The product editor, shown in a dialog by the product page: picture,
// barcode (typed, scanned or generated), kind or menu category, name and
// price of one stored record. "Mettre à jour" sets them on the record
// itself, writes it back under its key, sends the change or queues it and
// closes the dialog with the record as its result (a
// std::shared_ptr<AllProduct> in the QVariant); the back arrow closes it
// with the record untouched.
class EditProduit : public QFrame
{
    Q_OBJECT

public:
    explicit EditProduit(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);
    ~EditProduit() override;

    std::shared_ptr<AllProduct> editedProduct() const { return product; }
    QString upidText() const;

    // Largest picture the editor stores, in bytes; a larger one is left out.
    static constexpr qint64 kMaxPictureBytes = 100000;
    // What "UPC/EAN" holds after a scan that failed on the platform.
    static QString scanFailureText() { return QStringLiteral("Une erreur c'est produite"); }

private:
    void rebuild();
    void choosePicture();
    bool validate();
    void onUpdate();
    QWidget *bottonSheet2();
    QWidget *buildSheet2();
    void scanCodeBarre();
    void onScanned(const ScanResult &result);
    void captureAndSharePng(BarcodePanel *panel, const QString &name);
    void updateProduct();
    void closeWith(const std::shared_ptr<AllProduct> &record);

    // Argument.
    std::shared_ptr<AllProduct> product;

    // State.
    QString upcean;
    std::optional<QString> nom;
    std::optional<QString> prix;
    QString tpd;
    QString typec;
    qint64 upid;
    std::optional<PickedFile> imageFile;
    bool updating = false;

    // View.
    QLineEdit *upController = nullptr;
    QLineEdit *nomController = nullptr;
    QLineEdit *prixController = nullptr;
    std::unique_ptr<FormField> m_upField;
    std::unique_ptr<FormField> m_nomField;
    std::unique_ptr<FormField> m_prixField;
    QLabel *m_title = nullptr;
    QLabel *m_picture = nullptr;
    QComboBox *m_tpd = nullptr;
    QComboBox *m_typec = nullptr;
    QPointer<QWidget> m_codeSheet;
};
