/*
 * Lists the current month's expenses under a title naming the month, and records new ones through
 * a dialog. The "Nouvelle dépense" button opens the dialog once at a time. onCreer checks the
 * motif and amount, keeps them in members, marks the page busy and closes the dialog. createDep
 * then waits for ChangeSender to report whether the device is online, stores the expense in the
 * sales box as a type "3" record, and sends a "createVente" change. recordingEnded clears the busy
 * state and the saved texts, and each rebuild reads the month's expenses again.
 */
#include "crm/depense.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "crm/busybutton.h"
#include "crm/labelledfield.h"
#include "crm/ledgerrow.h"
#include "crm/paymentamount.h"
#include "models/allvente.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor red(0xFFE53935);
const QColor amber(0xFFFFC107);
const QChar paymentsIcon(0xF53A); // money-bill-wave

// The name of the clock's month in French capitals ("JANVIER").
QString monthName()
{
    const QLocale french(QLocale::French, QLocale::France);
    return french.monthName(Clock::now().date().month(), QLocale::LongFormat).toUpper();
}

// The label has no parent until it is set into the scroll area.
QLabel *centred(const QString &text, const QString &name)
{
    auto *label = ViewKit::label(text, AppFonts::poppinsFont(18), name, nullptr);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

Depense::Depense(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"depenseWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The title is left empty here and set by rebuild.
    m_titleBar = new TitleBar(QString(), true, this);
    column->addWidget(m_titleBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"depenseScrollArea"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    column->addWidget(m_scroll, 1);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(80);
    auto *barRow = new QHBoxLayout(bar);
    auto *nouvelle = ViewKit::flatButton(QString(), u"nouvelleDepenseButton"_s, bar);
    nouvelle->setFixedHeight(50);
    nouvelle->setMinimumWidth(260);
    nouvelle->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 10px; }"_s.arg(amber.name()));
    auto *inner = new QHBoxLayout(nouvelle);
    inner->setContentsMargins(16, 0, 16, 0);
    auto *label = ViewKit::label(u"Nouvelle dépense "_s, AppFonts::poppinsFont(15, QFont::Bold),
                                 u"nouvelleDepenseLabel"_s, nouvelle);
    // The label and the icon let mouse events through, so a click on them still reaches the button
    // beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont iconFont(AppFonts::icons());
    iconFont.setPixelSize(18);
    iconFont.setWeight(QFont::Black);
    auto *icon = ViewKit::label(QString(paymentsIcon), iconFont, u"nouvelleDepenseIconLabel"_s, nouvelle);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addStretch();
    inner->addWidget(label);
    inner->addWidget(icon);
    inner->addStretch();
    barRow->addWidget(nouvelle, 0, Qt::AlignCenter);
    column->addWidget(bar);
    connect(nouvelle, &QPushButton::clicked, this, &Depense::Showdialogs);

    rebuild();
}

void Depense::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (auto *nouvelle = findChild<QPushButton *>(u"nouvelleDepenseButton"_s)) {
        // The width is half the page less 40, with 260 as the least. A 1000-pixel page gives 460,
        // while a 500-pixel page gives 210 and so 260.
        nouvelle->setFixedWidth(qMax(260, width() / 2 - 40));
    }
}

void Depense::rebuild()
{
    const QString month = monthName();
    m_titleBar->setTitle(u"DÉPENSES "_s + month);

    QWidget *content = nullptr;
    try {
        // A BoxError from the read replaces the list with an error label rather than leaving the
        // old list in place.
        content = buildContent(Boxes::getDepenseMois(), month);
    } catch (const BoxError &e) {
        qWarning().noquote() << "expenses not read:" << e.message();
        content = centred(u"Error during fetching data"_s, u"errorLabel"_s);
    }
    // The previous content is taken out before the new one is set, so the scroll area holds one
    // list at a time.
    if (QWidget *old = m_scroll->takeWidget()) {
        ViewKit::retire(old);
    }
    m_scroll->setWidget(content);

    // The button exists only while the dialog is open, and this keeps its busy look in step with
    // isBusy.
    if (m_creerButton) {
        m_creerButton->setBusy(isBusy);
    }
}

