#include "shop/setting.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

Setting::Setting(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Paramètres"), false, this));
    column->addStretch();
}
