#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

class QLabel;

// A coloured chip of a sales screen's header: a caption in a small white
// box and an amount in white ("Dépenses", "Crédit", "Vente"), a tap opening
// the list behind it. Named `name` + "ChipButton", its amount `name` +
// "AmountLabel".
//
// Shape::Row (the shop's till) puts the amount beside the caption and sizes
// the chip to them; Shape::Stack (the restaurant) puts it under the caption
// on a 160 x 52 chip.
class ChipButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Shape { Row, Stack };

    ChipButton(const QString &caption, const QColor &colour, const QString &name, Shape shape, QWidget *parent);

    QLabel *amountLabel() const { return m_amount; }
    // The chip's colour; the caption keeps the colour it was made with.
    void setBackground(const QColor &colour);

    // A tap pushes the page `make` builds; `closed` runs once it is
    // closed, while `context` lives.
    void opens(std::function<QWidget *()> make, QObject *context, std::function<void()> closed);

private:
    Shape m_shape;
    QLabel *m_amount;
};
