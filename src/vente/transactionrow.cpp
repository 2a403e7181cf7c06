/*
 * One tappable card of a transaction list. The constructor picks the badge letter and colour from
 * `type`, stacks the two text lines beside the badge and puts the amount at the right in a serif
 * font. The mouse handlers turn a left press and a left release inside the card into clicked().
 */
#include "vente/transactionrow.h"

#include "common/appfonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The colours are ARGB literals with full opacity.
const QColor kGreen(0xFF43A047);
const QColor kOrange(0xFFFB8C00);
const QColor kRed(0xFFE53935);
} // namespace

TransactionRow::TransactionRow(const Content &content, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"transactionRow"_s);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"#transactionRow { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"_s);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(12);

    // The red "D" is the default, so any type other than "1" or "2", including an empty one, gets
    // it.
    QString letter = u"D"_s;
    QColor colour = kRed;
    if (content.type == u"1") {
        letter = u"V"_s;
        colour = kGreen;
    } else if (content.type == u"2") {
        letter = u"C"_s;
        colour = kOrange;
    }
    auto *badge = new QLabel(letter, this);
    badge->setObjectName(u"badgeLabel"_s);
    // The colour is also set as a property because the stylesheet text below is not easy to read
    // back.
    badge->setProperty("colour", colour);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(AppFonts::poppinsFont(14, QFont::Bold));
    // A radius of 18 is half of the 36-pixel size, which makes the badge round.
    badge->setStyleSheet(u"background: %1; color: white; border-radius: 18px;"_s.arg(colour.name()));
    row->addWidget(badge);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *first = new QLabel(content.firstLine, this);
    first->setObjectName(u"firstLineLabel"_s);
    first->setFont(AppFonts::poppinsFont(14, QFont::Bold));
    lines->addWidget(first);
    auto *second = new QLabel(content.secondLine, this);
    second->setObjectName(u"secondLineLabel"_s);
    second->setFont(AppFonts::poppinsFont(11));
    second->setStyleSheet(u"color: #757575;"_s);
    lines->addWidget(second);
    row->addLayout(lines, 1);

    auto *amount = new QLabel(content.amount, this);
    amount->setObjectName(u"amountLabel"_s);
    amount->setFont(AppFonts::merriweatherFont(14, QFont::Bold));
    // A default-constructed (invalid) colour falls back to dark grey.
    const QColor amountColour = content.amountColour.isValid() ? content.amountColour : QColor(0xFF424242);
    amount->setStyleSheet(u"color: %1;"_s.arg(amountColour.name()));
    row->addWidget(amount);
}

QString TransactionRow::kindOf(const QString &type)
{
    if (type == u"1") {
        return u"Cash "_s;
    }
    // Type "1" gives "Cash " with a trailing space and no colon. Every other type gets a colon:
    // for example, "2" gives "Crédit: " and "3" gives "Dép.: ".
    return (type == u"2" ? u"Crédit"_s : u"Dép."_s) + u": "_s;
}

void TransactionRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a tap; any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TransactionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs the armed press, a left release and a release point inside the card, so dragging
    // out cancels it. The flag is cleared before clicked() is emitted, so a handler that opens
    // another page leaves no stale press behind.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (tap) {
        emit clicked();
    }
}
