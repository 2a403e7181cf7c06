/*
 * Paints each product row by hand from ProductListModel's roles, in one of two layouts fixed at
 * construction. The accent colour is used for the quantity text and the price box. sizeHint fixes
 * only the height, leaving the width to the view.
 */
#include "product/productrowdelegate.h"

#include "common/appfonts.h"
#include "product/productlistmodel.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRowHeight = 64;
constexpr int kPicture = 40;

// Fills a rounded rectangle of radius 8 in `colour` and centres the price on it in white bold.
void drawPriceBox(QPainter *painter, const QRect &box, const QString &price, const QColor &colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 8, 8);
    painter->fillPath(path, colour);
    painter->setPen(Qt::white);
    painter->setFont(AppFonts::merriweatherFont(13, QFont::Bold));
    painter->drawText(box, Qt::AlignCenter, price);
}
} // namespace

ProductRowDelegate::ProductRowDelegate(Layout layout, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_layout(layout)
{
}

QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: the list gives every row the width of its view,
    // less the vertical scroll bar once that shows. A row as wide as the
    // rectangle it was once drawn in outgrew the view by the scroll bar.
    return {0, kRowHeight};
}

void ProductRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every pen, font and render hint change below sits between save and restore, so the next row
    // starts from the view's own painter state.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Content sits 12 in from each side and 6 from top and bottom; a 64-tall row gives a 52-tall
    // content rect. The hover fill and the bottom separator use the full rect.
    const QRect row = option.rect.adjusted(12, 6, -12, -6);
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(option.rect, QColor(0xF2, 0xF5, 0xFA));
    }
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    const QString label = index.data(Qt::DisplayRole).toString();
    const QString kind = index.data(ProductListModel::KindRole).toString();
    const QString quantity = index.data(ProductListModel::QuantityRole).toString();
    const QString price = index.data(ProductListModel::PriceRole).toString();
    const int middle = row.center().y();
    const QFont text = AppFonts::poppinsFont(14, QFont::Medium);

    if (m_layout == Layout::Stock) {
        painter->drawPixmap(QRect(row.left(), middle - kPicture / 2, kPicture, kPicture), picture);
        // Laid out from the right. For a row 600 wide starting at 12, the right edge is 611: the
        // price box covers 491 to 610, the stock box 381 to 476, and the label runs from 64 for
        // 305 pixels.
        const QRect priceBox(row.right() - 120, middle - 18, 120, 36);
        const QRect stockBox(priceBox.left() - 110, middle - 18, 96, 36);
        const QRect labelRect(row.left() + kPicture + 12, row.top(), stockBox.left() - row.left() - kPicture - 24,
                              row.height());
        painter->setFont(text);
        painter->setPen(Qt::black);
        // A long name is cut with an ellipsis to the label width rather than running into the
        // stock box.
        painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(text).elidedText(label, Qt::ElideRight, labelRect.width()));
        QPainterPath path;
        path.addRoundedRect(QRectF(stockBox), 8, 8);
        painter->fillPath(path, QColor(0xF0, 0xF0, 0xF0));
        painter->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
        painter->setPen(Qt::darkGray);
        // Kind and quantity share the one grey box: kind 10 in from its left, quantity 10 in from
        // its right.
        painter->drawText(stockBox.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, kind);
        painter->setPen(m_accent);
        painter->drawText(stockBox.adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, quantity);
        drawPriceBox(painter, priceBox, price, m_accent);
    } else {
        // Five cells spread evenly; the label takes 40 per cent of the row.
        const int labelWidth = int(row.width() * 0.4);
        // For a row 800 wide, the label gets 320 and each of the three other cells (800−320−40)/3
        // = 146. Picture, gap and label then take exactly 40 plus 320.
        const int rest = (row.width() - labelWidth - kPicture) / 3;
        int x = row.left();
        painter->drawPixmap(QRect(x, middle - kPicture / 2, kPicture, kPicture), picture);
        x += kPicture + 12;
        const QRect labelRect(x, row.top(), labelWidth - 12, row.height());
        painter->setFont(text);
        painter->setPen(Qt::black);
        painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(text).elidedText(label, Qt::ElideRight, labelRect.width()));
        x = labelRect.right() + 1;
        painter->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
        painter->setPen(Qt::darkGray);
        painter->drawText(QRect(x, row.top(), rest, row.height()), Qt::AlignCenter, kind);
        x += rest;
        painter->setPen(m_accent);
        painter->drawText(QRect(x, row.top(), rest, row.height()), Qt::AlignCenter, quantity);
        x += rest;
        // A 120-wide price box is centred in its cell; for rest 146 it starts 13 in.
        drawPriceBox(painter, QRect(x + (rest - 120) / 2, middle - 18, qMin(120, rest), 36), price, m_accent);
    }
    painter->restore();
}
