#pragma once

#include <QScrollArea>

// A scroll area as high as the rows it holds, up to its maximum height, for
// the lists that stand above other content instead of filling the rest of a
// screen. It scrolls only once its rows need more than that maximum.
//
// QScrollArea keeps the size hint of its widget from the first time it was
// asked: a list that started empty stayed a strip one row high however many
// rows it gained. This one asks again each time its rows are laid out anew.
class FittedScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit FittedScrollArea(QWidget *parent = nullptr);

    // Takes `content` as the scrolled widget (resized to the area's width).
    void setContent(QWidget *content);

    QSize sizeHint() const override;
    // A single short row needs less than the room of the scroll bar's arrows.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
