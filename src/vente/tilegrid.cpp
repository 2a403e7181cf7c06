/*
 * Lays tiles out by hand rather than through a layout. columnsFor picks the column count from the
 * width, tileRect places tile i row by row at a fractional size rounded to a QRect, and relayout
 * applies that at every resize. In Scroll mode the caller hands over every tile, and the grid
 * reports a height for its width so a scroll area can size it. In Fit mode the factory makes tiles
 * lazily, only as many as the height holds, and keeps them across resizes.
 */
#include "vente/tilegrid.h"

#include "common/viewkit.h"

#include <cmath>

TileGrid::TileGrid(Fill fill, int maxExtent, int spacing, double aspect, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_maxExtent(maxExtent)
    , m_spacing(spacing)
    , m_aspect(aspect)
{
    // Fit takes whatever room the layout gives it. Scroll instead asks for a height that follows
    // its width.
    if (m_fill == Fill::Fit) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

void TileGrid::setTiles(const QList<QWidget *> &tiles)
{
    Q_ASSERT(m_fill == Fill::Scroll);
    dropTiles();
    m_tiles = tiles;
    for (QWidget *tile : std::as_const(m_tiles)) {
        tile->setParent(this);
        tile->show();
    }
    relayout();
    updateGeometry();
}

void TileGrid::setTileFactory(qsizetype count, TileFactory factory)
{
    Q_ASSERT(m_fill == Fill::Fit);
    dropTiles();
    m_factory = std::move(factory);
    m_count = count;
    relayout();
}

int TileGrid::columnsFor(int width) const
{
    // For example, width 500, maxExtent 150 and spacing 10 give 500/160 = 3.125, so 4 columns, and
    // each tile is (500 − 30)/4 = 117.5 wide, within 150. qMax keeps one column when the width is
    // zero or less.
    return qMax(1, int(std::ceil(double(width) / double(m_maxExtent + m_spacing))));
}

double TileGrid::tileWidth(int width) const
{
    const int columns = columnsFor(width);
    return double(width - m_spacing * (columns - 1)) / columns;
}

double TileGrid::tileHeight(int width) const
{
    // `m_aspect` is width over height, so a 117.5-wide tile at aspect 1.25 is 94 high.
    return tileWidth(width) / m_aspect;
}

QRect TileGrid::tileRect(qsizetype index, int width) const
{
    const int columns = columnsFor(width);
    const int row = int(index / columns);
    const int column = int(index % columns);
    const double tw = tileWidth(width);
    const double th = tileHeight(width);
    // Positions and sizes are worked out in floating point and rounded only here, so rounding
    // errors do not build up along a row.
    return QRectF(column * (tw + m_spacing), row * (th + m_spacing), tw, th).toRect();
}

bool TileGrid::hasHeightForWidth() const
{
    return m_fill == Fill::Scroll;
}

int TileGrid::heightForWidth(int width) const
{
    if (m_fill == Fill::Fit) {
        return QWidget::heightForWidth(width);
    }
    if (m_tiles.isEmpty() || width <= 0) {
        return 0;
    }
    const int columns = columnsFor(width);
    // This is a rounded-up division. For example, 10 tiles in 4 columns take 3 rows, giving 3 × 94
    // + 2 × 10 = 302, with no spacing after the last row.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return int(std::ceil(rows * tileHeight(width) + (rows - 1) * m_spacing));
}

QSize TileGrid::sizeHint() const
{
    // At maxExtent width, a positive spacing gives one column, so the Scroll hint is a single
    // column of every tile.
    return m_fill == Fill::Fit ? QWidget::sizeHint() : QSize(m_maxExtent, heightForWidth(m_maxExtent));
}

void TileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TileGrid::dropTiles()
{
    for (QWidget *tile : std::as_const(m_tiles)) {
        ViewKit::retire(tile);
    }
    m_tiles.clear();
}

void TileGrid::relayout()
{
    const int w = width();
    if (m_fill == Fill::Scroll) {
        // A grid that has not been sized yet leaves its tiles where they are; the first resize
        // places them.
        if (w <= 0) {
            return;
        }
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            m_tiles.at(i)->setGeometry(tileRect(i, w));
        }
        return;
    }
    const int h = height();
    // Fit with no room, no tiles or no factory keeps no tiles at all.
    if (w <= 0 || h <= 0 || m_count == 0 || !m_factory) {
        dropTiles();
        return;
    }
    const int columns = columnsFor(w);
    // Adding one spacing to the height means the last row needs no gap after it. The ceiling also
    // counts a partly visible row. For example, height 300, tiles 94 high and spacing 10 give
    // 310/104 ≈ 2.98, so 3 rows.
    const int rows = qMax(1, int(std::ceil((h + m_spacing) / (tileHeight(w) + m_spacing))));
    const qsizetype count = qMin<qsizetype>(m_count, qsizetype(rows) * columns);
    // The tiles already made for this factory stay (a window being shown is
    // resized several times; a catalogue's tiles are costly to make): only
    // those that no longer fit go, and those that now fit are made.
    while (m_tiles.size() > count) {
        ViewKit::retire(m_tiles.takeLast());
    }
    for (qsizetype i = 0; i < count; ++i) {
        // New tiles are only ever appended at the end, so tile i is always factory index i.
        if (i == m_tiles.size()) {
            QWidget *tile = m_factory(i, this);
            m_tiles.append(tile);
            tile->setGeometry(tileRect(i, w));
            tile->show();
        } else {
            m_tiles.at(i)->setGeometry(tileRect(i, w));
        }
    }
}
