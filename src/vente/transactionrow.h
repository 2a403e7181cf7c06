#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;

// One card of a register session's list of transactions: a round badge
// (green "V" for a sale, orange "C" for a credit sale, red "D" for anything
// else), a bold first line, a smaller grey second line and the amount at
// the right. A tap emits clicked(). Its parts are named badgeLabel,
// firstLineLabel, secondLineLabel and amountLabel; the badge carries its
// colour in the property "colour".
class TransactionRow : public QFrame
{
    Q_OBJECT

public:
    struct Content {
        QString type; // AllVente.type
        QString firstLine;
        QString secondLine;
        QString amount;
        QColor amountColour;
    };

    explicit TransactionRow(const Content &content, QWidget *parent = nullptr);

    // The kind word that opens the second line: "Cash " for a sale,
    // "Crédit: " for a credit sale, "Dép.: " for anything else.
    static QString kindOf(const QString &type);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
