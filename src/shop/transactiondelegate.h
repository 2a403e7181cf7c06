#pragma once

#include "shop/transactionlistmodel.h"

#include <QColor>
#include <QStyledItemDelegate>

// Paints one row of a TransactionListModel: the ringed letter, the title
// above the subtitle, and the amount at the right in `amountColour`.
// Look::Month rows sit on a light grey card, their date in bold.
class TransactionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    TransactionDelegate(TransactionListModel::Look look, QObject *parent = nullptr);

    void setAmountColour(const QColor &colour) { m_amountColour = colour; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TransactionListModel::Look m_look;
    QColor m_amountColour;
};
