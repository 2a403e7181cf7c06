#include "registration/register.h"

#include "common/appfonts.h"
#include "platform/prefs/preferences.h"

#include <QLabel>
#include <QVBoxLayout>

Register::Register(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("registerWidget"));
    auto *column = new QVBoxLayout(this);
    m_boutiqueLabel = new QLabel;
    m_boutiqueLabel->setObjectName(QStringLiteral("boutiqueLabel"));
    m_boutiqueLabel->setAlignment(Qt::AlignCenter);
    m_boutiqueLabel->setFont(AppFonts::poppinsFont(24, QFont::DemiBold));
    column->addWidget(m_boutiqueLabel, 0, Qt::AlignCenter);
    getShop();
}

void Register::getShop()
{
    // An absent name shows as an empty text.
    boutique = Preferences::instance().getString(QStringLiteral("boutique"));
    rebuild();
}

void Register::rebuild()
{
    m_boutiqueLabel->setText(boutique);
}
