#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

// A page's title band: the title and, on pushed pages, a back arrow that
// closes the page.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(const QString &title, bool backArrow = false, QWidget *parent = nullptr);

    // The back arrow of a title band, named `name`; the caller says what a
    // click closes.
    static QToolButton *backArrow(const QString &name, QWidget *parent);
    // Makes a back arrow white for a dark band, with a translucent white
    // panel under the pointer and when pressed; faded while disabled.
    static void whiteOnDark(QToolButton *arrow);

    QString title() const;
    void setTitle(const QString &title);
    void setAccent(const QColor &accent);

private:
    QLabel *m_title;
    QToolButton *m_back = nullptr;
};
