/*
 * Configures the catalogue list for the shop's products. The constructor gives CatalogueList the
 * title, object name, stock row layout, default picture and empty-list text. getShop then picks
 * the accent from the stored business type and rebuilds. The two overrides send the add and open
 * actions to Showdialogs and Showdialogshow, which show dialogs through the navigator.
 */
#include "product/stock.h"

#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "product/addproduct.h"
#include "product/product.h"

Stock::Stock(QWidget *parent)
    : CatalogueList({QStringLiteral("Stock"), QStringLiteral("stockWidget"), ProductRowDelegate::Layout::Stock,
                     QStringLiteral(":/images/default.png"), QStringLiteral("Aucun produits!")},
                    parent)
{
    getShop();
}

void Stock::getShop()
{
    businessType = Preferences::instance().getString(QStringLiteral("typebise"));
    // Business type "4" gives the green accent; any other value gives blue.
    setAccent(*businessType == u"4" ? QColor(0xFF039708) : QColor(0xFF003FA2));
    rebuild();
}

QWidget *Stock::openAddForm()
{
    return Showdialogs();
}

QWidget *Stock::openProduct(const std::shared_ptr<AllProduct> &product)
{
    return Showdialogshow(product);
}

QWidget *Stock::Showdialogs()
{
    Navigator *nav = Navigator::instance();
    // Without a navigator nothing is shown and null is returned.
    return nav ? nav->showDialog(new MyBottomSheet) : nullptr;
}

QWidget *Stock::Showdialogshow(const std::shared_ptr<AllProduct> &product)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    auto *page = new Product(product);
    // As wide as the window allows, standing 100 to the right of the sidebar.
    page->setFixedSize(qMax(400, nav->width() - 140), qMax(400, nav->height() - 60));
    return nav->showDialog(page);
}
