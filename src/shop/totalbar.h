#pragma once

#include <QWidget>

class QLabel;

// The bottom bar of the statistics screens: an amber box, half the window
// wide less 20, with "TOTAL" above the total (`totalLabel`). A tap on it does
// nothing.
class TotalBar : public QWidget
{
    Q_OBJECT

public:
    explicit TotalBar(QWidget *parent = nullptr);

    void setTotal(const QString &text);
    QString total() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitBox();

    QWidget *m_box;
    QLabel *m_total;
};
