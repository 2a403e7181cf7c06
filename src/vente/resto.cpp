#include "vente/resto.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

Resto::Resto(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("restoWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Restaurant"), false, this));
    column->addStretch();
}
