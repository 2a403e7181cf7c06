#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class RoundPicture;
class TitleBar;

// The shop owner's settings hub: the current shop's logo, name, phone and
// address as the preferences hold them, and the buttons to the team, the
// shops, the shop editor, the statistics and the tables (restaurant) or the
// stock count. It writes nothing; it reads the preferences when it is made
// and again when the shop editor closes.
class Setting : public QWidget
{
    Q_OBJECT

public:
    explicit Setting(QWidget *parent = nullptr);

    static QColor accentOf(const QString &typebise);

private:
    void getShop();
    void rebuild();
    void openPage(QWidget *page);
    void openEditShop();
    void openFifth();

    std::optional<QString> boutique;
    std::optional<QString> ntel;
    std::optional<QString> logo;
    std::optional<QString> adresseb;
    std::optional<QString> typebise;

    QWidget *m_page = nullptr;
    TitleBar *m_title = nullptr;
    RoundPicture *m_logo = nullptr;
    QLabel *m_nom = nullptr;
    QLabel *m_tel = nullptr;
    QLabel *m_adresse = nullptr;
    QList<QPushButton *> m_amberButtons;
    QPushButton *m_configuration = nullptr;
    QPushButton *m_fifth = nullptr;
};
