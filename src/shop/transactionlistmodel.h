#pragma once

#include "models/boxes.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QString>

#include <memory>

class AllVente;

// The rows of a list of transactions (sales, credit sales, expenses), read
// from the records once per setVentes(). Two screens list transactions, each
// in its own words:
//  - Look::Today, the reports page: the stored date whole after the kind,
//    the complement `mtc` as the amount when there is one;
//  - Look::Month, a month's transactions: the day and the time after the
//    kind, always `montant`.
class TransactionListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Look { Today, Month };

    enum Role {
        LetterRole = Qt::UserRole + 1, // "V", "C" or "D"
        RingColourRole,                // QColor
        TitleRole,                     // motif, "Particulier", the customer's nom or "Inconnu"
        KindRole,                      // "Cash ", "Crédit: ", "Dép.: "
        WhenRole,                      // the date as the look shows it
        SubtitleRole,                  // KindRole then WhenRole
        AmountRole,                    // "25.000f"
        TypeRole,                      // the record's type text
    };

    static const QColor kSaleColour;   // green
    static const QColor kCreditColour; // orange
    static const QColor kOtherColour;  // red

    explicit TransactionListModel(Look look, QObject *parent = nullptr);

    // Takes the records and reads the contacts' names afresh.
    void setVentes(const Boxes::Ventes &ventes);
    std::shared_ptr<AllVente> vente(int row) const { return m_ventes.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString title(const AllVente &vente) const;
    QString when(const AllVente &vente) const;

    Look m_look;
    Boxes::Ventes m_ventes;
    QHash<QString, QString> m_names; // uid -> nom of the first contact of that uid
};
