#pragma once

#include "models/boxes.h"
#include "models/cartrow.h"
#include "vente/salerecorder.h"

#include <QList>
#include <QWidget>

#include <memory>

class AllProduct;
class AllTabale;
class AllVentab;
class BusyIndicator;
class QLabel;
class QPushButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TitleBar;

// The order screen of one restaurant table, pushed as a page with the table
// and its open order (the very record "ventabs" holds, with its box key).
// The cashier adds products from the list (searched by barcode text or
// name), changes quantities and prices, and goes on to the checkout
// ("Suivant"). The order's lines live only in the order's `selecteds`: each
// change is written back under the order's key before the screen is
// redrawn, and nothing is sent from here. Leaving keeps the order open.
//
// Once a sale of the order is being recorded, and once it is paid, the
// order is fixed: its lines take no change and "Suivant" gives way to the
// recording's progress, then to "Commande réglée". SaleRecorder tells it,
// so the screen learns it even when the checkout was closed before the
// recording ended.
class VenteTab : public QWidget
{
    Q_OBJECT

public:
    VenteTab(std::shared_ptr<AllTabale> table, std::shared_ptr<AllVentab> ventab, QWidget *parent = nullptr);

    const std::shared_ptr<AllTabale> &table() const { return m_table; }
    const std::shared_ptr<AllVentab> &ventab() const { return m_ventab; }
    // No sale of the order is being recorded or was: it may change and be paid.
    bool orderOpen() const;
    const QList<CartRow> &orderLines() const { return lines; }
    qint64 orderTotal() const { return total; }

    // "TABLE N°: " and the table's box key + 1, the number it was created under.
    static QString titleOf(const AllTabale &table);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Reads the order's stored lines (when it has any) and redraws.
    void rebuild();
    void load();
    // Writes the lines into the order, puts it back under its key, reads
    // them again and redraws: the last step of every change.
    void save();
    // Shows the order's stage in the bottom bar and locks a paid order.
    void showStage();

    void buildContent(const Boxes::Products &list);
    QWidget *buildTransaction(const std::shared_ptr<AllProduct> &product, QWidget *parent);
    void buildLines();
    QWidget *buildLine(const CartRow &line, QWidget *parent);

    void onSearchChanged(const QString &text);
    void onProductTapped(const AllProduct &product);
    void plus(qint64 key);
    void minus(qint64 key);
    void Showdialogs(const CartRow &line);
    void swDialog();

    // Arguments.
    std::shared_ptr<AllTabale> m_table;
    std::shared_ptr<AllVentab> m_ventab;
    SaleRecorder::Cart m_cart;

    // State.
    Boxes::Products products;
    QList<CartRow> lines;
    qint64 total = 0;
    // The unreadable `selecteds` already told on the console.
    QString reportedUnreadable;

    // View.
    TitleBar *m_titleBar;
    QScrollArea *m_productsScroll = nullptr;
    QWidget *m_productRows = nullptr;
    QVBoxLayout *m_productColumn = nullptr;
    QLabel *m_noProducts = nullptr;
    QLineEdit *m_searchLineEdit = nullptr;
    QScrollArea *m_linesScroll = nullptr;
    QWidget *m_lineRows = nullptr;
    QVBoxLayout *m_lineColumn = nullptr;
    QWidget *m_bottomBar = nullptr;
    QLabel *m_totalLabel = nullptr;
    QPushButton *m_suivantButton = nullptr;
    BusyIndicator *m_busyIndicator = nullptr;
    QLabel *m_regleeLabel = nullptr;
};
