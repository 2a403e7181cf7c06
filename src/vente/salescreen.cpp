/*
 * The steps shared by the sales screens, from the panel's input to the recording of the sale. Each
 * change to the cart or the VAT rate ends in rebuild(), which works out the VAT and the total from
 * `montant` and `tva` before the subclass's build() draws them. "VENTE" must pass the recorder's
 * stage for the cart, the open-register gate, a received amount and the panel's own check before
 * it marks the payment as launched and opens the payment dialog. The dialogs then call back
 * createVente(), which hands a draft to SaleRecorder under the screen's cart.
 */
#include "vente/salescreen.h"

#include "common/amount.h"
#include "common/clock.h"
#include "models/recordtext.h"
#include "models/registersession.h"
#include "models/saletotals.h"
#include "navigation/dashboard/add_caisse.h"
#include "platform/prefs/preferences.h"
#include "vente/complementdialog.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/prixdialog.h"
#include "vente/salepanel.h"
#include "vente/salerecorder.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

// `upid` is the time in milliseconds at which the screen is made; createVente turns it into the
// sale's id text. `dateVente` is overwritten when the sale is validated.
SaleScreen::SaleScreen(QWidget *parent)
    : QWidget(parent)
    , upid(Clock::nowMs())
    , dateVente(Clock::now())
{
}

SaleScreen::~SaleScreen() = default;

void SaleScreen::getShop()
{
    const Preferences &prefs = Preferences::instance();
    typebise = prefs.getString(u"typebise"_s);
    tva = prefs.getString(u"tva"_s);
    uid = prefs.getString(u"uid"_s);
    // Rebuilding after the read makes the totals use the VAT rate just read.
    rebuild();
}

void SaleScreen::rebuild()
{
    // Totals in whole francs, the VAT rounded up once.
    const SaleTotals totals = SaleTotals::of(montant, tva);
    // These are kept in fields because onVente charges montantTtc and passes montantTva to the
    // payment dialog without working them out again.
    montantTva = totals.tva;
    montantTtc = totals.total;
    build();
}

void SaleScreen::takePanel(SalePanel *panel)
{
    m_panel = panel;
    recuController = panel->recuLineEdit();
    connect(recuController, &QLineEdit::textChanged, this, &SaleScreen::onRecuChanged);
    connect(panel->creditButton(), &QPushButton::clicked, this, &SaleScreen::onCredit);
    connect(panel->venteButton(), &QPushButton::clicked, this, &SaleScreen::onVente);
    // Each cart change recomputes the subtotal before rebuild(), since rebuild() works only from
    // `montant`. Without that step the totals would lag one change behind.
    connect(panel, &SalePanel::qtTapped, this, [this](qint64 key) {
        CartRow::removeOne(items, key);
        recomputeMontant();
        rebuild();
    });
    connect(panel, &SalePanel::amountTapped, this, [this](qint64 key) {
        const qsizetype i = CartRow::indexOf(items, key);
        // A key that is no longer in the cart (index -1) opens no price dialog.
        if (i >= 0) {
            Showdialogs(items.at(i));
        }
    });
    connect(panel, &SalePanel::removeTapped, this, [this](qint64 key) {
        CartRow::removeRow(items, key);
        recomputeMontant();
        rebuild();
    });
}

void SaleScreen::recomputeMontant()
{
    montant = CartRow::subtotal(items);
}

void SaleScreen::refreshDialogs()
{
    // The QPointer fields are null once a dialog has closed, so only the dialogs still open are
    // redrawn.
    if (m_paymentDialog) {
        m_paymentDialog->refresh();
    }
    if (m_complementDialog) {
        m_complementDialog->refresh();
    }
}

void SaleScreen::onRecuChanged(const QString &text)
{
    recu = amountDigits(text);
}

void SaleScreen::onVente()
{
    // A cart being recorded or paid takes no second payment.
    if (!saleOpen()) {
        return;
    }
    // When the register is closed, the open-register dialog is shown instead of the payment. It
    // gets the credit and spending figures worked out by the last rebuild.
    if (!RegisterSession::isOpen()) {
        _showCaisseDialog(creditRestant, depenseMois);
        return;
    }
    // No received amount has been typed yet (the optional is empty), so nothing happens.
    if (!recu) {
        return;
    }
    if (!m_panel->checkRecu()) {
        return;
    }
    // The flag is set before the redraw so the screen shows the payment as launched, and onCredit
    // refuses while it is set. watchPayment clears it again when the dialog ends without a sale.
    paiementLance = true;
    rebuild();
    Showdialogs2(montantTtc, QString::number(montantTva));
}

void SaleScreen::onCredit()
{
    // The empty mode and amount passed below mean a sale wholly on credit.
    if (paiementLance || !saleOpen()) {
        return;
    }
    Showdialogs3(items, u""_s, u""_s);
}

// ---- Dialogs ----

void SaleScreen::Showdialogs(const CartRow &row)
{
    PrixDialog::open(row, this, [this](qint64 key, const QString &prix) {
        PrixDialog::applyTo(items, key, prix);
        recomputeMontant();
        rebuild();
    });
}

void SaleScreen::Showdialogs2(qint64 total, const QString &tvaText)
{
    // watchPayment attaches to the dialog stored here, so this assignment must come before it.
    m_paymentDialog = PaymentDialog::open(this, total, tvaText);
    watchPayment();
}

void SaleScreen::watchPayment()
{
    // A payment left without a sale frees "CREDIT" again, so the customer
    // may still buy on credit without the cart being typed anew.
    PaymentDialog::whenLeftWithoutSale(m_paymentDialog, this, [this] {
        paiementLance = false;
        rebuild();
    });
}

void SaleScreen::alertComplement(qint64 remaining, const QString &mode)
{
    // The dialog is kept so that refreshDialogs can redraw it while it is open.
    m_complementDialog = ComplementDialog::open(this, remaining, mode);
}

void SaleScreen::Showdialogs3(const QList<CartRow> &cart, const QString &mode, const QString &mtc)
{
    CreditDialog::open(*this, cart, mode, mtc, m_creditFormWidth);
}

void SaleScreen::_showCaisseDialog(qint64 credit, qint64 depense)
{
    AddCaisse::open(credit, depense);
}

void SaleScreen::createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                             const QString &tvaText)
{
    // The sale is dated when its payment is validated: the screen may well
    // have been made before the register was opened.
    dateVente = Clock::now();
    // saleDraft reads `montant`, `items` and `recu` at this moment, so the draft is the cart as it
    // stands when the payment is validated.
    SaleWriter::Draft draft = saleDraft(RecordText::idText(upid), dateVente, type, mode, cpar, mtc, tvaText);
    // When the cart is not Open, record() returns false and this callback never runs. On success
    // the cart rows are replaced by the recorder's rows, which carry the sale's vid. A refused
    // sale leaves the rows as they were.
    SaleRecorder::instance().record(std::move(draft), m_cart, this, [this](const SaleRecorder::Result &result) {
        if (result.vente) {
            items = result.items;
        }
        rebuild();
    });
}