QWidget *Depense::buildContent(const Boxes::Maps &entries, const QString &month)
{
    if (entries.isEmpty()) {
        // The line breaks put the month on a line of its own beneath the message.
        return centred(u"Aucune dépense!\n pour\n "_s + month, u"emptyLabel"_s);
    }
    auto *content = new QWidget;
    content->setObjectName(u"depenseListWidget"_s);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    for (const Boxes::Map &entry : entries) {
        // A sale, or an expense of another month, holds an empty place.
        if (entry.text(u"date").isEmpty()) {
            continue;
        }
        rows->addWidget(buildTransaction(entry, content));
    }
    rows->addStretch();
    return content;
}

LedgerRow *Depense::buildTransaction(const Boxes::Map &entry, QWidget *parent)
{
    const QDateTime date = Dateur::parseRecord(entry.text(u"date"));
    // A date that does not parse shows an empty time.
    const QString time = date.isValid() ? Dateur::format(date, dateur.timeFormat) : QString();
    LedgerRow::Badge badge{u'D', red};
    badge.diameter = 50;
    auto *row = new LedgerRow(badge, entry.text(u"motif"), time,
                              xalisFormat(amountDigits(entry.text(u"montant"))) + u"f"_s, parent);
    row->setObjectName(u"depenseRowButton"_s);
    row->setContentsMargins(20, 0, 20, 0);
    return row;
}

void Depense::Showdialogs()
{
    Navigator *nav = Navigator::instance();
    // m_dialog is set for as long as a dialog is open, so a second press does nothing.
    if (!nav || m_dialog) {
        return;
    }
    auto *dialog = new QFrame;
    dialog->setObjectName(u"depenseDialog"_s);
    dialog->setFixedWidth(460);
    dialog->setStyleSheet(u"#depenseDialog { background: white; border-radius: 12px; }"_s);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *form = new QWidget(dialog);
    form->setMinimumHeight(250);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        ViewKit::label(u"Dépense"_s, AppFonts::poppinsFont(20, QFont::Bold), u"dialogTitleLabel"_s, form));
    m_motifField = new LabelledField(u"Motif"_s, u"motifLineEdit"_s, QString(), form);
    column->addWidget(m_motifField);
    m_montantField = new LabelledField(u"Montant"_s, u"montantLineEdit"_s, u"F CFA"_s, form);
    // This is only a hint to input methods. The typed text is checked in onCreer.
    m_montantField->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_montantField);
    m_creerButton = new BusyButton(u"Créer"_s, u"creerButton"_s, QColor(0xFF003FA2), form);
    m_creerButton->setBusy(isBusy);
    column->addWidget(m_creerButton);
    column->addStretch();
    outer->addWidget(form);
    connect(m_creerButton, &QPushButton::clicked, this, &Depense::onCreer);
    // Pressing Enter in the amount field submits the form just as the button does.
    connect(m_montantField->edit(), &QLineEdit::returnPressed, this, &Depense::onCreer);

    m_dialog = nav->showDialog(dialog, true);
    // The pointers are cleared when the dialog closes, so onCreer and rebuild find no dialog
    // afterwards.
    nav->whenClosed(m_dialog, this, [this](const QVariant &) {
        m_dialog = nullptr;
        m_motifField = nullptr;
        m_montantField = nullptr;
        m_creerButton = nullptr;
    });
}

void Depense::onCreer()
{
    // A press while a recording runs, or with no dialog open, is ignored.
    if (isBusy || !m_motifField || !m_montantField) {
        return;
    }
    const QString typedMotif = m_motifField->text();
    const std::optional<QString> amount = PaymentAmount::digits(m_montantField->text());
    // Both messages are set before the check, so both errors show together, and a field that
    // passes has its message cleared.
    m_motifField->setMessage(typedMotif.isEmpty() ? u"Veillez saisir Le motif"_s : QString());
    m_montantField->setMessage(amount ? QString() : PaymentAmount::message());
    if (typedMotif.isEmpty() || !amount) {
        return;
    }
    motif = typedMotif;
    montant = *amount;
    isBusy = true;
    // The rebuild shows the button as busy before the dialog closes.
    rebuild();
    createDep();
    if (Navigator *nav = Navigator::instance()) {
        nav->closeDialog(m_dialog);
    }
}

