#include "shop/saleschartview.h"

#include "common/appfonts.h"
#include "common/xalisformat.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLineF>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct Kind
{
    QString name;
    QColor colour;
};

const std::array<Kind, 3> kKinds{{{u"Ventes"_s, QColor(0xFF003FA2)},
                                  {u"Crédits"_s, QColor(0xFFFFC107)},
                                  {u"Dépenses"_s, QColor(0xFFF44336)}}};

// A tap finds a point within this distance, in pixels.
constexpr qreal kTapReach = 24;

} // namespace

SalesChartView::SalesChartView(QWidget *parent)
    : QChartView(parent)
{
    setObjectName(u"salesChartView"_s);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);

    auto *chart = new QChart;
    chart->setTitle(u"Evolution des transactions"_s);
    chart->setTitleFont(AppFonts::poppinsFont(13, QFont::DemiBold));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // The view was made with a chart of its own, which setChart() gives back
    // to the caller rather than deleting.
    QChart *initial = QChartView::chart();
    setChart(chart);
    delete initial;

    m_axisX = new QBarCategoryAxis(chart);
    m_axisX->setLabelsFont(AppFonts::poppinsFont(10));
    m_axisX->setGridLineVisible(false);
    chart->addAxis(m_axisX, Qt::AlignBottom);
    m_axisY = new QValueAxis(chart);
    m_axisY->setLabelFormat(u"%.0f"_s);
    m_axisY->setVisible(false);
    m_axisY->setRange(0, 1);
    chart->addAxis(m_axisY, Qt::AlignLeft);

    for (const Kind &kind : kKinds) {
        auto *area = new QAreaSeries(chart);
        auto *upper = new QLineSeries(area);
        area->setUpperSeries(upper);
        area->setName(kind.name);
        QColor fill = kind.colour;
        fill.setAlphaF(0.5f);
        area->setBrush(fill);
        area->setColor(fill);
        QPen border(kind.colour);
        border.setWidthF(1.5);
        area->setPen(border);
        area->setBorderColor(kind.colour);
        chart->addSeries(area);
        area->attachAxis(m_axisX);
        area->attachAxis(m_axisY);
        m_areas.append(area);
        m_labels.append(QList<QGraphicsSimpleTextItem *>());
    }

    // Labels and the tooltip float over the plot, above the series.
    m_tooltip = new QGraphicsRectItem(chart);
    m_tooltip->setBrush(QColor(0xE6303030));
    m_tooltip->setPen(Qt::NoPen);
    m_tooltip->setZValue(20);
    m_tooltip->hide();
    m_tooltipText = new QGraphicsSimpleTextItem(m_tooltip);
    m_tooltipText->setBrush(Qt::white);
    m_tooltipText->setFont(AppFonts::poppinsFont(11));

    m_tooltipTimer.setSingleShot(true);
    m_tooltipTimer.setTimerType(Qt::PreciseTimer);
    m_tooltipTimer.setInterval(kTooltipMs);
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] { m_tooltip->hide(); });
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeLabels(); });

    setRows({});
}

qint64 SalesChartView::valueOf(int series, int month) const
{
    const SalesData &row = m_rows.at(month);
    switch (series) {
    case 0:
        return row.sales;
    case 1:
        return row.credits;
    default:
        return row.expenses;
    }
}

void SalesChartView::setRows(const SalesRows &rows)
{
    m_rows = rows;
    QStringList months;
    qint64 top = 0;
    for (const SalesData &row : std::as_const(m_rows)) {
        months.append(row.month);
        top = std::max({top, row.sales, row.credits, row.expenses});
    }
    m_axisX->clear();
    m_axisX->append(months);
    if (!months.isEmpty()) {
        m_axisX->setRange(months.constFirst(), months.constLast());
    }
    // Room above the highest point for its label.
    m_axisY->setRange(0, top > 0 ? qreal(top) * 1.18 : 1.0);

    XalisFormat xalisFormat;
    for (int s = 0; s < m_areas.size(); ++s) {
        QList<qreal> values;
        for (int m = 0; m < m_rows.size(); ++m) {
            values.append(qreal(valueOf(s, m)));
        }
        m_areas.at(s)->upperSeries()->replace(smoothCurve(values, kSamplesPerMonth));

        qDeleteAll(m_labels[s]);
        m_labels[s].clear();
        for (int m = 0; m < m_rows.size(); ++m) {
            auto *label = new QGraphicsSimpleTextItem(xalisFormat(QString::number(valueOf(s, m))), chart());
            label->setFont(AppFonts::poppinsFont(9, QFont::DemiBold));
            label->setBrush(kKinds[std::size_t(s)].colour.darker(170));
            label->setZValue(10);
            m_labels[s].append(label);
        }
    }
    m_tooltip->hide();
    placeLabels();
}

