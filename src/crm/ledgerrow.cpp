/*
 * Builds a flat push button that draws a round letter badge, a bold title over a grey subtitle and
 * a right-aligned amount, with a thin divider underneath. The labels, badge and divider ignore the
 * mouse, so every click inside the row reaches the button. setTappable changes only the cursor, so
 * the row still emits clicks while it shows the arrow.
 */
#include "crm/ledgerrow.h"

#include "common/appfonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Paints the badge: a filled circle with a two-pixel border and the letter centred in it.
class BadgeMark : public QWidget
{
public:
    BadgeMark(const LedgerRow::Badge &badge, QWidget *parent) : QWidget(parent), m_badge(badge)
    {
        setObjectName(u"badgeWidget"_s);
        setFixedSize(badge.diameter, badge.diameter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1.5-pixel inset keeps the two-pixel pen, which straddles the circle's edge, inside
        // the widget's rectangle.
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(m_badge.border, 2));
        painter.setBrush(m_badge.fill);
        painter.drawEllipse(circle);
        painter.setPen(m_badge.text);
        // The letter's size is half the diameter, so a 40-pixel badge gets size 20.
        painter.setFont(AppFonts::poppinsFont(m_badge.diameter / 2, QFont::Bold));
        painter.drawText(circle, Qt::AlignCenter, QString(m_badge.letter));
    }

private:
    LedgerRow::Badge m_badge;
};

// Lets clicks on the label fall through to the row button.
QLabel *passive(QLabel *label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

LedgerRow::LedgerRow(const Badge &badge, const QString &title, const QString &subtitle, const QString &amount,
                     QWidget *parent)
    : QPushButton(parent)
    , m_title(passive(new QLabel(title, this)))
    , m_subtitle(passive(new QLabel(subtitle, this)))
    , m_amount(passive(new QLabel(amount, this)))
{
    setObjectName(u"ledgerRowButton"_s);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(u"LedgerRow { border: none; background: transparent; text-align: left; }"
                  " LedgerRow:hover { background: #F5F5F5; }"_s);

    m_title->setObjectName(u"rowTitleLabel"_s);
    m_title->setFont(AppFonts::poppinsFont(15, QFont::Bold));
    m_subtitle->setObjectName(u"rowSubtitleLabel"_s);
    m_subtitle->setFont(AppFonts::poppinsFont(12));
    m_subtitle->setStyleSheet(u"color: #9E9E9E;"_s);
    m_amount->setObjectName(u"rowAmountLabel"_s);
    m_amount->setFont(AppFonts::merriweatherFont(15));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(8, 0, 12, 0);
    line->setSpacing(14);
    line->addWidget(new BadgeMark(badge, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    line->addLayout(texts, 1);
    line->addWidget(m_amount, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addLayout(line);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: #E0E0E0; border: none;"_s);
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *under = new QHBoxLayout;
    // The 65-pixel indent starts the divider to the right of the badge's column, not under it.
    under->setContentsMargins(65, 0, 0, 0);
    under->addWidget(divider);
    column->addLayout(under);

    // Together with the fixed vertical policy, the row is at least 64 pixels high and takes its
    // layout's height, while its width stretches.
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rows start with the arrow cursor until a caller marks them tappable.
    setTappable(false);
}

QString LedgerRow::title() const
{
    return m_title->text();
}

QString LedgerRow::subtitle() const
{
    return m_subtitle->text();
}

QString LedgerRow::amount() const
{
    return m_amount->text();
}

void LedgerRow::setTappable(bool tappable)
{
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize LedgerRow::sizeHint() const
{
    // The hint comes from the layout, so the height follows the label fonts and the badge size.
    return layout()->sizeHint();
}
