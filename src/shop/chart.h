#pragma once

#include <QWidget>

// The reports page. For now it shows its title only.
class Chart : public QWidget
{
    Q_OBJECT

public:
    explicit Chart(QWidget *parent = nullptr);
};
