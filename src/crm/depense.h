#pragma once

#include <QWidget>

// The current month's expenses, pushed as a page. For now it shows its title only.
class Depense : public QWidget
{
    Q_OBJECT

public:
    explicit Depense(QWidget *parent = nullptr);
};
