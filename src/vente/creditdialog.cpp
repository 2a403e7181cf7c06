/*
 * Shows the credit-sale form AddeurC in a white, rounded frame. open copies what the form needs
 * from the screen's SaleState into AddeurCArgs and shows a new dialog through the Navigator. The
 * constructor places the form either in a centred box of fixed width or straight in the column.
 */
#include "vente/creditdialog.h"

#include "navigation/navigator.h"
#include "vente/salestate.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void CreditDialog::open(const SaleState &state, const QList<CartRow> &cart, const QString &mode, const QString &mtc,
                        int formBoxWidth)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        // Without a navigator nothing is shown and the arguments are never built.
        return;
    }
    AddeurCArgs args;
    args.cpar = u"Crédit"_s;
    args.mode = mode;
    args.mtc = mtc;
    args.recu = state.saleRecu();
    args.montant = state.saleMontant();
    args.items = cart;
    // The state's integer VAT is turned into the double that AddeurCArgs takes.
    args.ttva = double(state.saleTva());
    args.cart = state.saleCart();
    nav->showDialog(new CreditDialog(args, formBoxWidth), true);
}

CreditDialog::CreditDialog(const AddeurCArgs &args, int formBoxWidth, QWidget *parent)
    : QFrame(parent)
    , m_form(new AddeurC(args))
{
    setObjectName(QStringLiteral("creditDialog"));
    setStyleSheet(QStringLiteral("#creditDialog { background: white; border-radius: 12px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    // A positive width reparents the form into a fixed-width box centred in the column; zero or
    // less lets it fill the column.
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