QList<QPointF> SalesChartView::smoothCurve(const QList<qreal> &values, int perSegment)
{
    const qsizetype n = values.size();
    QList<QPointF> out;
    if (n == 0) {
        return out;
    }
    if (n == 1 || perSegment < 1) {
        for (qsizetype i = 0; i < n; ++i) {
            out.append(QPointF(qreal(i), values.at(i)));
        }
        return out;
    }
    // Fritsch-Carlson: tangents from the neighbouring slopes, flattened at a
    // peak or a plateau and limited so that each piece stays monotone.
    QList<qreal> delta(n - 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        delta[k] = values.at(k + 1) - values.at(k);
    }
    QList<qreal> m(n);
    m[0] = delta.at(0);
    m[n - 1] = delta.at(n - 2);
    for (qsizetype k = 1; k + 1 < n; ++k) {
        m[k] = delta.at(k - 1) * delta.at(k) > 0 ? (delta.at(k - 1) + delta.at(k)) / 2 : 0;
    }
    for (qsizetype k = 0; k + 1 < n; ++k) {
        if (delta.at(k) == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const qreal a = m.at(k) / delta.at(k);
        const qreal b = m.at(k + 1) / delta.at(k);
        if (a < 0) {
            m[k] = 0;
        }
        if (b < 0) {
            m[k + 1] = 0;
        }
        const qreal r = a * a + b * b;
        if (r > 9) {
            const qreal tau = 3 / std::sqrt(r);
            m[k] = tau * a * delta.at(k);
            m[k + 1] = tau * b * delta.at(k);
        }
    }
    out.reserve(perSegment * (n - 1) + 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const qreal y0 = values.at(k);
        const qreal y1 = values.at(k + 1);
        const qreal lo = std::min(y0, y1);
        const qreal hi = std::max(y0, y1);
        for (int j = 0; j < perSegment; ++j) {
            const qreal t = qreal(j) / perSegment;
            const qreal t2 = t * t;
            const qreal t3 = t2 * t;
            const qreal y = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m.at(k) + (-2 * t3 + 3 * t2) * y1
                + (t3 - t2) * m.at(k + 1);
            // Rounding must not push the curve out of its piece either.
            out.append(QPointF(qreal(k) + t, std::clamp(y, lo, hi)));
        }
    }
    out.append(QPointF(qreal(n - 1), values.at(n - 1)));
    return out;
}

void SalesChartView::placeLabels()
{
    // setRows() changes the axes before it makes the new labels, and the
    // chart may lay out in between; it places the labels once they are made.
    for (const QList<QGraphicsSimpleTextItem *> &labels : std::as_const(m_labels)) {
        if (labels.size() != m_rows.size()) {
            return;
        }
    }
    QChart *c = chart();
    const QRectF plot = c->plotArea();
    // Labels stay over the plot, clear of the month names under it; they
    // may reach sideways into the chart's margins.
    const QRectF room(c->rect().left(), plot.top(), c->rect().width(), plot.height());

    // Each month's largest amount goes first, so that a month of small
    // amounts beside one of large ones still shows its figure; then every
    // other label. Within each round the larger amounts go first. A label
    // that finds no free place is left out, never drawn over another.
    struct Pending {
        int series;
        int month;
        qint64 value;
        bool largest;
    };
    QList<Pending> order;
    qreal height = 0;
    qreal widest = 0;
    for (int m = 0; m < m_rows.size(); ++m) {
        int top = 0;
        for (int s = 1; s < m_labels.size(); ++s) {
            if (valueOf(s, m) > valueOf(top, m)) {
                top = s;
            }
        }
        for (int s = 0; s < m_labels.size(); ++s) {
            const qint64 value = valueOf(s, m);
            order.append({s, m, value, s == top && value > 0});
            const QSizeF size = m_labels.at(s).at(m)->boundingRect().size();
            height = std::max(height, size.height());
            widest = std::max(widest, size.width());
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const Pending &a, const Pending &b) {
        return a.largest != b.largest ? a.largest : a.value > b.value;
    });

    // The places a label may take around its point, nearest first: straight
    // above, then sideways as far as keeps the point under the label, below,
    // and higher up. Worked out once for all the labels (they share one
    // font), so each label only walks the list until a place is free.
    constexpr qreal kGap = 2;
    constexpr qreal kStepX = 3;
    constexpr qreal kStepY = 4;
    // The smaller amounts keep close to their point: past this lift the
    // label would read as another point's.
    const qreal nearReach = 2 * (height + kGap);
    struct Place {
        qreal dx;
        qreal lift;
        bool below;
        qreal cost;
    };
    QList<Place> places;
    const int sideSteps = int(widest / 2 / kStepX);
    const int liftSteps = room.height() > 0 ? int(room.height() / kStepY) : -1;
    for (int k = 0; k <= liftSteps; ++k) {
        for (int j = 0; j <= 2 * sideSteps; ++j) {
            const int i = j % 2 == 0 ? j / 2 : -(j + 1) / 2; // 0, -1, 1, -2, 2 …
            for (const bool below : {false, true}) {
                const qreal lift = k * kStepY;
                const qreal dx = i * kStepX;
                places.append({dx, lift, below, lift + std::abs(dx) + (below ? height / 2 + kGap : 0)});
            }
        }
    }
    std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) { return a.cost < b.cost; });

    QList<QRectF> placed;
    for (const Pending &p : std::as_const(order)) {
        QGraphicsSimpleTextItem *label = m_labels.at(p.series).at(p.month);
        const QPointF at = c->mapToPosition(QPointF(p.month, qreal(p.value)), m_areas.at(p.series));
        const QSizeF size = label->boundingRect().size();
        const qreal reach = p.largest ? room.height() : nearReach;
        bool shown = false;
        for (const Place &place : std::as_const(places)) {
            if (place.lift > reach || std::abs(place.dx) > size.width() / 2 - kGap) {
                continue;
            }
            const qreal left = qBound(room.left(), at.x() - size.width() / 2 + place.dx, room.right() - size.width());
            const qreal top = place.below ? at.y() + kGap + place.lift : at.y() - size.height() - kGap - place.lift;
            const QRectF box(QPointF(left, top), size);
            if (!room.contains(box)) {
                continue;
            }
            const bool free = std::none_of(placed.cbegin(), placed.cend(), [&box](const QRectF &other) {
                return other.adjusted(-1, -1, 1, 1).intersects(box);
            });
            if (free) {
                label->setPos(box.topLeft());
                placed.append(box);
                shown = true;
                break;
            }
        }
        label->setVisible(shown);
    }
}

