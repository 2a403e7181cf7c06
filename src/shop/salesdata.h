#pragma once

#include <QList>
#include <QString>

// One month of the reports chart: what was sold, sold on credit and spent,
// in whole F CFA, VAT included.
struct SalesData
{
    QString month; // "Jan" … "Dec"
    qint64 sales = 0;
    qint64 credits = 0;
    qint64 expenses = 0;

    friend bool operator==(const SalesData &, const SalesData &) = default;
};

using SalesRows = QList<SalesData>;
