#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The reports page's synchronisation tile: a refresh icon (20 when an
// acknowledgement is kept, 26 when none) and, under it, the day and time of
// the last acknowledgement; while a replacement is unfinished, of the last
// one before it (the note's lastSync), never of the cut-short one.
// A tap asks the connectivity check: offline, the no-internet alert; online,
// the synchronisation screen slides in from the bottom, once in the life of
// the tile (a later tap does nothing until the page is shown afresh). The
// tile redraws when that screen is closed.
//
//     column->addWidget(new SyncTile(this));
class SyncTile : public QWidget
{
    Q_OBJECT

public:
    explicit SyncTile(QWidget *parent = nullptr);

    // Reads the last synchronisation again and redraws.
    void rebuild();

private:
    void onTap();

    QString sync = QStringLiteral("1"); // "0" once this tile has opened the synchronisation
    QPushButton *m_button;
    QLabel *m_icon;
    QLabel *m_day;
    QLabel *m_time;
};
