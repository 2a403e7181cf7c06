#pragma once

#include "common/xalisformat.h"
#include "models/boxes.h"

#include <QString>
#include <QWidget>

class QListView;
class QModelIndex;
class TitleBar;
class TotalBar;
class TransactionListModel;

// One month's transactions of one kind, as the monthly statistics grouped
// them, with their total. A sale or credit sale opens its receipt.
class Statistiques : public QWidget
{
    Q_OBJECT

public:
    // mode: 1 sales, 2 credit sales, 3 expenses.
    Statistiques(const Boxes::Ventes &records, const QString &label, int mode, QWidget *parent = nullptr);

private:
    void openTransaction(const QModelIndex &index);

    Boxes::Ventes records;
    QString label;
    int mode;
    XalisFormat xalisFormat;

    TitleBar *m_title = nullptr;
    QListView *m_list = nullptr;
    TransactionListModel *m_model = nullptr;
    TotalBar *m_totalBar = nullptr;
};
