#pragma once

#include <QWidget>

// The signed-in user's main screen: the sidebar and the page on view.
class Home : public QWidget
{
    Q_OBJECT

public:
    explicit Home(QWidget *parent = nullptr);
};
