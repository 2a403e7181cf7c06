/*
 * Builds the checkout of one table order and drives its payment through SaleRecorder. The
 * constructor lays out the order's lines and the payment form, ties the widget to the order's
 * recorder cart, and starts a refresh of the suppliers' box. rebuild() recomputes the subtotal and
 * enables "Régler" and "Crédit" only while saleOpen() holds, also refreshing any open payment or
 * complement dialog. Every cartChanged for this cart's key triggers rebuild, so a recording
 * started from another screen disables the buttons here too. createVente, the SaleState entry,
 * stores the sale with the order's settlement as its `after` companion.
 */
#include "vente/addventab.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/thousandsseparatorinputformatter.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "common/amount.h"
#include "models/allventab.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "vente/addeur_client.h"
#include "vente/complementdialog.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/salerecorder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AppFonts::merriweatherFont;
using AppFonts::poppinsFont;

namespace {

const QColor kBlue(0xFF003FA2);

// Renders a whole amount through XalisFormat by first turning it into its decimal text.
QString amount(qint64 value)
{
    return XalisFormat::format(QString::number(value));
}

// A red border marks a missing received amount and a grey one the normal state; either way the
// border turns blue on focus.
QString recuStyle(bool error)
{
    return u"QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 6px 10px; }"
           " QLineEdit:focus { border-color: #003FA2; }"_s.arg(error ? u"#D32F2F"_s : u"#D6D6D6"_s);
}

// The button carries no text of its own; a centred row holds the glyph and the caption as separate
// labels. This lets the icon font and the caption font differ.
QPushButton *iconTextButton(char16_t glyph, const QString &text, const QString &name, const QColor &colour,
                            QWidget *parent)
{
    auto *button = ViewKit::flatButton(QString(), name, parent);
    button->setFixedHeight(46);
    button->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 8px; }"_s.arg(colour.name()));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addStretch(1);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(16);
    icon.setWeight(QFont::Black);
    QLabel *glyphLabel = ViewKit::label(QString(QChar(glyph)), icon, QString(), button);
    QLabel *textLabel = ViewKit::label(text, poppinsFont(15, QFont::DemiBold), name + u"Label"_s, button);
    for (QLabel *l : {glyphLabel, textLabel}) {
        l->setStyleSheet(u"color: white; background: transparent;"_s);
        // Without this, a click landing on either label would not reach the button and its clicked
        // signal would not fire.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(l);
    }
    row->addStretch(1);
    return button;
}

} // namespace

