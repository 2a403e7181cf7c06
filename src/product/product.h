#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class AllProduct;
class AllStock;
class BarcodeView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TitleBar;

// The page of one product or menu item: name, picture, price, barcode, the
// buttons to print its labels, edit it and (for the owner) receive stock,
// and the history of its stock receipts, oldest first. It holds the stored
// record itself, so what the editor and the stock form change shows here
// and in the list below. The page writes nothing.
class Product : public QWidget
{
    Q_OBJECT

public:
    explicit Product(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);

    std::shared_ptr<AllProduct> shownProduct() const { return product; }

private:
    void getRole();
    void rebuild();
    void buildContent(const QList<std::shared_ptr<AllStock>> &entries);
    QWidget *ShowdialogsEdit(const std::shared_ptr<AllProduct> &record);
    QWidget *ShowdialogStock(const std::shared_ptr<AllProduct> &record);
    void showLabels();

    std::shared_ptr<AllProduct> product;
    std::optional<QString> role;

    TitleBar *m_titleBar;
    QLabel *m_picture;
    QLabel *m_prix;
    BarcodeView *m_barcode;
    QPushButton *m_addStock;
    QStackedWidget *m_history;
    QLabel *m_noStock;
    QTableWidget *m_table;
};
