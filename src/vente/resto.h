#pragma once

#include "models/boxes.h"
#include "vente/salescreen.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AllTabale;
class AllVentab;
class BusyIndicator;
class ChipButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TileGrid;

// The restaurant's sales screen. The tab "TABLES" shows every table with
// the amount of its open order; a tap opens the order (creating it when
// the table has none), behind the open-register gate. The tab "VENTES
// DIRECTS" is a counter sale from the menu with the shop screen's cart,
// totals and payment dialogs. The chips show the month's expenses, what
// the customers owe and the cashier's session sales.
//
// The shell makes a new one each time the page is shown, so every visit
// starts with an empty cart, a new id and the tab "TABLES".
class Resto : public SaleScreen
{
    Q_OBJECT

public:
    explicit Resto(QWidget *parent = nullptr);
    ~Resto() override;

    // The open orders of a table ("ventabs" in box order, `vid` empty);
    // the first one is the table's order.
    static QList<std::shared_ptr<AllVentab>> commandesOuvertes(const QString &tabid);
    // What the table's open order adds up to; none when the table has no
    // open order, when the order never had a line (`selecteds` "") or when
    // its lines cannot be read (`unreadable` then set).
    static std::optional<qint64> montantCommande(const QString &tabid, bool *unreadable = nullptr);

private:
    struct TableTile {
        std::shared_ptr<AllTabale> table;
        QPushButton *button = nullptr;
        QLabel *amount = nullptr;
        BusyIndicator *busy = nullptr;
    };

    void build() override;

    // Tables.
    void buildContent(const QList<std::shared_ptr<AllTabale>> &list);
    TableTile buildTransaction(const std::shared_ptr<AllTabale> &table, QWidget *parent);
    void onTableTapped(const std::shared_ptr<AllTabale> &table);
    void createVentab(const QString &tabid, const std::shared_ptr<AllTabale> &table);
    void openVenteTab(const std::shared_ptr<AllTabale> &table, const std::shared_ptr<AllVentab> &ventab,
                      bool rebuildWhenClosed);
    // A fresh millisecond id, above every id this screen gave before.
    qint64 nextVentabId();

    // Menu and cart.
    void buildProductContent(const Boxes::Products &list);
    QWidget *buildProducts(const std::shared_ptr<AllProduct> &product, QWidget *parent);
    void onSearchChanged(const QString &text);
    void selectTab(int tab);

    // State.
    qint64 lastVentabId; // the last id given to a table order; starts at upid
    QList<std::shared_ptr<AllTabale>> tables;
    Boxes::Products produits;
    qint64 venteSession = 0;
    qint64 creditSession = 0;
    int onglet = 0;
    // Worked out by the last rebuild.
    std::optional<QString> debutSession;
    // The table whose new order is being stored and sent; taps wait for it.
    QString creatingTabid;
    // Orders whose unreadable lines were already reported on the console.
    QList<qint64> reportedUnreadable;

    // View.
    QPushButton *m_tablesTab = nullptr;
    QPushButton *m_directsTab = nullptr;
    ChipButton *m_depenseChip = nullptr;
    ChipButton *m_creditChip = nullptr;
    ChipButton *m_venteChip = nullptr;
    QStackedWidget *m_pages = nullptr;
    TileGrid *m_tableGrid = nullptr;
    QScrollArea *m_tableScroll = nullptr;
    QLabel *m_noTables = nullptr;
    QList<TableTile> m_tableTiles;
    QLineEdit *m_searchLineEdit = nullptr;
    TileGrid *m_menuGrid = nullptr;
    QScrollArea *m_menuScroll = nullptr;
    QLabel *m_noProducts = nullptr;
};
