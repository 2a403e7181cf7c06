#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class AllTabale;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The restaurant's tables: one row per table of "tabales" with its number
// (box key + 1) and its chairs; the "add" action opens AddTable in a dialog
// and the list is read again when that dialog closes. Tables are neither
// edited nor deleted here, and a row does nothing when tapped.
class Tabale : public QWidget
{
    Q_OBJECT

public:
    explicit Tabale(QWidget *parent = nullptr);

    // "N°: " and the table's box key + 1.
    static QString numeroText(const AllTabale &table);

private:
    void rebuild();
    void buildContent(const QList<std::shared_ptr<AllTabale>> &list);
    QWidget *buildTransaction(const AllTabale &table, QWidget *parent);
    void Showdialogshow();

    // State: the tables in box-key order, read anew at every rebuild.
    QList<std::shared_ptr<AllTabale>> tables;

    // View.
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QLabel *m_empty = nullptr;
};
