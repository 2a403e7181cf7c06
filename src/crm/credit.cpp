#include "crm/credit.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

Credit::Credit(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("creditWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("CRÉDITS"), true, this));
    column->addStretch();
}
