/*
 * Shows what is left to pay after a short payment and lets the cashier settle it with a second
 * payment mode or on credit. The constructor builds a title row with the remaining amount, a
 * PaymentModeGrid and a "Crédit" button. It then connects refresh to SaleRecorder's cartChanged,
 * so the tiles and the button follow the cart's stage whichever screen changed it. A tile tap goes
 * through onModeTapped to SaleState::createVente, and the button goes to the screen's
 * Showdialogs3. Both first check saleOpen, so a cart that is being recorded or is already paid
 * takes neither action.
 */
#include "vente/complementdialog.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "navigation/navigator.h"
#include "vente/paymentmodegrid.h"
#include "vente/salerecorder.h"
#include "vente/salestate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using AppFonts::poppinsFont;

ComplementDialog::ComplementDialog(SaleState *saleState, qint64 remaining, const QString &mode, QWidget *parent)
    : QFrame(parent)
    , m_state(saleState)
    , m_remaining(remaining)
    , m_mode(mode)
{
    setObjectName(u"complementDialog"_s);
    // The fixed width is 440: 400 for the content plus the 20-pixel left and right margins set on
    // the column below.
    setFixedWidth(400 + 2 * 20);
    setStyleSheet(u"#complementDialog { background: white; border-radius: 12px; }"
                  " #remainingBadgeLabel { background: #003FA2; color: white; border-radius: 6px; padding: 2px 10px; }"
                  " #creditButton { background: #FFC107; color: white; border: none; border-radius: 6px;"
                  " padding: 10px; font-weight: bold; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(u"Somme restante : "_s, this);
    title->setObjectName(u"complementTitleLabel"_s);
    title->setFont(poppinsFont(17, QFont::DemiBold));
    titleRow->addWidget(title);
    // The remaining amount goes to XalisFormat as plain digit text and gets the "f" suffix. It is
    // fixed for the dialog's lifetime, since m_remaining is never updated.
    auto *badge = new QLabel(XalisFormat::format(QString::number(remaining)) + u"f"_s, this);
    badge->setObjectName(u"remainingBadgeLabel"_s);
    badge->setFont(AppFonts::merriweatherFont(16, QFont::Bold));
    titleRow->addWidget(badge);
    titleRow->addStretch();
    column->addLayout(titleRow);
    auto *subtitle = new QLabel(u"Compléter par:"_s, this);
    subtitle->setObjectName(u"complementSubtitleLabel"_s);
    subtitle->setFont(poppinsFont(15, QFont::Normal));
    column->addWidget(subtitle);

    auto *content = new QWidget(this);
    // The content box has a fixed height of 280, which must hold the 210-pixel grid, the spacing
    // and the credit button.
    content->setFixedHeight(280);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    // The pictures are 25 for labelled tiles and 30 for bare ones. That is half the sizes the
    // payment dialog uses, so the grid and the credit button fit the 280-pixel box.
    m_modes = new PaymentModeGrid(25, 30, content);
    connect(m_modes, &PaymentModeGrid::modeTapped, this, &ComplementDialog::onModeTapped);
    inner->addWidget(m_modes);
    auto *credit = new QPushButton(u"Crédit"_s, this);
    m_credit = credit;
    credit->setObjectName(u"creditButton"_s);
    credit->setCursor(Qt::PointingHandCursor);
    credit->setFocusPolicy(Qt::NoFocus);
    credit->setFont(poppinsFont(15, QFont::Bold));
    ViewKit::fadeWhenDisabled(credit);
    connect(credit, &QPushButton::clicked, this, [this] {
        // No credit form over a sale of the cart being recorded or paid.
        SaleState *s = m_state.get();
        if (s && s->saleOpen()) {
            // Hands over the cart's items, the first mode and the remainder as decimal text; the
            // credit form opens over this dialog, which stays beneath.
            s->Showdialogs3(s->saleItems(), m_mode, QString::number(m_remaining));
        }
    });
    inner->addWidget(credit);
    inner->addStretch();
    column->addWidget(content);
    // Follows the stage of its cart, whichever screen or dialog changed it.
    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, &ComplementDialog::refresh);
    // Called once here so the first stage shows without waiting for a cartChanged signal.
    refresh();
}

ComplementDialog *ComplementDialog::open(SaleState *state, qint64 remaining, const QString &mode)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    // Built without a parent; the navigator shows it as a dialog, and a tap outside closes it.
    auto *dialog = new ComplementDialog(state, remaining, mode);
    nav->showDialog(dialog, true);
    return dialog;
}

void ComplementDialog::refresh()
{
    const SaleState *s = m_state.get();
    // While a sale of the cart is under way, every tile swaps its picture for the progress
    // indicator.
    m_modes->setBusy(s && s->saleEnCours());
    // A cart being recorded or paid takes no credit sale; a paid one no
    // second mode either.
    m_modes->setEnabled(s && (s->saleOpen() || s->saleEnCours()));
    m_credit->setEnabled(s && s->saleOpen());
}

void ComplementDialog::onModeTapped(const QString &cpar)
{
    SaleState *s = m_state.get();
    if (!s || !s->saleOpen()) {
        return;
    }
    // Records both modes: m_mode as the mode, the tapped code as cpar and the remainder as mtc.
    // For example, a first mode of Cash, 3000 left and a Wave tap give createVente("1", "Cash",
    // "Wave", "3000", VAT text).
    s->createVente(u"1"_s, m_mode, cpar, QString::number(m_remaining), QString::number(s->saleTva()));
}
