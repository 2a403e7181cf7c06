#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>

class BusyIndicator;
class QLabel;
class QLineEdit;
class QPushButton;

// The add-table dialog: the number of chairs, then "Ajouter une Table"
// stores the table in "tabales", sends "?e=tabales&create=yes" with its
// number (box key + 1) or queues the change, and closes the dialog. The
// dialog's id and date, taken when it opens, are the table's.
class AddTable : public QFrame
{
    Q_OBJECT

public:
    explicit AddTable(QWidget *parent = nullptr);

    bool busy() const { return isBusy; }
    QString tabidText() const;

private:
    void onAjouter();
    void addTable();
    void rebuild();

    // State.
    QLineEdit *nbcController = nullptr;
    QString nbc;
    bool isBusy = false;
    qint64 upid;
    QDateTime date;

    // View.
    QLabel *m_message = nullptr;
    QPushButton *m_ajouter = nullptr;
    QLabel *m_ajouterLabel = nullptr;
    BusyIndicator *m_busyIndicator = nullptr;
};
