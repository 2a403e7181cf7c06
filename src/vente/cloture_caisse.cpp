/*
 * Runs the register closing dialog. For each payment mode it shows the opening amount, a field for
 * the counted amount and the difference, along with the transaction total, credit and expense
 * groups, and a balance coloured green at zero and red otherwise. Figures come from Boxes queries
 * over records since the opening's datec for this uid. Typing calls onChanged, which recomputes
 * that mode's expected amount, writes the difference through the mode's diff pointer, and calls
 * rebuild to refresh every label. onCloturer validates the fields, hands a closing record to
 * CaisseRecorder, and marks the dialog busy until the recorder answers.
 */
#include "vente/cloture_caisse.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "models/allcaisse.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "vente/busyindicator.h"
#include "vente/caisserecorder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// ARGB values, fully opaque.
const QColor kGreen(0xFFA5D6A7);
const QColor kRed(0xFFEF9A9A);

// Adds amountValue of each sale's montant.
qint64 sumMontant(const Boxes::Ventes &ventes)
{
    qint64 sum = 0;
    for (const auto &vente : ventes) {
        sum += amountValue(vente->montant);
    }
    return sum;
}

QLabel *smallBox(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(96, 36);
    l->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    l->setStyleSheet(u"background: #EEEEEE; border-radius: 6px; color: #424242;"_s);
    return l;
}

QLabel *groupValue(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
    return l;
}

// Returns the bordered frame and hands back its empty value row through values, for the caller to
// fill with labels.
QFrame *group(const QString &title, const QString &name, QWidget *parent, QHBoxLayout **values)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#%1 { border: 1px solid #BDBDBD; border-radius: 6px; }"_s.arg(name));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 4, 10, 6);
    column->setSpacing(2);
    auto *caption = new QLabel(title, frame);
    caption->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
    caption->setStyleSheet(u"color: #555555;"_s);
    column->addWidget(caption);
    *values = new QHBoxLayout;
    column->addLayout(*values);
    return frame;
}

} // namespace

