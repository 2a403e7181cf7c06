#pragma once

#include "common/dateur.h"
#include "common/xalisformat.h"
#include "models/boxes.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class AllReglement;
class BusyButton;
class LabelledField;
class LedgerRow;
class QLabel;
class QScrollArea;
class QStackedWidget;
class TitleBar;

// One customer's credit account, pushed by the credit accounts list with
// the customer's entry: what his credit sales total, what he has paid
// towards them and what remains, his credit sales and his open payments,
// and a sheet that records a payment. A payment that brings the paid sum to
// the total or beyond settles the account: his credit sales become paid
// sales, all his payments are marked settled and the page closes. Each
// payment is sent as "?e=reglement" or queued.
class CreditClient : public QWidget
{
    Q_OBJECT

public:
    // `client`: the entry Boxes::getCreditbyUser() gives for the customer
    // (uid, nom, key, total, telephone). The total is not refreshed while
    // the page is open.
    explicit CreditClient(const Boxes::Map &client, QWidget *parent = nullptr);

    bool busy() const { return isBusy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Sales = std::vector<std::shared_ptr<AllVente>>;
    using Payments = std::vector<std::shared_ptr<AllReglement>>;

    void rebuild();
    QWidget *buildContent(const Sales &sales);
    LedgerRow *buildTransaction(const std::shared_ptr<AllVente> &sale, QWidget *parent);
    QWidget *buildContent2(const Payments &payments);
    LedgerRow *buildTransaction2(const AllReglement &payment, QWidget *parent);
    QWidget *bottonSheet3();
    void openSheet();
    void onRegler();
    void createReg(qint64 paid, qint64 total);
    // The end of a recording that leaves the page open.
    void recordingEnded(bool recorded);
    void replaceList(QScrollArea *scroll, QWidget *content);

    // Argument.
    Boxes::Map client;

    // State.
    QString paymentAmount; // the amount saved from the sheet, as digits
    bool isBusy = false;
    qint64 lastRid = 0; // the id of the last payment recorded here
    qint64 paidSum = 0; // "Versés" as the last build worked it out
    Dateur dateur;
    XalisFormat xalisFormat;

    // View.
    QLabel *m_totalLabel = nullptr;
    QLabel *m_versesLabel = nullptr;
    QLabel *m_resteLabel = nullptr;
    QScrollArea *m_creditsScroll = nullptr;
    QScrollArea *m_reglementsScroll = nullptr;
    QStackedWidget *m_bottom = nullptr;
    QPointer<QWidget> m_sheet;
    QPointer<LabelledField> m_montantField;
    QPointer<BusyButton> m_reglerButton;
};
