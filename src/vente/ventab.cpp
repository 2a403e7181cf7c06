#include "vente/ventab.h"

#include "common/viewkit.h"
#include "models/alltabale.h"
#include "models/allventab.h"
#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VenteTab::VenteTab(std::shared_ptr<AllTabale> table, std::shared_ptr<AllVentab> ventab, QWidget *parent)
    : QWidget(parent)
    , m_table(std::move(table))
    , m_ventab(std::move(ventab))
    , m_titleBar(new TitleBar(m_table ? titleOf(*m_table) : QString(), true, this))
{
    setObjectName(u"venteTabWidget"_s);
    ViewKit::fillBackground(this, Qt::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_titleBar);
    column->addStretch();
}

QString VenteTab::titleOf(const AllTabale &table)
{
    return u"TABLE N°: "_s + QString::number(table.boxKey() + 1);
}
