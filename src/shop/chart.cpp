#include "shop/chart.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

Chart::Chart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chartWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Rapports"), false, this));
    column->addStretch();
}
