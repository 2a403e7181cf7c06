#pragma once

#include "models/allproduct.h"

#include <QPushButton>

#include <memory>

class QLabel;

// A product's tile on a sales screen: the picture "default.png" covering
// its box with the stock quantity in a white badge at its top right, the
// name cut to the room left and the price. A tap on it emits tapped() with
// the product, while the product still lives.
//
// The shop's till (Look::Till) shows name and price on one line under an
// 80-high picture on a grey card; the restaurant's menu (Look::Menu) shows
// them one under the other, under a picture that takes the room left, on a
// white card. Its accessible name is the product's whole name, and so is its
// tooltip while the name is cut.
class ProductTile : public QPushButton
{
    Q_OBJECT

public:
    enum class Look { Till, Menu };

    ProductTile(const std::shared_ptr<AllProduct> &product, Look look, QWidget *parent);

    // What the badge shows: the stock quantity, as its absolute value for a
    // "Service" product (-3 shows as 3).
    static QString stockText(const AllProduct &product);

signals:
    void tapped(const AllProduct &product);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();
    // The name cut to `room` pixels; the whole name in the tooltip when cut.
    void showName(int room);

    std::weak_ptr<AllProduct> m_product;
    Look m_look;
    QString m_nom;
    QLabel *m_picture;
    QLabel *m_stock = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_price = nullptr;
};
