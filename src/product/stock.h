#pragma once

#include "product/cataloguelist.h"

#include <optional>

// The shop's product list: every record of the product box, narrowed by the
// search text. A tap opens the product page in a dialog; "+" opens the
// add-product form. In green for the business type "4".
class Stock : public CatalogueList
{
    Q_OBJECT

public:
    explicit Stock(QWidget *parent = nullptr);

protected:
    QWidget *openAddForm() override;
    QWidget *openProduct(const std::shared_ptr<AllProduct> &product) override;

private:
    void getShop();
    QWidget *Showdialogs();
    QWidget *Showdialogshow(const std::shared_ptr<AllProduct> &product);

    std::optional<QString> businessType;
};
