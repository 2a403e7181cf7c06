#pragma once

#include <QWidget>

#include <memory>

class AllTabale;
class AllVentab;
class TitleBar;

// The order screen of one restaurant table, pushed as a page with the table
// and its open order (the record "ventabs" holds, with its box key). For now
// it shows the table's number; the order's lines come with the order screen.
class VenteTab : public QWidget
{
    Q_OBJECT

public:
    VenteTab(std::shared_ptr<AllTabale> table, std::shared_ptr<AllVentab> ventab, QWidget *parent = nullptr);

    const std::shared_ptr<AllTabale> &table() const { return m_table; }
    const std::shared_ptr<AllVentab> &ventab() const { return m_ventab; }

    // "TABLE N°: " and the table's box key + 1, the number it was created under.
    static QString titleOf(const AllTabale &table);

private:
    std::shared_ptr<AllTabale> m_table;
    std::shared_ptr<AllVentab> m_ventab;
    TitleBar *m_titleBar;
};
