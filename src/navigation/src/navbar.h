#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

// One entry of the shell's sidebar: an icon glyph with a white selection bar
// on its left edge while it is the selected entry, named by its tooltip.
class NavBarItem : public QAbstractButton
{
    Q_OBJECT

public:
    // `icon` is a code point of the solid icon font.
    NavBarItem(char32_t icon, std::function<void()> onTap, bool selected, QWidget *parent = nullptr);

    char32_t icon() const { return m_icon; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // The page's name: the entry's tooltip and its accessible name (the
    // button's text is the icon glyph, which a screen reader cannot say).
    void setName(const QString &name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char32_t m_icon;
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_hovered = false;
};
