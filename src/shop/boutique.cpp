#include "shop/boutique.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

Boutique::Boutique(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("boutiqueWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Mes Boutiques"), false, this));
    column->addStretch();
}
