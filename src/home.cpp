#include "home.h"

#include <QLabel>
#include <QVBoxLayout>

Home::Home(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Vuno")), 0, Qt::AlignCenter);
}
