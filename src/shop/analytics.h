#pragma once

#include "common/xalisformat.h"
#include "models/boxes.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class QPushButton;
class QVBoxLayout;
class TotalBar;

// The monthly statistics: the shop's sales, credit sales or expenses (one
// tab each) grouped by calendar month, each month with its total, and the
// total of all months. A month opens its transactions (Statistiques).
//
// The three lists are read once, when the screen is made, newest first; a
// month's records are built when it is opened.
class Analytics : public QWidget
{
    Q_OBJECT

public:
    explicit Analytics(QWidget *parent = nullptr);

    // One month of a list: its label ("mars 2024"), its records' box keys
    // in list order and their total.
    struct MonthGroup {
        QString label;
        QList<qint64> keys;
        qint64 total = 0;
    };
    // The entries grouped by the month of their date read as an ISO text, in
    // order of the first entry of each month. An entry whose date does not
    // read is left out.
    static QList<MonthGroup> groupByMonth(const QList<Boxes::MonthEntry> &entries);

private:
    void setMode(int newMode);
    void rebuild();
    QWidget *buildTransactions(const MonthGroup &group, int index);
    const QList<Boxes::MonthEntry> &listOf(int m) const;

    // State.
    int mode = 1; // 1 sales, 2 credit sales, 3 expenses
    QList<Boxes::MonthEntry> ventes;
    QList<Boxes::MonthEntry> depenses;
    QList<Boxes::MonthEntry> credits;
    XalisFormat xalisFormat;

    // View.
    std::array<QPushButton *, 3> m_tabs{};
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    TotalBar *m_totalBar = nullptr;
};
