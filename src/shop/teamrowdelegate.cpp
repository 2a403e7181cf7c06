/*
 * Paints each member-page row from the model's roles at one fixed height. The drawing order sets
 * the layout: a badge, when there is one, pushes the text's left edge right, and the measured
 * amount fixes the text's right edge.
 */
#include "shop/teamrowdelegate.h"

#include "common/appfonts.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kBand(0xFFF5F5F5);
const QColor kDivider(0xFFE0E0E0);
const QColor kBlue(0xFF003FA2);
const QColor kGrey(0xFF757575);
// Every row is this tall whatever it holds; sizeHint keeps the view's width.
constexpr int kRowHeight = 56;
} // namespace

QSize TeamRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void TeamRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The band leaves the rect's last pixel row to the divider, so a 56-pixel row gets a 55-pixel
    // band.
    const QRect band = option.rect.adjusted(0, 0, 0, -1);
    painter->fillRect(band, kBand);
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), kDivider);

    int left = band.left() + 12;
    const QString badge = index.data(BadgeRole).toString();
    if (!badge.isEmpty()) {
        const QRectF circle(left, band.center().y() - 15, 30, 30);
        painter->setPen(QPen(index.data(BadgeColourRole).value<QColor>(), 1));
        painter->setBrush(QColor::fromRgba(0x14000000));
        painter->drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        painter->setPen(Qt::black);
        painter->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
        painter->drawText(circle, Qt::AlignCenter, badge);
        // Without a badge the text starts 12 pixels in; with one it starts at 12 + 30 + 12 = 54.
        left += 30 + 12;
    }

    const QString amount = index.data(AmountRole).toString();
    painter->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    const int amountWidth = painter->fontMetrics().horizontalAdvance(amount);
    // The amount is measured first in its own font so its box hugs the right edge less 12, and the
    // title can end 12 pixels before it.
    const QRect amountRect(band.right() - 12 - amountWidth, band.top(), amountWidth, band.height());
    painter->setPen(kBlue);
    painter->drawText(amountRect, Qt::AlignVCenter | Qt::AlignRight, amount);

    const QString subtitle = index.data(SubtitleRole).toString();
    const int textRight = amountRect.left() - 12;
    // A lone title is centred on the whole band in normal weight; with a subtitle it turns bold
    // and takes the upper half.
    QFont title = AppFonts::poppinsFont(15, subtitle.isEmpty() ? QFont::Normal : QFont::Bold);
    painter->setFont(title);
    painter->setPen(Qt::black);
    const QFontMetrics titleMetrics(title);
    const QString titleText
        = titleMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, qMax(0, textRight - left));
    if (subtitle.isEmpty()) {
        painter->drawText(QRect(left, band.top(), textRight - left, band.height()), Qt::AlignVCenter, titleText);
    } else {
        painter->drawText(QRect(left, band.top() + 6, textRight - left, band.height() / 2), Qt::AlignVCenter,
                          titleText);
        painter->setFont(AppFonts::poppinsFont(11));
        painter->setPen(kGrey);
        painter->drawText(QRect(left, band.center().y(), textRight - left, band.height() / 2 - 6),
                          Qt::AlignVCenter, subtitle);
    }
    painter->restore();
}
