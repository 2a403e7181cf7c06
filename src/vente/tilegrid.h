#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// Tiles at most `maxExtent` wide, `spacing` apart both ways, as many to a
// row as that allows, each `aspect` times as wide as high, in list order.
//
class TileGrid : public QWidget
{
public:
    enum class Fill {
        // Every tile, the grid growing in height with them, for a scroll
        // area around it (the restaurant's tables and menu): setTiles().
        Scroll,
        // A grid that does not scroll: only the tiles that fit its height
        // are made, again at each resize, the others staying out of sight
        // (the shop's product grid, which may hold the whole catalogue):
        // setTileFactory().
        Fit,
    };
    using TileFactory = std::function<QWidget *(qsizetype index, QWidget *parent)>;

    TileGrid(Fill fill, int maxExtent, int spacing, double aspect, QWidget *parent);

    // Scroll: takes the tiles over (they become children) and drops the former ones.
    void setTiles(const QList<QWidget *> &tiles);
    // Fit: drops the tiles; from now on tile `i` of `count` is made by `factory`.
    void setTileFactory(qsizetype count, TileFactory factory);

    const QList<QWidget *> &tiles() const { return m_tiles; }

    // As many columns as it takes to keep each tile within the maximum.
    int columnsFor(int width) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double tileWidth(int width) const;
    double tileHeight(int width) const;
    QRect tileRect(qsizetype index, int width) const;
    void dropTiles();
    void relayout();

    Fill m_fill;
    int m_maxExtent;
    int m_spacing;
    double m_aspect;
    TileFactory m_factory; // Fit
    qsizetype m_count = 0; // Fit
    QList<QWidget *> m_tiles;
};