// upid is read once here and later becomes the sale's id. m_cart is built from the moved-in
// `ventab` member, not from the argument. This only works because `ventab` is declared before
// `m_cart` in the class.
AddVentab::AddVentab(const QList<CartRow> &linesArg, qint64 totalArg, std::shared_ptr<AllVentab> ventabArg,
                     QWidget *parent)
    : QWidget(parent)
    , lines(linesArg)
    , total(totalArg)
    , ventab(std::move(ventabArg))
    , upid(Clock::nowMs())
    , date(Clock::now())
    , m_cart(SaleRecorder::Cart::ofOrder(ventab))
{
    setObjectName(u"addVentabWidget"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The lines: name, quantity as stored, unit price, line amount.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"linesScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(u"linesWidget"_s);
    auto *grid = new QGridLayout(m_rows);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    const QStringList headers{u"Designation"_s, u"Qt"_s, u"Prix"_s, u"Total"_s};
    for (int c = 0; c < headers.size(); ++c) {
        QLabel *h = ViewKit::label(headers.at(c), poppinsFont(14, QFont::Bold), u"headerLabel"_s, m_rows);
        h->setStyleSheet(u"color: %1;"_s.arg(kBlue.name()));
        grid->addWidget(h, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    int r = 1;
    // Data rows start at 1 because row 0 holds the headers.
    for (const CartRow &line : std::as_const(lines)) {
        grid->addWidget(ViewKit::label(line.nom, poppinsFont(14), u"lineNomLabel"_s, m_rows), r, 0);
        grid->addWidget(ViewKit::label(line.qt, merriweatherFont(14), u"lineQtLabel"_s, m_rows), r, 1, Qt::AlignRight);
        grid->addWidget(ViewKit::label(XalisFormat::format(line.prix), merriweatherFont(14), u"linePrixLabel"_s, m_rows),
                        r, 2, Qt::AlignRight);
        grid->addWidget(ViewKit::label(amount(line.lineAmount()), merriweatherFont(14), u"lineTotalLabel"_s, m_rows), r,
                        3, Qt::AlignRight);
        ++r;
    }
    // The stretch row below the last line keeps the lines packed at the top of the scroll area.
    grid->setRowStretch(r, 1);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);

    // The form: total, amount received, "Crédit" and "Régler".
    auto *form = new QFrame(this);
    form->setObjectName(u"formFrame"_s);
    form->setFixedHeight(255);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);

    auto *band = new QFrame(form);
    band->setObjectName(u"totalBandFrame"_s);
    band->setStyleSheet(u"#totalBandFrame { background: %1; border-radius: 8px; }"_s.arg(kBlue.name()));
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 10, 16, 10);
    QLabel *totalCaption = ViewKit::label(u"TOTAL: "_s, poppinsFont(17, QFont::Bold), u"totalCaptionLabel"_s, band);
    m_totalLabel = ViewKit::label(QString(), merriweatherFont(20), u"totalLabel"_s, band);
    for (QLabel *l : {totalCaption, m_totalLabel}) {
        l->setStyleSheet(u"color: white;"_s);
    }
    bandRow->addWidget(totalCaption);
    bandRow->addStretch(1);
    bandRow->addWidget(m_totalLabel);
    formColumn->addWidget(band);

    formColumn->addWidget(ViewKit::label(u"Montant reçu"_s, poppinsFont(13, QFont::Medium), u"recuCaptionLabel"_s, form));
    recuController = new QLineEdit(form);
    recuController->setObjectName(u"recuLineEdit"_s);
    recuController->setPlaceholderText(u"Montant reçu"_s);
    recuController->setInputMethodHints(Qt::ImhDigitsOnly);
    recuController->setFont(merriweatherFont(18));
    // Every payment tile reads a whole number: digits only, grouped as typed.
    new ThousandsSeparatorInputFormatter(recuController);
    // Pressing Return in the amount field takes the same path as "Régler", including its
    // empty-field check.
    connect(recuController, &QLineEdit::returnPressed, this, &AddVentab::onRegler);
    formColumn->addWidget(recuController);
    m_recuMessage = ViewKit::label(QString(), poppinsFont(12), u"recuMessageLabel"_s, form);
    m_recuMessage->setStyleSheet(u"color: #D32F2F;"_s);
    m_recuMessage->hide();
    formColumn->addWidget(m_recuMessage);
    formColumn->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *credit = iconTextButton(u'\uF543', u"Crédit"_s, u"creditButton"_s, QColor(0xFFFFB300), form);
    QPushButton *regler = iconTextButton(u'\uF09D', u"Régler"_s, u"reglerButton"_s, kBlue, form);
    connect(credit, &QPushButton::clicked, this, &AddVentab::onCredit);
    connect(regler, &QPushButton::clicked, this, &AddVentab::onRegler);
    m_creditButton = credit;
    m_reglerButton = regler;
    ViewKit::fadeWhenDisabled(credit);
    ViewKit::fadeWhenDisabled(regler);
    buttons->addWidget(credit, 1);
    buttons->addWidget(regler, 1);
    formColumn->addLayout(buttons);
    column->addWidget(form);

    // The connection lives only as long as this widget. The key filter ignores changes to other
    // carts, such as the sales screen's or another table's.
    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, [this](const QString &key) {
        if (key == m_cart.key) {
            rebuild();
        }
    });
    // rebuild runs before the suppliers' request, so the total and the buttons' state are set even
    // if the request never answers.
    rebuild();
    getAllData();
}

AddVentab::~AddVentab() = default;

void AddVentab::rebuild()
{
    // montant is the lines' own subtotal and is what saleMontant and the credit form receive. The
    // total band shows the `total` passed in instead, which can differ from it.
    montant = CartRow::subtotal(lines);
    m_totalLabel->setText(amount(total) + u"f"_s);
    recuController->setStyleSheet(recuStyle(amountError));
    // An order being recorded or paid offers no payment.
    m_reglerButton->setEnabled(saleOpen());
    m_creditButton->setEnabled(saleOpen());
    if (m_paymentDialog) {
        m_paymentDialog->refresh();
    }
    if (m_complementDialog) {
        m_complementDialog->refresh();
    }
}

// ---- Suppliers ----

Box *AddVentab::providersBox()
{
    return BoxStore::instance()->openBox(u"Providers"_s);
}

void AddVentab::putData(const Json &data)
{
    Box *box = providersBox();
    // The box is cleared before the type check, so an answer that is JSON but not an array, such
    // as an object, leaves "Providers" empty.
    box->clear();
    if (!data.is_array()) {
        return;
    }
    for (const Json &element : data) {
        box->add(JsonText::toBox(element));
    }
}

