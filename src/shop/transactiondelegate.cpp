/*
 * Paints a TransactionListModel row in the look chosen at construction. Both looks put a ringed
 * letter on the left, the amount on the right and the elided title between them. Month rows are
 * taller, sit on a rounded card and write the kind in grey followed by the date in bold. Today
 * rows highlight on hover and show one elided subtitle.
 */
#include "shop/transactiondelegate.h"

#include "common/appfonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using AppFonts::merriweatherFont;
using AppFonts::poppinsFont;
using Role = TransactionListModel::Role;

TransactionDelegate::TransactionDelegate(TransactionListModel::Look look, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_look(look)
    , m_amountColour(0xFF003FA2)
{
}

QSize TransactionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), m_look == TransactionListModel::Look::Month ? 66 : 58};
}

void TransactionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool month = m_look == TransactionListModel::Look::Month;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The drawing area is inset 8 pixels at the sides and 4 at the top and bottom; Month rows move
    // their content a further 12 in from the card's edges.
    QRectF row = QRectF(option.rect).adjusted(8, 4, -8, -4);
    if (month) {
        QPainterPath card;
        card.addRoundedRect(row, 8, 8);
        painter->fillPath(card, QColor(0xFFF1F3F6));
        row.adjust(12, 0, -12, 0);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(option.rect, QColor(0xFFF5F7FA));
    }

    // The ringed letter.
    const qreal diameter = month ? 30 : 36;
    const QRectF ring(row.left(), row.center().y() - diameter / 2, diameter, diameter);
    const QColor colour = index.data(Role::RingColourRole).value<QColor>();
    painter->setPen(QPen(colour, month ? 1 : 2));
    painter->setBrush(Qt::white);
    // The circle is shrunk by one pixel so that the pen, up to 2 wide, stays within the ring's
    // box.
    painter->drawEllipse(ring.adjusted(1, 1, -1, -1));
    painter->setFont(poppinsFont(month ? 13 : 15, QFont::Bold));
    painter->setPen(colour);
    painter->drawText(ring, Qt::AlignCenter, index.data(Role::LetterRole).toString());

    // The amount at the right.
    const QFont amountFont = merriweatherFont(15);
    const QString amount = index.data(Role::AmountRole).toString();
    const qreal amountWidth = QFontMetricsF(amountFont).horizontalAdvance(amount) + 4;
    painter->setFont(amountFont);
    painter->setPen(m_amountColour);
    painter->drawText(QRectF(row.right() - amountWidth, row.top(), amountWidth, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter, amount);

    // Title above the subtitle.
    const qreal left = ring.right() + 12;
    // The title spans from 12 past the ring to 8 before the amount, and is never negative. For
    // example, a 360-wide Today row has its ring from 8 to 44, so the text starts at 56; with an
    // 80-pixel amount box (76 measured plus 4), the text is 352 - 80 - 8 - 56 = 208 wide.
    const QRectF text(left, row.top(), std::max<qreal>(0, row.right() - amountWidth - 8 - left), row.height());
    // The title sits on the upper half, aligned to its bottom, and the lower line hangs from the
    // centre, so the two lines meet at the middle.
    const QRectF top(text.left(), text.top() + 4, text.width(), text.height() / 2 - 4);
    const QRectF bottom(text.left(), text.center().y(), text.width(), text.height() / 2 - 4);
    const QFont titleFont = poppinsFont(13, QFont::Bold);
    painter->setFont(titleFont);
    painter->setPen(Qt::black);
    painter->drawText(top, Qt::AlignLeft | Qt::AlignBottom,
                      QFontMetricsF(titleFont).elidedText(index.data(Role::TitleRole).toString(), Qt::ElideRight,
                                                          top.width()));
    if (month) {
        const QString kind = index.data(Role::KindRole).toString();
        const QFont kindFont = poppinsFont(12);
        painter->setFont(kindFont);
        painter->setPen(Qt::gray);
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop, kind);
        const qreal kindWidth = QFontMetricsF(kindFont).horizontalAdvance(kind);
        painter->setFont(poppinsFont(12, QFont::Bold));
        painter->setPen(Qt::black);
        // The date starts where the kind's measured width ends, so the kind and the date read as
        // one line in two weights.
        painter->drawText(bottom.adjusted(kindWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Role::WhenRole).toString());
    } else {
        const QFont subFont = poppinsFont(11);
        painter->setFont(subFont);
        painter->setPen(Qt::darkGray);
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetricsF(subFont).elidedText(index.data(Role::SubtitleRole).toString(), Qt::ElideRight,
                                                            bottom.width()));
    }
    painter->restore();
}
