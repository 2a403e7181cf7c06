#pragma once

#include "common/dateur.h"

#include <QDateTime>
#include <QFrame>
#include <QString>

#include <memory>

class AllInventory;
class AllProduct;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
struct FormField;

// The count form of one product, shown in a dialog over the overview: the
// day, "Quantité Réelle" and "Qt Endommagée", "Compter", and the product's
// count history, oldest first. "Compter" stores an AllInventory whose
// difference is the quantity found less the stock held (its absolute
// value), sends it or queues it, and closes the dialog. The product itself
// is never written: a count only records what was found.
class InventorPage : public QFrame
{
    Q_OBJECT

public:
    explicit InventorPage(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);
    ~InventorPage() override;

    std::shared_ptr<AllProduct> product() const { return m_product; }
    bool busy() const { return isBusy; }
    QString upidText() const;

    // The difference a count records: `qtr` less the absolute stock, both
    // read as whole numbers without their blanks (0 when not a number).
    static qint64 difference(const QString &qtr, const QString &quant);

private:
    void rebuild();
    QWidget *buildContent(const QList<std::shared_ptr<AllInventory>> &counts);
    QWidget *buildTransaction(const AllInventory &count);
    void onCompter();
    bool validate();
    void addInventory();

    std::shared_ptr<AllProduct> m_product;

    // State.
    QString qtr;
    QString qte;
    bool isBusy = false;
    QDateTime countDate;
    qint64 upid;
    Dateur dateur;

    // View.
    QLabel *m_title = nullptr;
    QLabel *m_date = nullptr;
    std::unique_ptr<FormField> m_qtrField;
    std::unique_ptr<FormField> m_qteField;
    QPushButton *m_compter = nullptr;
    QVBoxLayout *m_historyColumn = nullptr;
    QWidget *m_history = nullptr;
};
