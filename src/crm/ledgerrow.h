#pragma once

#include <QColor>
#include <QPushButton>

class QLabel;

// One row of the credit and expense lists: a round badge with a letter, a
// title with a greyed line under it, an amount at the right end and a thin
// divider under the text. A flat button, so a list can open something on a
// tap; rows that open nothing show the plain arrow cursor.
class LedgerRow : public QPushButton
{
    Q_OBJECT

public:
    struct Badge {
        QChar letter;
        QColor border;
        QColor fill = Qt::transparent;
        QColor text = Qt::black;
        int diameter = 30;
    };

    LedgerRow(const Badge &badge, const QString &title, const QString &subtitle, const QString &amount,
              QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QString amount() const;
    // Whether a tap opens something (the pointing hand) or not.
    void setTappable(bool tappable);

    // The row's layout, not a button's text.
    QSize sizeHint() const override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_amount;
};
