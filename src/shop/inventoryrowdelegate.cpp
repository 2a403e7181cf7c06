/*
 * Paints each overview row by hand: a hover tint, a rule along the bottom edge, the elided label,
 * and three rounded badges laid out from the right edge inward, all read through
 * InventoryListModel's roles. Every row is 56 pixels high, and drawBadge centres a fixed 56 by 28
 * pill in its column, so the badge size never depends on its text.
 */
#include "shop/inventoryrowdelegate.h"

#include "common/appfonts.h"
#include "shop/inventorylistmodel.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRowHeight = 56;
constexpr int kBadgeWidth = 56;
constexpr int kBadgeHeight = 28;

// The corner radius is half the badge height, so both ends are semicircles; the text is elided to
// the badge width minus 6, leaving about 3 pixels on each side.
void drawBadge(QPainter *painter, const QRect &column, const QColor &fill, const QColor &ink, const QString &text,
               bool bold)
{
    // For a column spanning x 500 to 569, center().x() is 534, so the badge spans x 506 to 561.
    const QRect badge(column.center().x() - kBadgeWidth / 2, column.center().y() - kBadgeHeight / 2, kBadgeWidth,
                      kBadgeHeight);
    QPainterPath path;
    path.addRoundedRect(QRectF(badge), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    painter->fillPath(path, fill);
    const QFont font = AppFonts::poppinsFont(12, bold ? QFont::Bold : QFont::Medium);
    painter->setFont(font);
    painter->setPen(ink);
    painter->drawText(badge, Qt::AlignCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, badge.width() - 6));
}
} // namespace

InventoryRowDelegate::InventoryRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize InventoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width follows the view; only the height is fixed.
    return {option.rect.width(), kRowHeight};
}

QColor InventoryRowDelegate::ecrColour(bool counted, bool isShort)
{
    // A product never counted is grey whatever isShort says.
    if (!counted) {
        return QColor(0xBD, 0xBD, 0xBD);
    }
    return isShort ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x2E, 0x7D, 0x32);
}

void InventoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Paired with restore() at the end, so the font, pen and render hint set here do not carry
    // over to the next item the view paints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(option.rect, QColor(0xF2, 0xF5, 0xFA));
    }
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    // For a row rect from x 0 to 399: row is 16 to 383, ecr 314 to 383, qtr 244 to 313, qtt 174 to
    // 243, and the label starts at 16 and is 150 wide, leaving 8 pixels before the first badge.
    const QRect row = option.rect.adjusted(16, 0, -16, 0);
    const QRect ecr(row.right() - columnWidth + 1, row.top(), columnWidth, row.height());
    const QRect qtr(ecr.left() - columnWidth, row.top(), columnWidth, row.height());
    const QRect qtt(qtr.left() - columnWidth, row.top(), columnWidth, row.height());
    const QRect label(row.left(), row.top(), qtt.left() - row.left() - 8, row.height());

    const QFont text = AppFonts::poppinsFont(14, QFont::Medium);
    painter->setFont(text);
    painter->setPen(Qt::black);
    painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(text).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    label.width()));

    // An uncounted row's qtr and ecr texts are empty, so those two badges still show their colour
    // but no figure.
    const bool counted = index.data(InventoryListModel::CountedRole).toBool();
    drawBadge(painter, qtt, QColor(0xEE, 0xEE, 0xEE), Qt::black, index.data(InventoryListModel::QttRole).toString(),
              false);
    drawBadge(painter, qtr, m_accent, Qt::white, index.data(InventoryListModel::QtrRole).toString(), true);
    drawBadge(painter, ecr, ecrColour(counted, index.data(InventoryListModel::ShortRole).toBool()), Qt::white,
              index.data(InventoryListModel::EcrRole).toString(), true);
    painter->restore();
}
