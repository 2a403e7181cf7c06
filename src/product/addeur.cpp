#include "product/addeur.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "models/allproduct.h"

#include <QLabel>
#include <QVBoxLayout>

Addeur::Addeur(std::shared_ptr<AllProduct> product, QWidget *parent)
    : QWidget(parent)
    , m_product(std::move(product))
{
    setObjectName(QStringLiteral("addeurWidget"));
    setFixedSize(500, 200);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    auto *title = ViewKit::label(QStringLiteral("Ajouter du stock"), AppFonts::poppinsFont(18, QFont::DemiBold),
                                 QStringLiteral("titleLabel"), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
}
