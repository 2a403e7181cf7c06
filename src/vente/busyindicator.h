#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// The small turning arc a busy button or tile shows in place of its label
// while a recording runs. Given how far the work is (setProgress), it
// stops turning and draws that share of a full ring instead, from the top
// and clockwise, over a faint track.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(int diameter = 22, const QColor &color = Qt::white, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // 0 to 1: the share done; below 0 (the start): not known, the arc turns.
    void setProgress(qreal share);
    qreal progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
    int m_angle = 0;
    qreal m_progress = -1;
    QTimer *m_timer;
};
