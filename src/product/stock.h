#pragma once

#include <QWidget>

// The shop's product list. For now: its title and every record of
// the product box, in box order, read afresh each time the page is made.
class Stock : public QWidget
{
    Q_OBJECT

public:
    explicit Stock(QWidget *parent = nullptr);
};
