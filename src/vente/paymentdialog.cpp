/*
 * Shows a sale's total, the amount received and what is owed or given back, above four
 * payment-mode tiles. The received amount is read from the SaleState once, at construction, and
 * the remaining amount is worked out from it then. Later changes to the state's received amount do
 * not reach this dialog. refresh runs on SaleRecorder's cartChanged to grey the tiles or make them
 * busy according to the cart's stage. A tap either records the sale or opens the complement for
 * the shortfall. whenLeftWithoutSale lets a screen act when the dialog closes and the cart is
 * still open.
 */
#include "vente/paymentdialog.h"

#include "common/amount.h"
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

namespace {

QString amount(qint64 value)
{
    return XalisFormat::format(QString::number(value));
}

} // namespace

PaymentDialog::PaymentDialog(SaleState *saleState, qint64 total, const QString &tvaText, QWidget *parent)
    : QFrame(parent)
    , m_state(saleState)
    , m_total(total)
    , m_tvaText(tvaText)
    , m_received(saleState->saleRecu() ? amountValue(*saleState->saleRecu()) : 0)
    , m_remaining(m_received < total ? total - m_received : 0)
{
    setObjectName(u"paymentDialog"_s);
    // 440 by 432: 400 by 400 of content plus the 20-pixel side margins and the 16-pixel top and
    // bottom margins set on the column.
    setFixedSize(400 + 2 * 20, 400 + 2 * 16);
    setStyleSheet(u"#paymentDialog { background: white; border-radius: 12px; }"
                  " #summaryFrame { background: #F2F4F7; border-radius: 8px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto *back = new QPushButton(this);
    back->setObjectName(u"retourButton"_s);
    back->setFlat(true);
    back->setFocusPolicy(Qt::NoFocus);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(110, 30);
    back->setStyleSheet(u"QPushButton { border: none; }"_s);
    auto *backRow = new QHBoxLayout(back);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->setSpacing(8);
    QFont arrowFont(AppFonts::icons());
    arrowFont.setPixelSize(15);
    arrowFont.setWeight(QFont::Black);
    backRow->addWidget(ViewKit::label(QString(QChar(0xF060)), arrowFont, QString(), back)); // arrow-left
    backRow->addWidget(ViewKit::label(u"Retour"_s, AppFonts::poppinsFont(15), QString(), back));
    backRow->addStretch();
    // Replaces the style sheet set above and adds the blue colour of the arrow label and the
    // "Retour" label.
    back->setStyleSheet(u"QPushButton { border: none; } QLabel { color: #003FA2; }"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(this);
        }
    });
    column->addWidget(back, 0, Qt::AlignLeft);

    auto *summary = new QFrame(this);
    summary->setObjectName(u"summaryFrame"_s);
    auto *lines = new QGridLayout(summary);
    lines->setContentsMargins(16, 12, 16, 12);
    lines->setVerticalSpacing(8);
    // Only a strict shortfall reads "Doit:". A received amount equal to the total reads "A Rendre"
    // with 0f.
    const bool short_ = m_received < m_total;
    QString owedText;
    // For a total of 10000: 12000 received gives "A Rendre" and 2000 without the "f"; 7000
    // received gives "Doit:" and 3000f.
    if (m_received > m_total) {
        owedText = amount(m_received - m_total); // the change, without suffix
    } else {
        owedText = amount(m_total - m_received) + u"f"_s;
    }
    const struct {
        QString caption;
        QString value;
        QString name;
        bool bold;
    } rows[] = {
        {u"Montant total:"_s, amount(m_total) + u"f"_s, u"totalAmountLabel"_s, false},
        {u"Montant reçu:"_s, amount(m_received) + u"f"_s, u"recuAmountLabel"_s, false},
        {short_ ? u"Doit:"_s : u"A Rendre"_s, owedText, u"resteAmountLabel"_s, true},
    };
    int r = 0;
    for (const auto &row : rows) {
        // Only the third row's caption gets an object name, resteCaptionLabel, because its wording
        // changes with short_.
        QLabel *caption = ViewKit::label(row.caption, AppFonts::poppinsFont(15),
                                         row.name == u"resteAmountLabel" ? u"resteCaptionLabel"_s : QString(), summary);
        QLabel *value = ViewKit::label(
            row.value, AppFonts::merriweatherFont(15, row.bold ? QFont::Bold : QFont::Normal), row.name, summary);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lines->addWidget(caption, r, 0);
        lines->addWidget(value, r, 1);
        ++r;
    }
    column->addWidget(summary);

    // Pictures of 50 for labelled tiles and 60 for bare ones, twice the complement dialog's sizes.
    m_modes = new PaymentModeGrid(50, 60, this);
    connect(m_modes, &PaymentModeGrid::modeTapped, this, &PaymentDialog::onModeTapped);
    column->addWidget(m_modes);
    column->addStretch();
    // Follows the stage of its cart, whichever screen or dialog changed it.
    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, &PaymentDialog::refresh);
    refresh();
}

PaymentDialog *PaymentDialog::open(SaleState *state, qint64 total, const QString &tvaText)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    auto *dialog = new PaymentDialog(state, total, tvaText);
    nav->showDialog(dialog, true);
    return dialog;
}

void PaymentDialog::whenLeftWithoutSale(PaymentDialog *dialog, SaleState *state, std::function<void()> left)
{
    Navigator *nav = Navigator::instance();
    if (!dialog || !nav) {
        return;
    }
    // The sale's stage is checked when the dialog closes, not when this is set up. Any control
    // that recorded the sale in the meantime suppresses `left`.
    nav->whenClosed(dialog, state->saleWidget(), [state, left](const QVariant &) {
        if (!state->saleOpen()) {
            return; // a sale of the cart is being recorded or was: what the payment held stays held
        }
        left();
    });
}

void PaymentDialog::refresh()
{
    const SaleState *s = m_state.get();
    m_modes->setBusy(s && s->saleEnCours());
    // A paid cart's modes are greyed: they take no tap.
    m_modes->setEnabled(s && (s->saleOpen() || s->saleEnCours()));
}

void PaymentDialog::onModeTapped(const QString &mode)
{
    // Nothing while a sale of the cart is being recorded or once it is
    // paid, whichever dialog started it.
    SaleState *s = m_state.get();
    if (!s || !s->saleOpen()) {
        return;
    }
    // Uses the amounts fixed at construction. For a total of 10000 and 7000 received, any tap
    // opens the complement for 3000 with the tapped mode as the first mode.
    if (m_received < m_total) {
        s->alertComplement(m_remaining, mode);
        return;
    }
    // The recorder marks the cart as being recorded at once; the screen
    // redraws this dialog's tiles busy.
    s->createVente(u"1"_s, mode, u""_s, u""_s, m_tvaText);
}
