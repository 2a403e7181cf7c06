#pragma once

#include <QWidget>

// The customers' outstanding credits, pushed as a page. For now it shows its title only.
class Credit : public QWidget
{
    Q_OBJECT

public:
    explicit Credit(QWidget *parent = nullptr);
};
