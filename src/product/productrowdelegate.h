#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Draws one row of the product list or the menu from ProductListModel's
// roles: picture, label, kind, quantity and the price on a coloured box.
class ProductRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Layout {
        Stock, // label beside the picture, kind and quantity in one box
        Carte, // the five elements spread evenly across the row
    };

    explicit ProductRowDelegate(Layout layout, QObject *parent = nullptr);

    void setAccent(const QColor &accent) { m_accent = accent; }
    QColor accent() const { return m_accent; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    Layout m_layout;
    QColor m_accent = QColor(0xFF003FA2);
};
