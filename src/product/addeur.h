#pragma once

#include <QWidget>

#include <memory>

class AllProduct;

// The stock-receipt form of one product. For now it shows its title only.
class Addeur : public QWidget
{
    Q_OBJECT

public:
    explicit Addeur(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);

    std::shared_ptr<AllProduct> product() const { return m_product; }

private:
    std::shared_ptr<AllProduct> m_product;
};
