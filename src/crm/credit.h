#pragma once

#include "common/xalisformat.h"
#include "models/boxes.h"

#include <QHash>
#include <QWidget>

class LedgerRow;
class QScrollArea;

// The customers' credit accounts, pushed as a page: one row per contact
// whose credit sales still count against him, with what he owes once his
// open payments are deducted. A tap opens that account (CreditClient); the
// list is worked out again from the boxes when it comes back. Nothing is
// written here.
class Credit : public QWidget
{
    Q_OBJECT

public:
    explicit Credit(QWidget *parent = nullptr);

private:
    void rebuild();
    QWidget *buildContent(const Boxes::Maps &entries);
    // `unsettled`: the sum of the contact's payments not yet settled.
    LedgerRow *buildTransaction(const Boxes::Map &entry, qint64 unsettled, QWidget *parent);
    void open(const Boxes::Map &entry);

    XalisFormat xalisFormat;

    QScrollArea *m_scroll = nullptr;
};
