#pragma once

#include "common/xalisformat.h"

#include <QList>
#include <QWidget>

#include <memory>

class AllCaisse;
class AllVente;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A manager's review of one closed register session of a team member,
// pushed as a page: per payment mode, and for credit and expenses, the
// balance at the opening, the session's movement and what follows; the
// session's transactions ("Détails"); then "Valider", or the day and the
// name of the validation once there is one. "Valider" stores an
// AllValidcaisse, sends or queues it, and closes the page.
//
// The session runs from the opening's `datec` (included) to the closing's
// (excluded), both read to the minute.
//
//     nav->push(new ValidCaisse(closing));            // the opening looked up
//     nav->push(new ValidCaisse(closing, opening));
class ValidCaisse : public QWidget
{
    Q_OBJECT

public:
    // `closing`: the closing record of "caisse" to validate (`etat` "1").
    // `opening`: the opening of the same session, the record of "caisse"
    // whose `cid` is `closing->vcid`; when null it is looked up so, and a
    // session whose opening is missing shows no transaction.
    explicit ValidCaisse(std::shared_ptr<AllCaisse> closing, std::shared_ptr<AllCaisse> opening = nullptr,
                         QWidget *parent = nullptr);

    // The record of "caisse" whose `cid` is `closing.vcid`; null when none.
    static std::shared_ptr<AllCaisse> openingOf(const AllCaisse &closing);

    bool busy() const { return isBusy; }

private:
    struct SummaryRow {
        QLabel *opening = nullptr;
        QLabel *sum = nullptr;
        QLabel *balance = nullptr;
    };

    // Reads the boxes again and redraws everything from them.
    void rebuild();
    void buildContent(const QList<std::shared_ptr<AllVente>> &list);
    QWidget *buildTransaction(const std::shared_ptr<AllVente> &record);
    void openTransaction(const std::shared_ptr<AllVente> &record);
    void onValider();
    void validCaisse(const std::shared_ptr<AllCaisse> &closingArg);
    SummaryRow addSummaryRow(QVBoxLayout *column, const QString &label, const QString &key);

    // Arguments.
    std::shared_ptr<AllCaisse> closing;
    std::shared_ptr<AllCaisse> opening;

    // State.
    bool isBusy = false;
    XalisFormat xalisFormat;

    // View.
    QLabel *m_titleLabel = nullptr;
    QLabel *m_dayLabel = nullptr;
    QList<SummaryRow> m_rows; // Cash, Orange Money, Wave, Paypal, Carte, Crédit, Dépense
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPushButton *m_validerButton = nullptr;
    QWidget *m_validated = nullptr;
    QLabel *m_validatedDayLabel = nullptr;
    QLabel *m_validatorLabel = nullptr;
};
