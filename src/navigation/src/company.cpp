/*
 * Builds a fixed 70-pixel header with no margins, holding one centred rich-text label: the same
 * white 16-pixel family, from AppFonts::poppins(), at weights 700 and 300 in two spans.
 */
#include "navigation/src/company.h"

#include "common/appfonts.h"

#include <QLabel>
#include <QVBoxLayout>

Company::Company(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("companyWidget"));
    setFixedHeight(70);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("brandLabel"));
    name->setTextFormat(Qt::RichText);
    // arg() fills %1 after the markup is built, so the family name lands inside the quotes of
    // font-family.
    name->setText(QStringLiteral("<span style=\"font-family:'%1'; font-size:16px; color:white;\">"
                                 "<span style=\"font-weight:700;\">V</span>"
                                 "<span style=\"font-weight:300;\">uno</span></span>")
                      .arg(AppFonts::poppins()));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
}
