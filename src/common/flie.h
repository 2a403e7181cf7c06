#pragma once

#include <QWidget>

#include <memory>

class AllProduct;

// The label screen of one product. For now it shows its title only.
class CreatFile : public QWidget
{
    Q_OBJECT

public:
    explicit CreatFile(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);

    std::shared_ptr<AllProduct> product() const { return m_product; }

private:
    std::shared_ptr<AllProduct> m_product;
};
