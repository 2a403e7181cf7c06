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
// The three lists are read once, when the screen is made, newest first.
class Analytics : public QWidget
{
    Q_OBJECT

public:
    explicit Analytics(QWidget *parent = nullptr);

    // One month of a list: its records in list order and its label
    // ("mars 2024").
    struct MonthGroup {
        QString label;
        Boxes::Ventes records;
    };
    // The records grouped by the month of their date read as an ISO text, in
    // order of the first record of each month. A record whose date does not
    // read is left out.
    static QList<MonthGroup> groupByMonth(const Boxes::Ventes &records);

private:
    void setMode(int newMode);
    void rebuild();
    QWidget *buildTransactions(const MonthGroup &group, int index);
    const Boxes::Ventes &listOf(int m) const;

    // State.
    int mode = 1; // 1 sales, 2 credit sales, 3 expenses
    Boxes::Ventes ventes;
    Boxes::Ventes depenses;
    Boxes::Ventes credits;
    XalisFormat xalisFormat;

    // View.
    std::array<QPushButton *, 3> m_tabs{};
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    TotalBar *m_totalBar = nullptr;
};
