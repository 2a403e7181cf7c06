#include "product/carte.h"

#include "common/xalisformat.h"
#include "models/allproduct.h"
#include "models/boxes.h"
#include "navigation/src/titlebar.h"
#include "store/box.h"

#include <QListWidget>
#include <QVBoxLayout>

Carte::Carte(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("carteWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Carte"), false, this));
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("productsListWidget"));
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        list->addItem(product->nom + QStringLiteral("  ") + XalisFormat::format(product->prix) + QStringLiteral(" F CFA"));
    }
    column->addWidget(list, 1);
}
