#pragma once

#include <QWidget>

class QLabel;

// The login and sign-up screen. For now it shows the shop's name only; it is
// the first screen whenever nobody is signed in.
class Register : public QWidget
{
    Q_OBJECT

public:
    explicit Register(QWidget *parent = nullptr);

private:
    void getShop();
    void rebuild();

    QString boutique;
    QLabel *m_boutiqueLabel = nullptr;
};