QString SalesChartView::dataLabel(int series, int month) const
{
    return m_labels.at(series).at(month)->text();
}

std::optional<QRectF> SalesChartView::dataLabelRect(int series, int month) const
{
    const QGraphicsSimpleTextItem *label = m_labels.at(series).at(month);
    if (!label->isVisible()) {
        return std::nullopt;
    }
    return QRectF(mapFromScene(label->sceneBoundingRect()).boundingRect());
}

QPointF SalesChartView::pointPosition(int series, int month) const
{
    const QPointF scene = chart()->mapToPosition(QPointF(month, qreal(valueOf(series, month))), m_areas.at(series));
    return mapFromScene(chart()->mapToScene(scene));
}

bool SalesChartView::tooltipVisible() const
{
    return m_tooltip->isVisible();
}

QString SalesChartView::tooltipText() const
{
    return m_tooltipText->text();
}

void SalesChartView::showTooltip(int series, int month)
{
    XalisFormat xalisFormat;
    m_tooltipText->setText(kKinds[std::size_t(series)].name + u"\n"_s + m_rows.at(month).month + u" : "_s
                           + xalisFormat(QString::number(valueOf(series, month))));
    const QRectF text = m_tooltipText->boundingRect();
    m_tooltip->setRect(QRectF(0, 0, text.width() + 12, text.height() + 8));
    m_tooltipText->setPos(6, 4);
    QPointF at = chart()->mapToPosition(QPointF(month, qreal(valueOf(series, month))), m_areas.at(series));
    QRectF box = m_tooltip->rect().translated(at.x() - m_tooltip->rect().width() / 2,
                                              at.y() - m_tooltip->rect().height() - 8);
    // Kept inside the chart.
    const QRectF bounds = chart()->rect();
    box.moveLeft(std::clamp(box.left(), bounds.left(), bounds.right() - box.width()));
    box.moveTop(std::clamp(box.top(), bounds.top(), bounds.bottom() - box.height()));
    m_tooltip->setPos(box.topLeft());
    m_tooltip->show();
    m_tooltipTimer.start();
}

void SalesChartView::mousePressEvent(QMouseEvent *event)
{
    // The nearest point in reach; of two at the same place, the one drawn on top.
    int bestSeries = -1;
    int bestMonth = -1;
    qreal best = kTapReach;
    for (int s = int(m_areas.size()) - 1; s >= 0; --s) {
        for (int m = 0; m < m_rows.size(); ++m) {
            const qreal d = QLineF(event->position(), pointPosition(s, m)).length();
            if (d < best) {
                best = d;
                bestSeries = s;
                bestMonth = m;
            }
        }
    }
    if (bestSeries >= 0) {
        showTooltip(bestSeries, bestMonth);
    }
    QChartView::mousePressEvent(event);
}

void SalesChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placeLabels();
}
