#include "vente/creditdialog.h"

#include <QVBoxLayout>

CreditDialog::CreditDialog(const AddeurCArgs &args, int formBoxWidth, QWidget *parent)
    : QFrame(parent)
    , m_form(new AddeurC(args))
{
    setObjectName(QStringLiteral("creditDialog"));
    setStyleSheet(QStringLiteral("#creditDialog { background: white; border-radius: 12px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    if (formBoxWidth > 0) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("creditFormBox"));
        box->setFixedWidth(formBoxWidth);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        m_form->setParent(box);
        inner->addWidget(m_form);
        column->addWidget(box, 0, Qt::AlignHCenter);
    } else {
        m_form->setParent(this);
        column->addWidget(m_form);
    }
}
