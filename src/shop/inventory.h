#pragma once

#include "models/boxes.h"

#include <QWidget>

#include <memory>

class InventoryListModel;
class InventoryRowDelegate;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
struct ScanResult;

// The stock-count overview: every product with its stored quantity and the
// result of its latest count, narrowed by the search text. A row, or a
// scanned barcode, opens the product's count form in a dialog; the rows are
// drawn again when it closes. Pushed as a page.
class Inventory : public QWidget
{
    Q_OBJECT

public:
    explicit Inventory(QWidget *parent = nullptr);

    const Boxes::Products &rowsOnView() const { return products; }

private:
    void rebuild();
    void buildContent(const Boxes::Products &rows);
    QWidget *Showdialogs(const std::shared_ptr<AllProduct> &product);
    void scanCodeBarre();
    void onScanned(const ScanResult &result);
    void onSearch(const QString &text);
    void onRowClicked(const QModelIndex &index);

    // State.
    Boxes::Products products;

    // View.
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    InventoryListModel *m_model = nullptr;
    InventoryRowDelegate *m_delegate = nullptr;
};
