#pragma once

#include <QCache>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

// Paints a card of "Mes Boutiques" from ShopListModel's roles: on light
// grey, a white box with a blue border holding the logo in a ringed circle,
// the name, the business type and the blue band of the three amounts. Only
// the cards on screen are painted; their logos are decoded once and kept in
// a small cache, so a long list never holds a picture per shop.
class ShopCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 250;
    static constexpr int cardHeight = cardWidth * 29 / 30; // width to height 30 to 29
    static constexpr int logoDiameter = 70;
    static constexpr int cachedLogos = 48; // a few screens' worth

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the logo's circle stands in a card painted in `card`.
    static QRect logoRect(const QRect &card);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPixmap logo(const QModelIndex &index, qreal ratio) const;

    struct Logo {
        QString text; // the picture text it was made from: a row may hold another shop after a reload
        QPixmap pixmap;
    };
    mutable QCache<int, Logo> m_logos{cachedLogos};
    mutable QPixmap m_fallback;
};