// upid and date are fixed when the dialog is built, so the closing record carries these rather
// than the time of the tap.
Cloturecaisse::Cloturecaisse(std::shared_ptr<AllCaisse> caisseArg, const QString &uidArg, QWidget *parent)
    : QFrame(parent)
    , caisse(std::move(caisseArg))
    , uid(uidArg)
    , upid(Clock::nowMs())
    , date(Clock::now())
{
    // A null caisse becomes an empty record, so every later caisse-> read has an object.
    if (!caisse) {
        caisse = std::make_shared<AllCaisse>();
    }
    setObjectName(u"clotureCaisseDialog"_s);
    QVBoxLayout *column = CaisseFields::dialogColumn(this, u"Clôture de caisse"_s, u"clotureTitleLabel"_s,
                                                     u"cloturerButton"_s, 6, QMargins(24, 18, 24, 18));

    auto *totalRow = new QHBoxLayout;
    auto *totalCaption = new QLabel(u"Total des transactions"_s, this);
    totalCaption->setFont(AppFonts::poppinsFont(14, QFont::Medium));
    totalRow->addWidget(totalCaption);
    totalRow->addStretch();
    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(u"totalLabel"_s);
    m_totalLabel->setFont(AppFonts::merriweatherFont(15, QFont::Bold));
    totalRow->addWidget(m_totalLabel);
    column->addLayout(totalRow);

    auto *note = new QLabel(u"Votre caisse est correcte si la balance est égal à 0"_s, this);
    note->setObjectName(u"noteLabel"_s);
    note->setFont(AppFonts::poppinsFont(12));
    note->setStyleSheet(u"color: #757575;"_s);
    note->setWordWrap(true);
    column->addWidget(note);

    // The cash mode's opening amount is the opening's float, fond.
    addMode(u"Cash"_s, u"Cash"_s, u"cash"_s, caisse->fond, &diffCash);
    addMode(u"Orange Money"_s, u"OrangeMoney"_s, u"om"_s, caisse->om, &diffOm);
    addMode(u"Wave"_s, u"Wave"_s, u"wave"_s, caisse->wave, &diffWave);
    addMode(u"Paypal"_s, u"Paypal"_s, u"paypal"_s, caisse->paypal, &diffPaypal);
    addMode(u"Carte"_s, u"Carte"_s, u"carte"_s, caisse->carte, &diffCarte);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(2);
    // Each mode takes two grid rows: row 2i holds the caption, opening, field and difference, and
    // row 2i+1 holds the message under the field, e.g. Wave at index 2 uses rows 4 and 5.
    for (int i = 0; i < m_modes.size(); ++i) {
        const Mode &mode = m_modes.at(i);
        auto *caption = new QLabel(mode.label, this);
        caption->setFont(AppFonts::poppinsFont(13, QFont::Medium));
        caption->setStyleSheet(u"color: #555555;"_s);
        fields->addWidget(caption, 2 * i, 0);
        fields->addWidget(mode.opening, 2 * i, 1);
        fields->addWidget(mode.edit, 2 * i, 2);
        fields->addWidget(mode.diffLabel, 2 * i, 3);
        fields->addWidget(mode.message, 2 * i + 1, 2);
    }
    // Only the field column takes spare width.
    fields->setColumnStretch(2, 1);
    column->addLayout(fields);

    auto *groups = new QHBoxLayout;
    QHBoxLayout *creditValues = nullptr;
    groups->addWidget(group(u"Crédit"_s, u"creditFrame"_s, this, &creditValues), 3);
    m_creditOpeningLabel = groupValue(u"creditOpeningLabel"_s, this);
    m_creditSessionLabel = groupValue(u"creditSessionLabel"_s, this);
    m_creditTotalLabel = groupValue(u"creditTotalLabel"_s, this);
    creditValues->addWidget(m_creditOpeningLabel);
    creditValues->addWidget(m_creditSessionLabel);
    creditValues->addWidget(m_creditTotalLabel);
    QHBoxLayout *depenseValues = nullptr;
    groups->addWidget(group(u"Dépense"_s, u"depenseFrame"_s, this, &depenseValues), 2);
    m_depenseOpeningLabel = groupValue(u"depenseOpeningLabel"_s, this);
    m_depenseSessionLabel = groupValue(u"depenseSessionLabel"_s, this);
    depenseValues->addWidget(m_depenseOpeningLabel);
    depenseValues->addWidget(m_depenseSessionLabel);
    column->addLayout(groups);

    m_balanceFrame = new QFrame(this);
    m_balanceFrame->setObjectName(u"balanceFrame"_s);
    auto *balanceRow = new QHBoxLayout(m_balanceFrame);
    balanceRow->setContentsMargins(12, 6, 12, 6);
    auto *balanceCaption = new QLabel(u"Balance caisse"_s, m_balanceFrame);
    balanceCaption->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
    balanceRow->addWidget(balanceCaption);
    balanceRow->addStretch();
    m_balanceLabel = new QLabel(m_balanceFrame);
    m_balanceLabel->setObjectName(u"balanceLabel"_s);
    m_balanceLabel->setFont(AppFonts::merriweatherFont(15, QFont::Bold));
    balanceRow->addWidget(m_balanceLabel);
    column->addWidget(m_balanceFrame);

    column->addSpacing(6);
    const ViewKit::BusyLabelButton cloturer
        = CaisseFields::buttonRow(column, u"Clôturer"_s, u"cloturerButton"_s, u"cloturerLabel"_s, this);
    m_cloturer = cloturer.button;
    m_cloturerLabel = cloturer.label;
    m_busyIndicator = cloturer.busy;
    // The click goes to onCloturer, which ignores it while busy or while a field is empty.
    connect(m_cloturer, &QPushButton::clicked, this, &Cloturecaisse::onCloturer);

    // Fills every label once before any typing.
    rebuild();
}

void Cloturecaisse::addMode(const QString &label, const QString &name, const QString &key,
                            const QString &openingText, QString *diff)
{
    Mode mode;
    mode.label = label;
    mode.name = name;
    mode.openingText = openingText;
    mode.diff = diff;
    // Fields are added in the order cash, om, wave, paypal, carte, so amounts() puts the cash in
    // first.
    const CaisseFields::Field field = m_fields.add(key + u"LineEdit"_s, key + u"MessageLabel"_s, this);
    mode.edit = field.edit;
    mode.edit->setAccessibleName(label);
    mode.edit->setAlignment(Qt::AlignCenter);
    mode.message = field.message;
    mode.opening = smallBox(key + u"OpeningLabel"_s, this);
    mode.opening->setText(openingText);
    mode.diffLabel = smallBox(key + u"DiffLabel"_s, this);
    // Read before the append, so it equals this mode's position in m_modes.
    const int index = int(m_modes.size());
    connect(mode.edit, &QLineEdit::textChanged, this, [this, index](const QString &text) { onChanged(index, text); });
    m_modes.append(mode);
}

