/*
 * A sidebar entry is a button that paints all of itself: a translucent white band when hovered or
 * pressed, a rounded white bar at the left while selected, and the icon glyph. m_selected and
 * m_hovered hold the state, and each change calls update() so the next paint shows it. A click
 * runs the tap callback given at construction.
 */
#include "navigation/src/navbar.h"

#include "common/appfonts.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int entryWidth = 80;
constexpr int entryHeight = 60;
// The widget is entryHeight + 2 * gap = 66 pixels high, but painting fills only the 60-pixel band
// starting at y = gap.
constexpr int gap = 3; // above and below the entry
} // namespace

NavBarItem::NavBarItem(char32_t icon, std::function<void()> onTap, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
    , m_selected(selected)
{
    setFixedSize(entryWidth, entryHeight + 2 * gap);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setText(QString::fromUcs4(&m_icon, 1));
    // The callback may be empty, and calling an empty std::function throws std::bad_function_call.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
}

void NavBarItem::setSelected(bool selected)
{
    // Repaints only on a real change.
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void NavBarItem::setName(const QString &name)
{
    setToolTip(name);
    setAccessibleName(name);
}

QSize NavBarItem::sizeHint() const
{
    return {entryWidth, entryHeight + 2 * gap};
}

void NavBarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect entry(0, gap, entryWidth, entryHeight);
    // Pressed takes precedence over hover: a held entry shows the stronger splash even under the
    // pointer.
    if (isDown()) {
        painter.fillRect(entry, QColor(255, 255, 255, 60)); // the tap's splash
    } else if (m_hovered) {
        painter.fillRect(entry, QColor(255, 255, 255, 31)); // white at 12 %
    }

    // Selection bar: 5 wide, 35 high, right corners rounded.
    if (m_selected) {
        // Centred on the band: entry.center().y() is (3 + 62) / 2 = 32 in integers, so the bar
        // runs from y = 14.5 to 49.5.
        const QRectF bar(0, entry.center().y() - 17.5, 5, 35);
        QPainterPath path;
        path.moveTo(bar.topLeft());
        path.lineTo(bar.right() - 10, bar.top());
        path.arcTo(QRectF(bar.right() - 20, bar.top(), 20, 20), 90, -90);
        path.lineTo(bar.right(), bar.bottom() - 10);
        path.arcTo(QRectF(bar.right() - 20, bar.bottom() - 20, 20, 20), 0, -90);
        path.lineTo(bar.bottomLeft());
        path.closeSubpath();
        // The arcs have radius 10, twice the bar's width, so the path reaches left of x = 0;
        // clipping to the bar keeps only the part inside it.
        painter.setClipRect(bar);
        painter.fillPath(path, Qt::white);
        // Otherwise the glyph drawn next would be confined to the 5-pixel bar.
        painter.setClipping(false);
    }

    QFont font(AppFonts::icons());
    font.setPixelSize(19);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    QColor ink(Qt::white);
    if (!m_selected) {
        ink.setAlphaF(0.54);
    }
    painter.setPen(ink);
    // The glyph starts 30 pixels in, left-aligned in the remaining 50 and centred in the 60-pixel
    // band.
    painter.drawText(QRect(30, entry.top(), entryWidth - 30, entry.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void NavBarItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavBarItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
