#pragma once

#include "models/cartrow.h"
#include "vente/salestate.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AllVentab;
class Box;
class ComplementDialog;
class PaymentDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The checkout of one table order, the content of the order screen's
// dialog "FINALISER LA VENTE": the order's lines and total, the amount
// received, "Régler" (the payment dialog, then the complement of a short
// payment) and "Crédit" (the credit form, wholly on credit). A paid sale is
// recorded with the order's update (its vid set) and the receipt slides in
// from the bottom. A table sale carries no VAT, whatever the shop's rate.
// An order is paid once: while a sale of it is being recorded, from this
// checkout or any of its dialogs, and once it is paid, none of them starts
// another (SaleRecorder holds the order's stage).
//
// When it is made it also refreshes the shop's suppliers in the box
// "Providers" from the service.
class AddVentab
    : public QWidget
    , public SaleState
{
    Q_OBJECT

public:
    AddVentab(const QList<CartRow> &lines, qint64 total, std::shared_ptr<AllVentab> ventab, QWidget *parent = nullptr);
    ~AddVentab() override;

    qint64 saleId() const { return upid; }
    const QList<CartRow> &orderLines() const { return lines; }

    // The untyped box of the shop's suppliers, opened on first use.
    static Box *providersBox();
    // Fills "Providers" from a decoded answer: a list replaces the rows, in
    // order; any other value leaves the box empty.
    static void putData(const Json &data);

    // SaleState.
    QWidget *saleWidget() override { return this; }
    std::optional<QString> saleRecu() const override { return recu; }
    qint64 saleMontant() const override { return montant; }
    qint64 saleTva() const override { return 0; }
    QList<CartRow> saleItems() const override { return lines; }
    SaleRecorder::Cart saleCart() const override { return m_cart; }
    void createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                     const QString &tva) override;
    void alertComplement(qint64 remaining, const QString &mode) override;
    // The table's credit form takes no first mode and nothing left over
    // from one, even from the complement: `mode` and `mtc` go unused.
    void Showdialogs3(const QList<CartRow> &cart, const QString &mode, const QString &mtc) override;

signals:
    // The order's lines as the recorded sale holds them, each with its vid.
    void linesRecorded(const QList<CartRow> &lines);
    // The suppliers' refresh has ended, whatever its outcome.
    void providersRefreshed();

private:
    void getAllData();
    void rebuild();
    void onRegler();
    void onCredit();
    void Showdialogs2(qint64 totalArg);

    // Arguments.
    QList<CartRow> lines;
    qint64 total;
    std::shared_ptr<AllVentab> ventab;

    // State.
    QLineEdit *recuController = nullptr;
    std::optional<QString> recu;
    qint64 montant = 0;
    qint64 upid;
    QDateTime date;
    bool paymentStarted = false;
    bool amountError = false;
    // The order as the recorder knows it: whether a sale of it is being
    // recorded (the busy flag `recording`) or it is paid, whoever started it.
    SaleRecorder::Cart m_cart;

    // View.
    QVBoxLayout *m_rowsColumn = nullptr;
    QWidget *m_rows = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_recuMessage = nullptr;
    QPushButton *m_creditButton = nullptr;
    QPushButton *m_reglerButton = nullptr;
    QPointer<PaymentDialog> m_paymentDialog;
    QPointer<ComplementDialog> m_complementDialog;
};
