/*
 * Paints each shop card and supplies its logo pixmap. paint first draws the grey card and the
 * white box. It then puts the blue band at the foot of the box, sized to three lines of the band
 * font. The logo, name and type rows stack down from the logo's circle, and the three label and
 * amount rows fill the band. logo renders one pixmap per row at the device's pixel ratio and keeps
 * it in the cache keyed by row, with one shared fallback for rows without a usable picture.
 * logoRect is static so other code can place the circle with the same geometry paint uses.
 */
#include "shop/shopcarddelegate.h"

#include "common/appfonts.h"
#include "common/roundpicture.h"
#include "shop/shoplistmodel.h"

#include <QFontMetrics>
#include <QPainter>

#include <array>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const QColor kBlue(0xFF003FA2);
const QColor kAmber(0xFFFFC107);
const QColor kGrey(0xFFEEEEEE);
constexpr int kMargin = 6;     // the grey around the box
constexpr int kLogoTop = 10;   // from the box's top
constexpr int kSpacing = 4;    // between the logo, the name and the type
constexpr int kBandPadding = 6;
constexpr int kBandSide = 10;
const QString kFallback = u"images/default.svg"_s;

// Draws `text` in the row, cut with an ellipsis when it is wider.
void drawLine(QPainter *painter, const QRect &row, const QFont &font, const QColor &colour, const QString &text,
              Qt::Alignment alignment)
{
    painter->setFont(font);
    painter->setPen(colour);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, row.width());
    painter->drawText(row, int(alignment | Qt::AlignVCenter), shown);
}
} // namespace

QRect ShopCardDelegate::logoRect(const QRect &card)
{
    // The circle is centred across the card and set below the margin: a 250-wide card with
    // diameter 70 gives left + 90 and top + 6 + 10 = top + 16.
    return {card.left() + (card.width() - logoDiameter) / 2, card.top() + kMargin + kLogoTop, logoDiameter,
            logoDiameter};
}

QSize ShopCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {cardWidth, cardHeight};
}

void ShopCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect card = option.rect;
    painter->fillRect(card, kGrey);
    const QRect box = card.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter->fillRect(box, Qt::white);

    const QFont bandFont = AppFonts::poppinsFont(13, QFont::Bold);
    const int line = QFontMetrics(bandFont).height();
    // Three band lines, two gaps and the padding above and below: with a 20-pixel line that is 60
    // + 8 + 12 = 80.
    const int bandHeight = 3 * line + 2 * kSpacing + 2 * kBandPadding;
    // The band's top is chosen so that its last pixel row is box.bottom(), which keeps it flush
    // with the box's lower edge.
    const QRect band(box.left(), box.bottom() + 1 - bandHeight, box.width(), bandHeight);
    painter->fillRect(band, kBlue);
    painter->setPen(kBlue);
    painter->setBrush(Qt::NoBrush);
    // A rectangle outline covers one pixel more to the right and below than its size, so shrinking
    // by one keeps the border inside the box.
    painter->drawRect(box.adjusted(0, 0, -1, -1));

    const QRect logoArea = logoRect(card);
    // The pixmap carries the device pixel ratio, so it is drawn at logoDiameter logical pixels
    // however many device pixels it holds.
    painter->drawPixmap(logoArea.topLeft(), logo(index, painter->device()->devicePixelRatioF()));

    const QFont nomFont = AppFonts::poppinsFont(16, QFont::Bold);
    const QFont typeFont = AppFonts::poppinsFont(12);
    const int textLeft = box.left() + kBandSide;
    const int textWidth = box.width() - 2 * kBandSide;
    const QRect nomRow(textLeft, logoArea.bottom() + 1 + kSpacing, textWidth, QFontMetrics(nomFont).height());
    drawLine(painter, nomRow, nomFont, Qt::black, index.data(ShopListModel::NomRole).toString(), Qt::AlignHCenter);
    const QRect typeRow(textLeft, nomRow.bottom() + 1 + kSpacing, textWidth, QFontMetrics(typeFont).height());
    drawLine(painter, typeRow, typeFont, Qt::black, index.data(ShopListModel::TypeRole).toString(),
             Qt::AlignHCenter);

    static const std::array<std::pair<QString, int>, 3> rows{{{u"Aujoud'hui:"_s, ShopListModel::TodayRole},
                                                              {u"Hier:"_s, ShopListModel::YesterdayRole},
                                                              {u"Semaine:"_s, ShopListModel::WeekRole}}};
    QRect row(band.left() + kBandSide, band.top() + kBandPadding, band.width() - 2 * kBandSide, line);
    for (const auto &[label, role] : rows) {
        painter->setFont(bandFont);
        // The amount row starts after the measured label plus a gap and is right aligned, so a
        // long amount is elided rather than overlapping its label.
        const int labelWidth = QFontMetrics(bandFont).horizontalAdvance(label);
        drawLine(painter, row, bandFont, Qt::white, label, Qt::AlignLeft);
        const QRect amountRow = row.adjusted(labelWidth + kSpacing, 0, 0, 0);
        drawLine(painter, amountRow, bandFont, kAmber, index.data(role).toString(), Qt::AlignRight);
        // Each step is one line plus one gap, so the three rows fill exactly the 3 * line + 2 *
        // kSpacing that bandHeight reserved inside the padding.
        row.translate(0, line + kSpacing);
    }
    painter->restore();
}

QPixmap ShopCardDelegate::logo(const QModelIndex &index, qreal ratio) const
{
    const QString text = index.data(ShopListModel::LogoRole).toString();
    const auto render = [ratio](const QImage &image) {
        // Device pixels for the logical diameter, rounded up: a ratio of 1.25 gives 87.5, so 88.
        const int side = int(std::ceil(logoDiameter * ratio));
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        RoundPicture::paint(painter, QRectF(0, 0, logoDiameter, logoDiameter), 1, kBlue, image, kFallback);
        return pixmap;
    };
    // The fallback is rebuilt only when it is missing or was made for another pixel ratio, for
    // example after the window moves to another screen.
    if (m_fallback.isNull() || m_fallback.devicePixelRatio() != ratio) {
        m_fallback = render(QImage());
    }
    const Logo *kept = m_logos.object(index.row());
    // A kept entry is remade when the row now holds another picture text or its pixmap was
    // rendered at another ratio; an undecodable entry, whose pixmap is null, keeps being reused at
    // any ratio.
    if (!kept || kept->text != text || (!kept->pixmap.isNull() && kept->pixmap.devicePixelRatio() != ratio)) {
        // A picture that does not decode is kept as none, so that it is not
        // decoded again at every paint.
        const std::optional<QImage> image = RoundPicture::decode(text);
        auto *made = new Logo{text, image ? render(*image) : QPixmap()};
        kept = made;
        // The cache owns the entry from here and may evict older rows to stay within cachedLogos.
        m_logos.insert(index.row(), made);
    }
    // A null pixmap means the picture did not decode, so the shared fallback is shown instead.
    return kept->pixmap.isNull() ? m_fallback : kept->pixmap;
}