void Cloturecaisse::rebuild()
{
    const QString &start = caisse->datec;
    qint64 total = 0;
    // The total sums every record since the opening's datec, whatever its mode.
    for (const Boxes::Map &map : Boxes::getByCaisseAll(start, uid)) {
        total += amountValue(map.text(u"montant"));
    }
    credit = sumMontant(Boxes::getByCaisseType(start, 2, uid));
    depense = sumMontant(Boxes::getByCaisseType(start, 3, uid));

    qint64 balance = 0;
    for (Mode &mode : m_modes) {
        // An opening amount that is not a whole number counts as 0.
        mode.expected = sumMontant(Boxes::getByCaisseMode(start, mode.name, uid)) + amountValue(mode.openingText);
        // Shows the stored difference text as it stands.
        mode.diffLabel->setText(*mode.diff);
        // A difference of "-500" adds -500, while an untouched mode ("000") adds its expected
        // amount instead.
        balance += *mode.diff == u"000" ? mode.expected : amountValue(*mode.diff);
    }

    m_totalLabel->setText(xalisFormat(QString::number(total)) + u"F CFA"_s);
    m_creditOpeningLabel->setText(caisse->credit);
    m_creditSessionLabel->setText(QString::number(credit));
    // Opening credit plus this session's credit, e.g. "1000" and 2500 give 3500.
    m_creditTotalLabel->setText(QString::number(amountValue(caisse->credit) + credit));
    m_depenseOpeningLabel->setText(caisse->depense);
    m_depenseSessionLabel->setText(QString::number(depense));

    m_balanceLabel->setText(QString::number(balance));
    const QColor colour = balance == 0 ? kGreen : kRed;
    // The colour is also kept as a property, readable without parsing the style sheet.
    m_balanceFrame->setProperty("colour", colour);
    m_balanceFrame->setStyleSheet(u"#balanceFrame { background: %1; border-radius: 6px; }"_s.arg(colour.name()));

    // Exactly one of the label and the busy ring shows, following isBusy.
    m_cloturerLabel->setVisible(!isBusy);
    m_busyIndicator->setVisible(isBusy);
}

void Cloturecaisse::onChanged(int index, const QString &text)
{
    Mode &mode = m_modes[index];
    // Recomputed from the boxes on every keystroke, so the difference uses current sales.
    mode.expected = sumMontant(Boxes::getByCaisseMode(caisse->datec, mode.name, uid)) + amountValue(mode.openingText);
    // Never "000": that text means the field was never changed.
    *mode.diff = QString::number(amountValue(text) - mode.expected);
    rebuild();
}

void Cloturecaisse::onCloturer()
{
    // Ignores taps while a closing is being recorded, so one dialog records at most one at a time.
    if (isBusy) {
        return;
    }
    // An empty field shows its message, and nothing is recorded.
    if (!m_fields.validate()) {
        return;
    }
    // Kept in a member because createCaisse reads the amounts from there.
    amounts = m_fields.amounts();
    // Passing the opening's cid as vcid ties this closing to its opening.
    createCaisse(credit, depense, caisse->cid);
    isBusy = true;
    rebuild();
}

void Cloturecaisse::createCaisse(qint64 creditArg, qint64 depenseArg, const QString &vcid)
{
    auto record = CaisseFields::record(CaisseFields::Kind::Closing, upid, date, amounts, creditArg, depenseArg, vcid);
    // Closed with "Fermer" meanwhile, the dialog is gone: the closing is
    // still stored and sent or queued, and nothing else is closed.
    CaisseRecorder::instance().recordCaisse(
        std::move(record), this, [this](const std::shared_ptr<AllCaisse> &stored, const ChangeOutcome &) {
            // When the store refused the record, busy is cleared so the user can tap again.
            if (!stored) {
                isBusy = false;
                rebuild();
                return;
            }
            rebuild();
            if (Navigator *nav = Navigator::instance()) {
                // On success the dialog closes with kClosed.
                nav->closeDialog(this, kClosed);
            }
        });
}
