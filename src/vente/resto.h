#pragma once

#include <QWidget>

// The restaurant's sales screen. For now it shows its title only.
class Resto : public QWidget
{
    Q_OBJECT

public:
    explicit Resto(QWidget *parent = nullptr);
};
