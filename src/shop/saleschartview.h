#pragma once

#include "shop/salesdata.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <optional>

class QAreaSeries;
class QBarCategoryAxis;
class QGraphicsSimpleTextItem;
class QGraphicsRectItem;
class QValueAxis;

// The reports page's twelve-month chart: one filled area per kind ("Ventes",
// "Crédits", "Dépenses", drawn in that order), the months on a category axis,
// a hidden value axis from 0, every point labelled with its amount, and a
// tooltip that a tap on a point opens for 3 seconds. Labels never cover one
// another: one that would moves sideways (its point staying under it), below
// its point or higher up. Each month's largest amount is placed first and may
// go as high as the plot allows, so a month with an amount always shows one
// figure while the plot has room; a smaller amount's label keeps near its
// point and is left out when no place there is free.
//
// Qt's area series joins its points with straight segments, so each area's
// upper edge is a line sampled from a smooth curve through the twelve values.
// The curve is monotone between two months: it never overshoots a month's
// value nor dips below 0 between two empty months.
class SalesChartView : public QChartView
{
    Q_OBJECT

public:
    static constexpr int kTooltipMs = 3000;
    static constexpr int kSamplesPerMonth = 16;

    explicit SalesChartView(QWidget *parent = nullptr);

    void setRows(const SalesRows &rows);
    const SalesRows &rows() const { return m_rows; }

    // The area series, in drawing order.
    QList<QAreaSeries *> areas() const { return m_areas; }
    // The text of the data label of one point (series 0 to 2, month 0 to 11),
    // and where it stands in the view.
    QString dataLabel(int series, int month) const;
    // Where that label is drawn in the view; none when it is left out (no
    // place for it was free of the labels placed before it).
    std::optional<QRectF> dataLabelRect(int series, int month) const;
    QPointF pointPosition(int series, int month) const;
    bool tooltipVisible() const;
    QString tooltipText() const;

    // Points sampled from the monotone cubic through `values` (placed at
    // x = 0, 1, 2 …), `perSegment` samples per interval, the values themselves
    // included.
    static QList<QPointF> smoothCurve(const QList<qreal> &values, int perSegment);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qint64 valueOf(int series, int month) const;
    void placeLabels();
    void showTooltip(int series, int month);

    SalesRows m_rows;
    QList<QAreaSeries *> m_areas;
    QBarCategoryAxis *m_axisX = nullptr;
    QValueAxis *m_axisY = nullptr;
    QList<QList<QGraphicsSimpleTextItem *>> m_labels; // [series][month]
    QGraphicsRectItem *m_tooltip = nullptr;
    QGraphicsSimpleTextItem *m_tooltipText = nullptr;
    QTimer m_tooltipTimer;
};
