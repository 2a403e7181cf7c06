#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// The small turning arc a busy button or tile shows in place of its label
// while a recording runs.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(int diameter = 22, const QColor &color = Qt::white, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
    int m_angle = 0;
    QTimer *m_timer;
};
