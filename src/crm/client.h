#pragma once

#include "common/dateur.h"
#include "common/xalisformat.h"

#include <QWidget>

#include <memory>

class AllUser;
class AllVente;
class HistoryHeader;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One customer's history: his name, phone and picture, "Modifier" for the
// contact editor, and every transaction whose `client` is his uid, each of
// which opens its receipt. The list is read from the box at every rebuild.
class Client : public QWidget
{
    Q_OBJECT

public:
    explicit Client(std::shared_ptr<AllUser> client, QWidget *parent = nullptr);

    // The amount a row shows: `mtc` without its blanks when it is set, else
    // `montant`, grouped, then "f"; empty when that text is not a number.
    static QString amountText(const AllVente &vente, XalisFormat &xalisFormat);

    std::shared_ptr<AllUser> contact() const { return client; }

private:
    void rebuild();
    void buildContent();
    QWidget *buildTransaction(const std::shared_ptr<AllVente> &vente);
    void Showdialogse(const std::shared_ptr<AllVente> &vente);
    void Showdialogs();

    std::shared_ptr<AllUser> client;
    Dateur dateur;
    XalisFormat xalisFormat;

    HistoryHeader *m_header = nullptr;
    QLabel *m_historiqueLabel = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_emptyLabel = nullptr;
};