void AddVentab::getAllData()
{
    // A missing preference becomes an empty string, so the shopid parameter is still sent, just
    // with no value.
    QString shopid = Preferences::instance().getString(u"shopid"_s);
    if (shopid.isNull()) {
        shopid = u""_s;
    }
    // Opening the box first means a store failure stops the refresh before any request is made.
    try {
        providersBox();
    } catch (const BoxError &e) {
        qWarning().noquote() << "suppliers: box not opened:" << e.message();
        return;
    }
    // Each value is encoded on its own: a shop id cannot add to the query.
    const QUrl url = ServiceEndpoint::url(u"contacts"_s, {{u"shopid"_s, shopid}, {u"role"_s, u"2"_s}});
    // The refresh runs to its end even when the checkout closes first.
    // No answer, or one that is not JSON, keeps the rows of the last fill.
    QPointer<AddVentab> self(this);
    // The application is the request's context, so the callback still fills the box after this
    // widget is gone. putData is static and needs no instance; only the signal goes through the
    // guarded pointer.
    HttpClient::instance().get(url, QCoreApplication::instance(), [self](const HttpResponse &response) {
        // Without an answer or with an unreadable body there is nothing to store, so the box keeps
        // its rows.
        const std::optional<Json> json = response.answered() ? JsonText::read(response.body) : std::nullopt;
        if (json) {
            try {
                putData(*json);
            } catch (const BoxError &e) {
                qWarning().noquote() << "suppliers not stored:" << e.message();
            }
        }
        if (self) {
            emit self->providersRefreshed();
        }
    });
}

// ---- Payment ----

void AddVentab::onRegler()
{
    // While the order is being recorded or is already paid, the button does nothing even if the
    // field is filled.
    if (!saleOpen()) {
        return;
    }
    // An empty field shows the message and sets amountError, which rebuild turns into the red
    // border. Any text, whatever its value, goes on to the payment dialog.
    const bool empty = recuController->text().isEmpty();
    m_recuMessage->setText(empty ? u"Renseignez montant d'abord !"_s : QString());
    m_recuMessage->setVisible(empty);
    if (empty) {
        amountError = true;
        rebuild();
        return;
    }
    // recu keeps the amountDigits form of the text. saleRecu hands this form to the dialogs.
    recu = amountDigits(recuController->text());
    // Once set, this blocks "Crédit", because a sale wholly on credit cannot follow a started
    // payment.
    paymentStarted = true;
    rebuild();
    // The payment dialog is given the order's total, not the recomputed subtotal.
    Showdialogs2(total);
}

void AddVentab::onCredit()
{
    // Wholly on credit, before any payment: nothing received is passed on.
    if (paymentStarted || !saleOpen()) {
        return;
    }
    Showdialogs3(lines, QString(), QString());
}

void AddVentab::Showdialogs2(qint64 totalArg)
{
    // Kept as a QPointer, so rebuild can refresh the dialog while it exists and skip it once it is
    // deleted.
    m_paymentDialog = PaymentDialog::open(this, totalArg, u"0"_s);
}

void AddVentab::alertComplement(qint64 remaining, const QString &mode)
{
    Navigator *nav = Navigator::instance();
    // Without a navigator no complement is shown and m_complementDialog stays as it was.
    if (!nav) {
        return;
    }
    auto *dialog = new ComplementDialog(this, remaining, mode);
    dialog->setFixedSize(500, 400);
    nav->showDialog(dialog, true);
    m_complementDialog = dialog;
}

void AddVentab::Showdialogs3(const QList<CartRow> &cart, const QString &, const QString &)
{
    Navigator *nav = Navigator::instance();
    // Without a navigator the credit form is not opened.
    if (!nav) {
        return;
    }
    // Wholly on credit: mode and mtc are empty and no VAT is passed. recu is passed as it stands,
    // so it is none when "Régler" was never used. Passing m_cart lets the credit form see and
    // share the order's recording stage.
    AddeurCArgs args;
    args.cpar = u"Crédit"_s;
    args.mode = u""_s;
    args.mtc = u""_s;
    args.recu = recu;
    args.montant = montant;
    args.items = cart;
    args.ttva = 0;
    args.ventab = ventab;
    args.cart = m_cart;
    nav->showDialog(new CreditDialog(args), true);
}

// ---- SaleState ----

void AddVentab::createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                            const QString &)
{
    // Dated when the tile records it; no VAT on a table sale.
    date = Clock::now();
    // The same id is used for the sale and for the settlement companion, so the order's vid
    // matches the stored sale.
    const QString id = RecordText::idText(upid);
    // The VAT argument is always "0" here, whatever the caller passed as tva.
    SaleWriter::Draft draft = saleDraft(id, date, type, mode, cpar, mtc, u"0"_s);
    SaleRecorder::Companions companions;
    // With no order there is no companion, and only the sale itself is recorded.
    if (ventab) {
        companions.after = AddeurC::settleVentab(ventab, id);
    }
    SaleRecorder::instance().record(
        std::move(draft), m_cart, this,
        [this](const SaleRecorder::Result &result) {
            // Only a stored sale replaces the lines with the recorded ones (each now carries its
            // vid) and announces them. rebuild runs in every case, so the buttons follow the
            // cart's new stage.
            if (result.vente) {
                lines = result.items;
                emit linesRecorded(lines);
            }
            rebuild();
        },
        companions);
}
