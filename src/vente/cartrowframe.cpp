/*
 * Builds one cart row from a CartRow and a Look, and reports taps as signals carrying the product
 * key held in m_key, so handlers need not keep the row itself. From left to right it lays out a
 * quantity button, a fixed picture, an elided name over a placeholder description, and the line
 * amount. When the look is removable, the red x is kept out of the layout, and the frame filters
 * its own resize and show events to pin it at the top-right corner.
 */
#include "vente/cartrowframe.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CartRowFrame::CartRowFrame(const CartRow &row, const Look &look, QWidget *parent)
    : QFrame(parent)
    , m_key(row.key)
{
    using AppFonts::merriweatherFont;
    using AppFonts::poppinsFont;
    using ViewKit::flatButton;
    using ViewKit::label;

    setObjectName(u"cartRowFrame"_s);
    // Exposes the key as a dynamic property, so the row can be found by property as well as
    // through key().
    setProperty("productKey", row.key);
    setFixedHeight(58);
    setStyleSheet(u"#cartRowFrame { background: #F6F7F9; border-radius: 8px; }"_s);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(4, 6, look.rightMargin, 6);
    line->setSpacing(6);

    QPushButton *qt = flatButton(row.qt, u"qtButton"_s, this);
    qt->setFixedWidth(look.qtWidth);
    qt->setFont(poppinsFont(13, QFont::Bold));
    qt->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(qt, &QPushButton::clicked, this, [this] { emit qtTapped(m_key); });
    line->addWidget(qt);

    auto *picture = new QLabel(this);
    // Every row shows the same default picture at 40 by 40.
    picture->setPixmap(ViewKit::coverPixmap(u":/images/default.png"_s, QSize(40, 40), 6));
    picture->setFixedSize(40, 40);
    line->addWidget(picture);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *name = label(QString(), poppinsFont(13, QFont::Bold), u"cartNameLabel"_s, this);
    // Names wider than 110 px end in an ellipsis; the tooltip keeps the full name.
    name->setText(name->fontMetrics().elidedText(row.nom, Qt::ElideRight, 110));
    name->setToolTip(row.nom);
    texts->addWidget(name);
    QLabel *description = label(u"description"_s, poppinsFont(11), QString(), this);
    description->setStyleSheet(u"color: #9E9E9E;"_s);
    texts->addWidget(description);
    line->addLayout(texts, 1);

    // The line's amount, as a number, goes through XalisFormat for display.
    QPushButton *amount
        = flatButton(XalisFormat::format(QString::number(row.lineAmount())), u"lineAmountButton"_s, this);
    amount->setFont(merriweatherFont(12));
    amount->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(amount, &QPushButton::clicked, this, [this] { emit amountTapped(m_key); });
    line->addWidget(amount);

    if (look.removable) {
        QPushButton *remove = flatButton(u"x"_s, u"removeButton"_s, this);
        remove->setFixedSize(16, 16);
        remove->setFont(poppinsFont(10, QFont::Bold));
        remove->setStyleSheet(u"QPushButton { background: #E53935; color: white; border: none; border-radius: 8px;"
                              " padding: 0 0 2px 0; }"_s);
        connect(remove, &QPushButton::clicked, this, [this] { emit removeTapped(m_key); });
        // At the row's top-right corner, over the row's content.
        m_remove = remove;
        // Since the x is in no layout, this filter is what places it.
        installEventFilter(this);
    }
}

bool CartRowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && m_remove && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // One pixel in from the top and right edges, e.g. x = 300 - 16 - 1 = 283 on a 300 px row.
        m_remove->move(width() - m_remove->width() - 1, 1);
        // Raised above the widgets created before it, so the laid-out content does not cover it.
        m_remove->raise();
    }
    // The event still goes on to the frame's normal handling.
    return QFrame::eventFilter(watched, event);
}
