#pragma once

#include "common/dateur.h"
#include "common/xalisformat.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class AllStock;
class AllUser;
class HistoryHeader;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One supplier's history: his name, phone and picture, "Modifier" for the
// contact editor, and a table of the stock receipts whose `provider` is his
// uid (date, product, purchase price, quantity, amount). The receipts are
// read from the box at every rebuild.
class Provider : public QWidget
{
    Q_OBJECT

public:
    explicit Provider(std::shared_ptr<AllUser> provider, QWidget *parent = nullptr);

    // The five cells of a receipt's row; a date or amount that does not read
    // leaves its cell empty.
    static QStringList cells(const AllStock &stock, XalisFormat &xalisFormat);

private:
    void rebuild();
    void buildContent();
    QWidget *buildTransaction(const std::shared_ptr<AllStock> &stock);
    void Showdialogs();

    std::shared_ptr<AllUser> provider;
    Dateur dateur;
    XalisFormat xalisFormat;

    HistoryHeader *m_header = nullptr;
    QLabel *m_historiqueLabel = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_emptyLabel = nullptr;
};
