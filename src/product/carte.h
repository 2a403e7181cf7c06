#pragma once

#include <QWidget>

// The restaurant's menu. For now: its title and every record of
// the product box, in box order, read afresh each time the page is made.
class Carte : public QWidget
{
    Q_OBJECT

public:
    explicit Carte(QWidget *parent = nullptr);
};
