#pragma once

#include "common/xalisformat.h"
#include "models/boxes.h"
#include "shop/salesdata.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class Carousel;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class SalesChartView;
class SyncTile;
class TransactionListModel;
class TransactionDelegate;

// The reports page, the shell's fifth page: the month's sales, credit sales
// and expenses with the year's on their badges, the product and team counts,
// the synchronisation tile, today's transactions, a carousel of today's,
// yesterday's and this week's figures, the twelve-month chart, and the
// tiles that open the statistics and the contacts.
//
// Every figure is worked out from the boxes with the clock read when it is
// computed. Yesterday's and the week's figures and the chart are computed
// once, when the page is made; the others at every rebuild.
class Chart : public QWidget
{
    Q_OBJECT

public:
    explicit Chart(QWidget *parent = nullptr);

    // The carousel's page titles; one dot each.
    static const QStringList imgList;
    // The chart's month labels, January first.
    static const QStringList monthLabels;

private:
    struct MonthTile {
        QPushButton *icon = nullptr;
        QLabel *title = nullptr;
        QLabel *figure = nullptr;
        QLabel *badge = nullptr;
    };
    struct CarouselPage {
        QLabel *title = nullptr;
        std::array<QLabel *, 3> figures{};
    };

    void getShop();
    void GetAllData();
    SalesRows getChartData() const;
    void rebuild();
    void buildContent(const Boxes::Ventes &list);
    void openTransaction(const QModelIndex &index);
    void onPageChanged(int index);
    void openAndRebuild(QWidget *page);

    QColor accent() const;
    QString carouselFigure(qint64 sum);

    // State.
    SalesRows chartData;
    int current = 0;
    XalisFormat xalisFormat;
    std::optional<QString> typebise;
    qint64 yesterdaySales = 0;
    qint64 yesterdayCredits = 0;
    qint64 yesterdayExpenses = 0;
    qint64 weekSales = 0;
    qint64 weekCredits = 0;
    qint64 weekExpenses = 0;

    // View.
    std::array<MonthTile, 3> m_monthTiles;
    QPushButton *m_alertButton = nullptr;
    QLabel *m_alertCount = nullptr;
    QPushButton *m_equipeButton = nullptr;
    QLabel *m_equipeCount = nullptr;
    QWidget *m_syncSlot = nullptr;
    SyncTile *m_syncTile = nullptr;
    QStackedWidget *m_transactions = nullptr;
    QLabel *m_aujourhui = nullptr;
    QListView *m_transactionList = nullptr;
    TransactionListModel *m_transactionModel = nullptr;
    TransactionDelegate *m_transactionDelegate = nullptr;
    QWidget *m_carouselFrame = nullptr;
    Carousel *m_carousel = nullptr;
    std::array<CarouselPage, 3> m_carouselPages;
    std::array<QPushButton *, 3> m_dots{};
    SalesChartView *m_chartView = nullptr;
    QPushButton *m_statistiquesButton = nullptr;
    QPushButton *m_clientsButton = nullptr;
};
