#pragma once

#include <QFrame>

class QLineEdit;

// The search field of a sales screen's product grid: a magnifying glass and
// the line edit "rechercheLineEdit" on a white rounded frame.
class SearchFrame : public QFrame
{
    Q_OBJECT

public:
    // `verticalMargin`: the room above and below the field.
    SearchFrame(int verticalMargin, QWidget *parent);

    QLineEdit *lineEdit() const { return m_lineEdit; }

private:
    QLineEdit *m_lineEdit;
};
