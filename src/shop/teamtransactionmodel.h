#pragma once

#include "models/boxes.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class AllVente;

// One member's transactions (sales, credit sales and expenses) as the member
// page lists them. A year of sales is tens of thousands of rows, so each
// row's texts are made when the view asks for them, not up front.
class TeamTransactionModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit TeamTransactionModel(QObject *parent = nullptr);

    // `names`: the first contact name of each customer uid.
    void reset(Boxes::Ventes ventes, QHash<QString, QString> names);
    // The same by box keys of "allsventttes": each row's record is read
    // (and built) when the view asks for it, so that a member with tens of
    // thousands of sales does not build them all.
    void reset(QList<qint64> keys, QHash<QString, QString> names);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    std::shared_ptr<AllVente> vente(int row) const;

    // The texts of one row.
    static QString titleOf(const AllVente &vente, const QHash<QString, QString> &names);
    static QString subtitleOf(const AllVente &vente);
    static QString amountOf(const AllVente &vente);

private:
    Boxes::Ventes m_ventes;
    QList<qint64> m_keys; // instead of m_ventes when not empty
    QHash<QString, QString> m_names;
};
