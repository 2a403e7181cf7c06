#pragma once

#include "models/cartrow.h"
#include "vente/salerecorder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AllUser;

class AllVentab;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the credit form is given by the dialog that hosts it.
struct AddeurCArgs {
    QString cpar;                // recorded as the sale's cpar: "Crédit"
    QString mode;                // the first payment's mode; empty for a sale wholly on credit
    QString mtc;                 // what is left on credit after a first payment; empty otherwise
    std::optional<QString> recu; // the received amount as the sales screen holds it; none when never typed
    qint64 montant = 0;          // the subtotal without VAT
    QList<CartRow> items;
    double ttva = 0;                   // the VAT amount; recorded rounded up
    std::shared_ptr<AllVentab> ventab; // the table order this sale settles (table checkout only)
    SaleRecorder::Cart cart; // what the sale pays: the screen's cart or the order; a cart of its own when null
};

// The form that closes a sale on credit: the customer is chosen among the
// shop's customers or typed in as a new one (name and phone), then "Ajouter "
// records the new customer, the credit sale (type "2") with its lines and
// stock decrements, and the table order it settles, and opens the receipt.
// Every local write is made before anything is sent; each change is sent
// or, offline or on any failure, queued. "Ajouter " does nothing while a
// sale of the cart it pays is being recorded (it shows the recording's
// progress, whoever started it) or once the cart is paid.
class AddeurC : public QWidget
{
    Q_OBJECT

public:
    explicit AddeurC(const AddeurCArgs &args, QWidget *parent = nullptr);

    // The e-mail address given to the customers created at the till, and
    // the shortened form the change's record map carries.
    static QString placeholderEmail() { return QStringLiteral("client@vuno.sn"); }
    static QString placeholderEmailShort();
    // A contact created at the till or with a stock receipt, not stored yet:
    // a customer (role "1") or a supplier (role "2"), active, with the
    // default avatar and the placeholder e-mail.
    static std::shared_ptr<AllUser> newContact(const QString &uid, const QString &nom, const QString &telephone,
                                               const QString &role, const QString &auteur);

    // The two validators of the new customer's fields: the message, or a
    // null QString when the text is accepted.
    static QString nomError(const QString &nom);
    static QString telephoneError(const QString &telephone);

    QString upidText() const { return upid; }
    const SaleRecorder::Cart &cart() const { return m_cart; }

    // What settles a table order with the sale SaleRecorder has just stored
    // (its `after` companion): the order's vid is set to the sale's, the
    // order is put back under its box key, and its "?e=ventabs&update=yes"
    // change follows the sale's under the same `upid`.
    static decltype(SaleRecorder::Companions::after) settleVentab(const std::shared_ptr<AllVentab> &ventab,
                                                                  const QString &upid);

private:
    void ProviderList();
    void createVente(const QString &mode, const QString &cpar, const QString &mtc, const QString &tva);
    void ajouter();
    void startCreation();
    void clearNewCustomer();
    void rebuild();

    AddeurCArgs args;

    // State.
    QString upid; // the sale's vid, the lines' id, a new customer's uid, every change's upid
    QDateTime dateVente;
    std::optional<QString> chosenCustomer;
    bool creationMode = false;
    std::optional<QString> typedName;
    std::optional<QString> typedPhone;
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> newCustomer;
    SaleRecorder::Cart m_cart;

    // View.
    QWidget *m_choosing = nullptr;
    QComboBox *m_clientsComboBox = nullptr;
    QLabel *m_clientErrorLabel = nullptr;
    QWidget *m_creating = nullptr;
    QLineEdit *m_nomLineEdit = nullptr;
    QLabel *m_nomErrorLabel = nullptr;
    QLineEdit *m_telephoneLineEdit = nullptr;
    QLabel *m_telephoneErrorLabel = nullptr;
    QWidget *m_chosen = nullptr;
    QPushButton *m_ajouterButton = nullptr;
    QWidget *m_busyIndicator = nullptr;
};
