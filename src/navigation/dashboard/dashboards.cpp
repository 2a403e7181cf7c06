#include "navigation/dashboard/dashboards.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

Dashboards::Dashboards(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardsWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Ventes"), false, this));
    column->addStretch();
}
