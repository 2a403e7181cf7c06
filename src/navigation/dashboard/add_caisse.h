#pragma once

#include "vente/caissefields.h"

#include <QDateTime>
#include <QFrame>
#include <QString>

class BusyIndicator;
class QLabel;
class QPushButton;

// The register-opening dialog: the starting balance of each payment mode,
// then "Démarrer" stores the opening (the last record of "caisse" with
// `etat` "0" is what opens the register) and sends or queues it. Shown by
// the sales screens in a dialog that a tap outside does not close.
//
// The amounts take digits only: the closing reads them back as whole
// numbers of francs.
class AddCaisse : public QFrame
{
    Q_OBJECT

public:
    // `credit`: the customers' outstanding credit; `depense`: the month's
    // expenses; both worked out by the opener and stored with the opening.
    AddCaisse(qint64 credit, qint64 depense, QWidget *parent = nullptr);

    // Shows one in a dialog that a tap outside does not close.
    static void open(qint64 credit, qint64 depense);

    bool busy() const { return isBusy; }
    QString cidText() const;

private:
    void onDemarrer();
    void createCaisse(qint64 creditArg, qint64 depenseArg);
    void rebuild();
    // A captioned field; its message label takes the name with "MessageLabel"
    // in place of "LineEdit".
    void addField(const QString &label, const QString &name);

    // Arguments.
    qint64 credit;
    qint64 depense;

    // State.
    bool isBusy = false;
    // Float, Orange Money, Wave, Paypal and card, as taken by "Démarrer".
    CaisseFields::Amounts amounts;
    qint64 upid;
    QDateTime date;

    // View: the five fields, in that order.
    CaisseFields m_fields;
    QPushButton *m_demarrer = nullptr;
    QLabel *m_demarrerLabel = nullptr;
    BusyIndicator *m_busyIndicator = nullptr;
};
