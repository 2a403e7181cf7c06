/*
 * Gives the shared catalogue list the menu's look (title, row layout, fallback picture, empty
 * text) and says how its screens open. Each opener returns the widget it showed, or null when no
 * Navigator exists, and the list waits for that widget to close.
 */
#include "product/carte.h"

#include "navigation/navigator.h"
#include "product/addcarte.h"
#include "product/product.h"

Carte::Carte(QWidget *parent)
    : CatalogueList({QStringLiteral("Carte"), QStringLiteral("carteWidget"), ProductRowDelegate::Layout::Carte,
                     QStringLiteral(":/images/default.svg"), QStringLiteral("Aucun menu!")},
                    parent)
{
}

QWidget *Carte::openAddForm()
{
    Navigator *nav = Navigator::instance();
    return nav ? nav->showBottomSheet(new MyBottomSheetCard) : nullptr;
}

QWidget *Carte::openProduct(const std::shared_ptr<AllProduct> &product)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    auto *page = new Product(product);
    nav->push(page);
    return page;
}
