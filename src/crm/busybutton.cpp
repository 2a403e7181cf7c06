/*
 * A push button that shows a centred white text label, or a BusyIndicator in its place while busy.
 * setBusy is the only switch between the two and keeps exactly one of them visible. label() reads
 * the text back from the inner label, not from the button's own text, which stays empty.
 */
#include "crm/busybutton.h"

#include "common/appfonts.h"
#include "vente/busyindicator.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

BusyButton::BusyButton(const QString &text, const QString &name, const QColor &colour, QWidget *parent)
    : QPushButton(parent)
    , m_label(new QLabel(text, this))
    , m_indicator(new BusyIndicator(22, Qt::white, this))
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(46);
    setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 8px; }"_s.arg(colour.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The label's object name comes from the button's by replacing "Button" with "Label", so
    // "reglerButton" gives "reglerLabel".
    m_label->setObjectName(QString(name).replace(u"Button"_s, u"Label"_s));
    m_label->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    m_label->setStyleSheet(u"color: white;"_s);
    // Presses on the label pass through to the button beneath it, so the whole button surface
    // stays clickable.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 0, Qt::AlignCenter);
    row->addWidget(m_indicator, 0, Qt::AlignCenter);
    // Starts idle: the label is shown and the indicator is hidden.
    setBusy(false);
}

void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    m_label->setVisible(!busy);
    m_indicator->setVisible(busy);
}

QString BusyButton::label() const
{
    return m_label->text();
}
