/*
 * Paints each contact row straight from the model's roles. Each row gets a rounded grey box, the
 * decoration pixmap at the left, and the name at the top and phone at the bottom of one text
 * rectangle. The badge is drawn in blue at the right edge. sizeHint gives every row the same
 * height whatever the index, and paint leaves the bottom rowGap pixels of that height unpainted as
 * the space between rows.
 */
#include "crm/contactrowdelegate.h"

#include "common/appfonts.h"
#include "crm/contactlistmodel.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int rowGap = 2;
constexpr int rowHeight = 52;
} // namespace

void ContactRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter's state is saved and restored around the row, so the pen, font and hints set
    // here never leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Leaving the bottom rowGap pixels unpainted shows as the gap between rows.
    const QRect box = option.rect.adjusted(0, 0, 0, -rowGap);
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 8, 8);
    painter->fillPath(path, QColor(0xFFEEEEEE));

    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    // The 60×30 picture rectangle is vertically centred in the box and matches the model's pixmap
    // size.
    const QRect pictureRect(box.left() + 8, box.center().y() - 15, 60, 30);
    painter->drawPixmap(pictureRect, picture);

    const int textLeft = pictureRect.right() + 12;
    // The text stops 48 pixels short of the right edge, clearing the 32-wide badge column. For a
    // box from x=0 to 299: textLeft is 67+12=79, and the width is 299−48−79=172.
    const QRect textRect(textLeft, box.top() + 6, box.right() - 48 - textLeft, box.height() - 12);
    painter->setPen(Qt::black);
    painter->setFont(AppFonts::poppinsFont(13, QFont::Bold));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    painter->setFont(AppFonts::poppinsFont(9));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom,
                      index.data(ContactListModel::TelephoneRole).toString());

    painter->setPen(QColor(0xFF003FA2));
    painter->setFont(AppFonts::poppinsFont(16, QFont::Bold));
    painter->drawText(QRect(box.right() - 40, box.top(), 32, box.height()), Qt::AlignCenter,
                      index.data(ContactListModel::BadgeRole).toString());
    painter->restore();
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width follows the view, and the height is always 52+2=54.
    return QSize(option.rect.width(), rowHeight + rowGap);
}
