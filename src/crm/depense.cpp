#include "crm/depense.h"

#include "common/clock.h"
#include "navigation/src/titlebar.h"

#include <QLocale>
#include <QVBoxLayout>

Depense::Depense(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("depenseWidget"));
    const QLocale french(QLocale::French, QLocale::France);
    const QString month = french.monthName(Clock::now().date().month(), QLocale::LongFormat).toUpper();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("DÉPENSES ") + month, true, this));
    column->addStretch();
}
