#pragma once

#include "product/cataloguelist.h"

// The restaurant's menu: every record of the product box, narrowed by the
// search text. A tap pushes the product page; "+" opens the add-menu-item
// sheet. Always in the blue accent.
class Carte : public CatalogueList
{
    Q_OBJECT

public:
    explicit Carte(QWidget *parent = nullptr);

protected:
    QWidget *openAddForm() override;
    QWidget *openProduct(const std::shared_ptr<AllProduct> &product) override;
};
