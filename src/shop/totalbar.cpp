/*
 * Shows a labelled total in a fixed-height coloured box, held centred by stretches in an 80-pixel
 * bar. The box's width follows the top-level window and is recomputed at construction, on each
 * resize and on each show.
 */
#include "shop/totalbar.h"

#include "common/appfonts.h"
#include "common/viewkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TotalBar::TotalBar(QWidget *parent)
    : QWidget(parent)
    , m_box(new QWidget(this))
{
    setObjectName(u"totalBarWidget"_s);
    setFixedHeight(80);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    m_box->setObjectName(u"totalBoxWidget"_s);
    m_box->setFixedHeight(65);
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(u"#totalBoxWidget { background: #FFC107; border-radius: 10px; }"_s);
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(16, 6, 16, 6);
    column->setSpacing(0);
    QLabel *caption = ViewKit::label(u"TOTAL"_s, AppFonts::poppinsFont(14, QFont::Bold), u"totalCaptionLabel"_s, m_box);
    m_total = ViewKit::label(QString(), AppFonts::merriweatherFont(17), u"totalLabel"_s, m_box);
    m_total->setStyleSheet(u"color: #003FA2;"_s);
    column->addWidget(caption, 0, Qt::AlignCenter);
    column->addWidget(m_total, 0, Qt::AlignCenter);
    row->addStretch(1);
    row->addWidget(m_box);
    row->addStretch(1);
    fitBox();
}

void TotalBar::setTotal(const QString &text)
{
    m_total->setText(text);
}

QString TotalBar::total() const
{
    return m_total->text();
}

void TotalBar::fitBox()
{
    // Half the window's width less 20, never below 120: a 400-pixel window gives 180, and a
    // 260-pixel one gives 110, raised to 120.
    m_box->setFixedWidth(std::max(120, window()->width() / 2 - 20));
}

void TotalBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitBox();
}

void TotalBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Refitted on show too, because the window the bar ends up in can differ from the one window()
    // gave at construction, for instance when the bar was built without a parent.
    fitBox();
}
