#pragma once

#include <QWidget>

// The dimmed layer under a dialog or a bottom sheet. It covers the whole
// page area so nothing below can be reached, and holds the content either
// centred (a dialog) or anchored at the bottom (a sheet).
class ModalBarrier : public QWidget
{
    Q_OBJECT

public:
    enum class Placement { Centre, Bottom };

    ModalBarrier(QWidget *content, Placement placement, bool dismissible, QWidget *parent = nullptr);

    QWidget *content() const;
    bool dismissible() const;
    Placement placement() const;
    // Where the content sits inside a barrier of this size.
    QRect contentRect() const;

    // Makes the content a page in a dialog: it fills the room inside the
    // insets, with `extraLeft` more kept free on the left, and is at most
    // `maxWidth` wide (0: no limit), centred in that room.
    void setPageRoom(int extraLeft, int maxWidth);

signals:
    // A tap outside the content (or Escape) on a dismissible barrier.
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content;
    Placement m_placement;
    bool m_dismissible;
    bool m_page = false;
    int m_extraLeft = 0;
    int m_maxWidth = 0;
};