void Depense::createDep()
{
    // An expense's id and date are taken at the press, each id above the
    // last one given here: two expenses of one page never share an id, and
    // one recorded after midnight counts in its own day.
    lastVid = qMax(Clock::nowMs(), lastVid + 1);
    const QString vid = RecordText::idText(lastVid);
    const QString date = RecordText::dateTimeText(Clock::now());
    // The texts are copied into locals here because recordingEnded clears the members.
    const QString reason = motif;
    const QString amount = montant;
    // The QPointer becomes null if the page is destroyed, and both callbacks check it before
    // touching the page.
    QPointer<Depense> page(this);

    // The recording belongs to no widget: it runs to its end even when the
    // page is closed meanwhile.
    ChangeSender::whenOnlineKnown(nullptr, [=](bool online) {
        const Session session = Session::read();
        auto record = std::make_shared<AllVente>();
        record->vid = vid;
        record->date = date;
        record->montant = amount;
        record->client = u"s"_s;
        // The expense is stored as a record of the sales box with type "3" and client "s".
        record->type = u"3"_s;
        record->recu = u""_s;
        record->auteur = session.uid;
        record->mode = u"cash"_s;
        record->tva = u""_s;
        record->cpar = u""_s;
        record->mtc = u""_s;
        record->motif = reason;

        // The change names the key the expense is about to get; it is
        // noted before the expense is stored.
        const qint64 key = Boxes::nextKey(&Boxes::getVentes);
        RecordMap map = RecordMap::ofFields(
            *record, {u"vid"_s, u"date"_s, u"montant"_s, u"type"_s, u"client"_s, u"recu"_s, u"motif"_s});
        // The service takes an expense's mode and sums as empty texts.
        map.add(u"mode"_s, u""_s).add(u"tva"_s, u""_s).add(u"cpar"_s, u""_s).add(u"mtc"_s, u""_s);
        map.add(u"auteur"_s, record->auteur);
        map.add(u"items"_s, u""_s);

        ChangeRequest request(vid, u"createVente"_s);
        request.session = session;
        request.online = online;
        request.printAnswer = true;
        request.fields = {{u"token"_s, session.token},
                          {u"shopid"_s, session.shopid},
                          {u"vid"_s, vid},
                          {u"montant"_s, amount},
                          {u"typev"_s, u"3"_s},
                          {u"client"_s, u"s"_s},
                          {u"recu"_s, u""_s},
                          {u"motif"_s, u""_s},
                          {u"mtc"_s, u""_s},
                          {u"mode"_s, u""_s},
                          {u"tva"_s, u""_s},
                          {u"cpar"_s, u""_s},
                          {u"vente"_s, u""_s},
                          // This operation takes the device facts as a JSON string.
                          {u"device"_s, JsonText::writeString(Json(JsonText::key(session.device)))}};
        // The change creates a "vente" under that key from the selected fields.
        request.changes = {{u"vente"_s, u"create"_s, map, QString::number(key)}};
        // A refused write is reported to the cashier by the store itself.
        request.store = [record] { return ChangeSender::store(&Boxes::getVentes, record) != nullptr; };
        // The outcome is not examined. recordingEnded runs whatever it is, which ends the busy
        // state.
        ChangeSender::send(std::move(request), page, [page](const ChangeOutcome &) {
            if (page) {
                page->recordingEnded();
            }
        });
        // Listed at once, sent or not.
        if (page) {
            page->rebuild();
        }
    });
}

// After clearing the state, the rebuild re-reads the month's expenses and releases the button if
// the dialog is open.
void Depense::recordingEnded()
{
    isBusy = false;
    motif.clear();
    montant.clear();
    rebuild();
}
