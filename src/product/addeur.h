#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AllProduct;
class BusyIndicator;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct FormField;

// The stock-receipt form of one product: the date, the quantity and the
// purchase price received, and the supplier, chosen from the shop's
// suppliers or entered as a new one. "Créer" stores the new supplier, the
// receipt and the raised quantity, then sends the supplier's change and the
// receipt's in that order (each queued when it cannot be delivered), and
// closes the dialog. A supplier once stored always has his change sent or
// queued, even when the receipt itself cannot be stored.
class Addeur : public QWidget
{
    Q_OBJECT

public:
    explicit Addeur(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);
    ~Addeur() override;

    std::shared_ptr<AllProduct> product() const { return m_product; }
    bool busy() const { return isBusy; }
    QString upidText() const;
    QDateTime date() const { return receiptDate; }

    // A picked day keeps the form's time of day.
    void setReceiptDay(QDate day);

private:
    void rebuild();
    void ProviderList();
    QWidget *buildDatePicker();
    void showSheet();
    void onCreer();
    bool validate();
    void addStock();

    std::shared_ptr<AllProduct> m_product;

    // State.
    QString quant;
    QString prix;
    std::optional<QString> provider;
    std::optional<QString> providerMode;
    QString providerName;
    QString providerPhone;
    // The new supplier this form stored, under the form's upid. A receipt the
    // store refused after it leaves him stored and his change sent or queued;
    // a retry names him again instead of adding a second one.
    struct StoredSupplier
    {
        QString nom;
        QString telephone;
    };
    std::optional<StoredSupplier> storedSupplier;
    bool isBusy = false;
    QDateTime receiptDate;
    qint64 upid;

    // View.
    QLabel *m_date = nullptr;
    std::unique_ptr<FormField> m_quantField;
    std::unique_ptr<FormField> m_prixField;
    QWidget *m_listForm = nullptr;
    QComboBox *m_providers = nullptr;
    QLabel *m_providerMessage = nullptr;
    QWidget *m_createForm = nullptr;
    std::unique_ptr<FormField> m_nameField;
    QLineEdit *phoneController = nullptr;
    QLabel *m_phoneMessage = nullptr;
    QPushButton *m_creer = nullptr;
    QLabel *m_creerLabel = nullptr;
    BusyIndicator *m_busy = nullptr;
};
