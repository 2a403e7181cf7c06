#include "navigation/dashboard/mesventes.h"

#include "navigation/src/titlebar.h"

#include <QVBoxLayout>

MesVentes::MesVentes(const QString &uidArg, const QString &typebiseArg, const std::optional<QString> &sessionStartArg,
                     QWidget *parent)
    : QWidget(parent)
    , uid(uidArg)
    , typebise(typebiseArg)
    , sessionStart(sessionStartArg)
{
    setObjectName(QStringLiteral("mesVentesWidget"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new TitleBar(QStringLiteral("MES VENTES"), true, this);
    if (typebise == u"4") {
        title->setAccent(QColor(0xFF039708));
    }
    column->addWidget(title);
    column->addStretch();
}
