#pragma once

#include "models/cartrow.h"

#include <QFrame>

// One cart row of a sales screen: the quantity (a tap takes one off), the
// product's picture and name, and the line's amount (a tap opens the price
// change); on the shop's till also a small red "x" at the top-right corner
// that takes the whole row off. The screen acts on the signals, each of
// which names the row's product key.
class CartRowFrame : public QFrame
{
    Q_OBJECT

public:
    struct Look {
        int rightMargin = 14;
        int qtWidth = 30;
        bool removable = true; // the corner "x"
    };

    CartRowFrame(const CartRow &row, const Look &look, QWidget *parent);

    qint64 key() const { return m_key; }

signals:
    void qtTapped(qint64 key);
    void amountTapped(qint64 key);
    void removeTapped(qint64 key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 m_key;
    QWidget *m_remove = nullptr;
};
