#pragma once

#include <QWidget>

// The shop's sales screen. For now it shows its title only.
class Dashboards : public QWidget
{
    Q_OBJECT

public:
    explicit Dashboards(QWidget *parent = nullptr);
};
