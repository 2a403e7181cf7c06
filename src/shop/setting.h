#pragma once

#include <QWidget>

// The shop owner's settings page. For now it shows its title only.
class Setting : public QWidget
{
    Q_OBJECT

public:
    explicit Setting(QWidget *parent = nullptr);
};
