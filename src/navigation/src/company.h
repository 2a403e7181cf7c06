#pragma once

#include <QWidget>

// The brand header at the top of the sidebar: "Vuno", "V" bold and "uno" light.
class Company : public QWidget
{
    Q_OBJECT

public:
    explicit Company(QWidget *parent = nullptr);
};
