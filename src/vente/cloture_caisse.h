#pragma once

#include "common/xalisformat.h"
#include "vente/caissefields.h"

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>

#include <memory>

class AllCaisse;
class BusyIndicator;
class QLabel;
class QLineEdit;
class QPushButton;

// The register-closing dialog: what the session brought in (T, VAT
// included), then per payment mode the amount counted, beside the opening
// balance and the difference from what is expected; the session's credit
// sales and expenses; and the balance, green at 0. "Clôturer" stores the
// closing (`etat` "1", `vcid` the opening's `cid`), which closes the
// register, sends or queues it, and closes the dialog with the result
// `true` (the session list then closes itself).
//
// The figures are worked out from the boxes at every change; the counts
// take digits only, so the differences always read.
class Cloturecaisse : public QFrame
{
    Q_OBJECT

public:
    // `caisse`: the session's opening (the cashier's last register record);
    // `uid`: the cashier, whose records alone are counted.
    Cloturecaisse(std::shared_ptr<AllCaisse> caisse, const QString &uid, QWidget *parent = nullptr);

    // What the dialog closes with once the closing is recorded.
    static constexpr bool kClosed = true;

    bool busy() const { return isBusy; }

private:
    struct Mode {
        QString label;       // the field's caption
        QString name;        // AllVente.mode
        QString openingText; // the opening's field, as stored
        QLineEdit *edit = nullptr;
        QLabel *opening = nullptr;
        QLabel *diffLabel = nullptr;
        QLabel *message = nullptr;
        QString *diff = nullptr; // the state's difference text
        qint64 expected = 0;     // E(mode) of the last build
    };

    void rebuild();
    void onChanged(int mode, const QString &text);
    void onCloturer();
    void createCaisse(qint64 creditArg, qint64 depenseArg, const QString &vcid);
    void addMode(const QString &label, const QString &name, const QString &key, const QString &openingText,
                 QString *diff);

    // Arguments.
    std::shared_ptr<AllCaisse> caisse;
    QString uid;

    // State.
    bool isBusy = false;
    // Cash, Orange Money, Wave, Paypal and card, as taken by "Clôturer".
    CaisseFields::Amounts amounts;
    QString diffCash = QStringLiteral("000");
    QString diffOm = QStringLiteral("000");
    QString diffWave = QStringLiteral("000");
    QString diffPaypal = QStringLiteral("000");
    QString diffCarte = QStringLiteral("000");
    qint64 upid;
    QDateTime date;
    XalisFormat xalisFormat;
    qint64 credit = 0;  // C of the last build
    qint64 depense = 0; // D of the last build

    // View.
    QList<Mode> m_modes;
    CaisseFields m_fields; // the modes' fields, in their order
    QLabel *m_totalLabel = nullptr;
    QLabel *m_creditOpeningLabel = nullptr;
    QLabel *m_creditSessionLabel = nullptr;
    QLabel *m_creditTotalLabel = nullptr;
    QLabel *m_depenseOpeningLabel = nullptr;
    QLabel *m_depenseSessionLabel = nullptr;
    QFrame *m_balanceFrame = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QPushButton *m_cloturer = nullptr;
    QLabel *m_cloturerLabel = nullptr;
    BusyIndicator *m_busyIndicator = nullptr;
};
