#pragma once

#include "common/dateur.h"
#include "common/xalisformat.h"
#include "models/boxes.h"

#include <QPointer>
#include <QWidget>

class BusyButton;
class LabelledField;
class LedgerRow;
class QScrollArea;
class TitleBar;

// The current month's expenses, pushed as a page: the expenses recorded this
// month, oldest first, and the dialog "Nouvelle dépense " that records one
// (an AllVente of type "3" paid in cash) and sends it as "?e=createVente" or
// queues it.
class Depense : public QWidget
{
    Q_OBJECT

public:
    explicit Depense(QWidget *parent = nullptr);

    bool busy() const { return isBusy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildContent(const Boxes::Maps &entries, const QString &month);
    LedgerRow *buildTransaction(const Boxes::Map &entry, QWidget *parent);
    void Showdialogs();
    void onCreer();
    void createDep();
    void recordingEnded();

    // State.
    QString motif;   // the reason saved from the dialog
    QString montant; // the amount saved from the dialog, as digits
    bool isBusy = false;
    qint64 lastVid = 0; // the id of the last expense recorded here
    Dateur dateur;
    XalisFormat xalisFormat;

    // View.
    TitleBar *m_titleBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_dialog;
    QPointer<LabelledField> m_motifField;
    QPointer<LabelledField> m_montantField;
    QPointer<BusyButton> m_creerButton;
};
