#pragma once

#include <QWidget>

// The list of the user's shops. For now it shows its title only.
class Boutique : public QWidget
{
    Q_OBJECT

public:
    explicit Boutique(QWidget *parent = nullptr);
};
