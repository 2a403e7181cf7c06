#pragma once

#include "models/boxes.h"
#include "product/productrowdelegate.h"

#include <QColor>
#include <QWidget>

class ProductListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class TitleBar;

// What the product list and the menu share: the title, the search line with
// its "+" button, and the rows of the product box (every record, narrowed by
// the search text). Stock and Carte say how a product and the add form open.
class CatalogueList : public QWidget
{
    Q_OBJECT

public:
    const Boxes::Products &rowsOnView() const { return rows; }

protected:
    struct Look {
        QString title;
        QString objectName;
        ProductRowDelegate::Layout layout;
        QString pictureAsset; // the picture of a product without one
        QString emptyText;
    };

    CatalogueList(const Look &look, QWidget *parent);

    // Opens the add form; the rows are read again when it closes.
    virtual QWidget *openAddForm() = 0;
    // Opens the product page of `product`; the rows are drawn again when it closes.
    virtual QWidget *openProduct(const std::shared_ptr<AllProduct> &product) = 0;

    void setAccent(const QColor &accent);
    void rebuild();

    void showEvent(QShowEvent *event) override;

    Boxes::Products rows;

private:
    void onSearch(const QString &text);
    void onAdd();
    void onRowClicked(const QModelIndex &index);

    TitleBar *m_titleBar;
    QLineEdit *m_search;
    QPushButton *m_add;
    QStackedWidget *m_content;
    QLabel *m_empty;
    QListView *m_list;
    ProductListModel *m_model;
    ProductRowDelegate *m_delegate;
};
