#pragma once

#include <QWidget>

// The contacts page. For now: the tabs "Clients" and "Fournisseurs" with the
// names of the shop's customers and suppliers, read each time the page is made.
class Customer : public QWidget
{
    Q_OBJECT

public:
    explicit Customer(QWidget *parent = nullptr);
};
