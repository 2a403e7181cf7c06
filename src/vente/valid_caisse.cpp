/*
 * The review page of one register closing. The constructor finds the matching opening, builds the
 * title band, seven summary rows, a scrolling list and a footer, then rebuild() fills them from
 * the boxes between the opening's and the closing's `datec` for the cashier. Each summary row
 * shows the opening value, the period's sum and their total; each card in the list opens its sale
 * or expense page. "Valider" stores a validation through CaisseRecorder, with `isBusy` blocking
 * repeated presses, and closes the page once it is stored. After that, the footer shows who
 * validated and on which day in place of the button.
 */
#include "vente/valid_caisse.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/dateur.h"
#include "common/viewkit.h"
#include "crm/achat.h"
#include "crm/depense.h"
#include "models/allcaisse.h"
#include "models/alluser.h"
#include "models/allvalidcaisse.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "vente/caisserecorder.h"
#include "vente/transactionrow.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF003FA2);
const QColor kGreen(0xFF039708);

// The `nom` of the first contact of "ussers" with that uid; empty when none.
QString nomOf(const QString &uid)
{
    // forEachValue cannot be stopped early, so `found` makes every value after the first match a
    // no-op.
    QString nom;
    bool found = false;
    try {
        Boxes::getUsers()->forEachValue([&](const BoxValue &value) {
            if (found) {
                return;
            }
            if (const auto user = value.as<AllUser>(); user && user->uid == uid) {
                nom = user->nom;
                found = true;
            }
        });
    } catch (const BoxError &e) {
        // A read error is logged, and the name found before it (empty if none) is returned.
        qWarning().noquote() << "closing review: contacts not read:" << e.message();
    }
    return nom;
}

// The first validation of the closing in box order.
std::shared_ptr<AllValidcaisse> validationOf(const QString &cid)
{
    // The result is null when no validation names `cid`, or when the read fails before one is met.
    std::shared_ptr<AllValidcaisse> first;
    try {
        Boxes::getValidcaisses()->forEachValue([&](const BoxValue &value) {
            if (!first) {
                if (auto v = value.as<AllValidcaisse>(); v && v->cid == cid) {
                    first = std::move(v);
                }
            }
        });
    } catch (const BoxError &e) {
        qWarning().noquote() << "closing review: validations not read:" << e.message();
    }
    return first;
}

std::shared_ptr<AllVente> venteOf(const QString &vid)
{
    std::shared_ptr<AllVente> first;
    try {
        // A failed read leaves the result null; openTransaction then falls back on the record from
        // the list.
        first = Boxes::getVente(vid);
    } catch (const BoxError &e) {
        qWarning().noquote() << "closing review: sales not read:" << e.message();
    }
    return first;
}

QString dayOf(const QString &stored)
{
    const QDateTime at = Dateur::parseRecord(stored);
    // Stored text that does not parse gives an empty day rather than an invalid date.
    return at.isValid() ? Dateur::format(at, Dateur().displayDayFormat) : QString();
}

qint64 sumMontant(const Boxes::Ventes &ventes)
{
    qint64 sum = 0;
    for (const auto &vente : ventes) {
        sum += amountValue(vente->montant);
    }
    return sum;
}

qint64 sumMontant(const Boxes::Maps &maps)
{
    qint64 sum = 0;
    for (const Boxes::Map &map : maps) {
        // Maps are read by their "montant" text, as the sales are by their field.
        sum += amountValue(map.text(u"montant"));
    }
    return sum;
}

QLabel *valueLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(AppFonts::merriweatherFont(14, QFont::Bold));
    l->setStyleSheet(u"color: #212121;"_s);
    return l;
}

} // namespace

std::shared_ptr<AllCaisse> ValidCaisse::openingOf(const AllCaisse &closing)
{
    std::shared_ptr<AllCaisse> found;
    try {
        Boxes::getCaisses()->forEachValue([&](const BoxValue &value) {
            if (!found) {
                // A closing names its opening through `vcid`, which is matched against the
                // opening's `cid`.
                if (auto c = value.as<AllCaisse>(); c && c->cid == closing.vcid) {
                    found = std::move(c);
                }
            }
        });
    } catch (const BoxError &e) {
        qWarning().noquote() << "closing review: register records not read:" << e.message();
    }
    return found;
}

ValidCaisse::ValidCaisse(std::shared_ptr<AllCaisse> closingArg, std::shared_ptr<AllCaisse> openingArg,
                         QWidget *parent)
    : QWidget(parent)
    , closing(std::move(closingArg))
    , opening(std::move(openingArg))
{
    // Empty records stand in for a null closing so that rebuild() can always dereference `closing`
    // and `opening`.
    if (!closing) {
        closing = std::make_shared<AllCaisse>();
    }
    if (!opening) {
        opening = openingOf(*closing);
    }
    if (!opening) {
        // No opening: empty bounds select nothing.
        opening = std::make_shared<AllCaisse>();
        // The cashier is copied because the transaction list in rebuild() filters on the opening's
        // `auteur`.
        opening->auteur = closing->auteur;
    }

    setObjectName(u"validCaisseWidget"_s);
    ViewKit::fillBackground(this, QColor(0xFFF5F5F5));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title band: back arrow, "Caisse de " + the cashier, the closing day.
    auto *band = new QWidget(this);
    band->setObjectName(u"titleBarWidget"_s);
    ViewKit::fillBackground(band, Qt::white);
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(12, 6, 12, 6);
    auto *back = TitleBar::backArrow(u"backButton"_s, band);
    // The back arrow closes this page; without a navigator it does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->close(this);
        }
    });
    bandRow->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_titleLabel = ViewKit::label(QString(), AppFonts::poppinsFont(18, QFont::DemiBold), u"titleLabel"_s, band);
    m_titleLabel->setStyleSheet(u"color: %1;"_s.arg(kBlue.name()));
    titles->addWidget(m_titleLabel);
    m_dayLabel = ViewKit::label(QString(), AppFonts::poppinsFont(13), u"closingDayLabel"_s, band);
    m_dayLabel->setStyleSheet(u"color: #616161;"_s);
    titles->addWidget(m_dayLabel);
    bandRow->addLayout(titles, 1);
    column->addWidget(band);

    // The seven summary rows.
    auto *summary = new QWidget(this);
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(24, 12, 24, 12);
    summaryColumn->setSpacing(6);
    // The order of these rows must match `openingValues` and `sums` in rebuild(), which pair them
    // by index.
    m_rows = {addSummaryRow(summaryColumn, u"Cash"_s, u"cash"_s),
              addSummaryRow(summaryColumn, u"Orange Money"_s, u"om"_s),
              addSummaryRow(summaryColumn, u"Wave"_s, u"wave"_s),
              addSummaryRow(summaryColumn, u"Paypal"_s, u"paypal"_s),
              addSummaryRow(summaryColumn, u"Carte"_s, u"carte"_s),
              addSummaryRow(summaryColumn, u"Crédit"_s, u"credit"_s),
              addSummaryRow(summaryColumn, u"Dépense"_s, u"depense"_s)};
    column->addWidget(summary);

    auto *details = ViewKit::label(u"Détails"_s, AppFonts::poppinsFont(15, QFont::DemiBold), u"detailsLabel"_s, this);
    details->setAlignment(Qt::AlignCenter);
    details->setFixedHeight(36);
    details->setStyleSheet(u"background: %1; color: white;"_s.arg(kBlue.name()));
    column->addWidget(details);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"detailsScrollArea"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->setObjectName(u"detailsListWidget"_s);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(24, 8, 24, 8);
    m_listLayout->setSpacing(6);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    // Footer: "Valider", or who validated it and when.
    auto *footer = new QWidget(this);
    footer->setObjectName(u"footerWidget"_s);
    footer->setFixedHeight(72);
    ViewKit::fillBackground(footer, Qt::white);
    auto *footerRow = new QHBoxLayout(footer);
    m_validerButton = new QPushButton(u"Valider"_s, footer);
    m_validerButton->setObjectName(u"validerButton"_s);
    m_validerButton->setCursor(Qt::PointingHandCursor);
    m_validerButton->setFixedSize(200, 44);
    m_validerButton->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    m_validerButton->setStyleSheet(
        u"#validerButton { background: %1; color: white; border: none; border-radius: 6px; }"_s.arg(kGreen.name()));
    connect(m_validerButton, &QPushButton::clicked, this, &ValidCaisse::onValider);
    footerRow->addWidget(m_validerButton, 0, Qt::AlignCenter);
    // Both the button and this block sit in the footer, and rebuild() shows exactly one of them.
    m_validated = new QWidget(footer);
    auto *validatedColumn = new QVBoxLayout(m_validated);
    validatedColumn->setContentsMargins(0, 0, 0, 0);
    validatedColumn->setSpacing(2);
    m_validatedDayLabel
        = ViewKit::label(QString(), AppFonts::poppinsFont(14, QFont::DemiBold), u"validatedDayLabel"_s, m_validated);
    m_validatedDayLabel->setAlignment(Qt::AlignCenter);
    validatedColumn->addWidget(m_validatedDayLabel);
    auto *parRow = new QHBoxLayout;
    parRow->setSpacing(6);
    parRow->addStretch();
    parRow->addWidget(ViewKit::label(u"Par:"_s, AppFonts::poppinsFont(14), u"parLabel"_s, m_validated));
    m_validatorLabel
        = ViewKit::label(QString(), AppFonts::poppinsFont(14, QFont::DemiBold), u"validatorLabel"_s, m_validated);
    parRow->addWidget(m_validatorLabel);
    parRow->addStretch();
    validatedColumn->addLayout(parRow);
    footerRow->addWidget(m_validated, 0, Qt::AlignCenter);
    column->addWidget(footer);

    rebuild();
}

ValidCaisse::SummaryRow ValidCaisse::addSummaryRow(QVBoxLayout *column, const QString &label, const QString &key)
{
    // Object names are derived from `key`; for example, "cash" gives cashCaptionLabel,
    // cashRowFrame and cashOpeningLabel.
    auto *caption = ViewKit::label(label, AppFonts::poppinsFont(13, QFont::Medium), key + u"CaptionLabel"_s,
                                   column->parentWidget());
    caption->setStyleSheet(u"color: #555555;"_s);
    column->addWidget(caption);
    auto *bar = new QFrame(column->parentWidget());
    bar->setObjectName(key + u"RowFrame"_s);
    // The selector names the frame itself, so the border is not drawn around the labels inside it.
    bar->setStyleSheet(u"#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 6px; }"_s.arg(
        bar->objectName()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 16, 6);
    SummaryRow r;
    r.opening = valueLabel(key + u"OpeningLabel"_s, bar);
    r.sum = valueLabel(key + u"SumLabel"_s, bar);
    r.balance = valueLabel(key + u"BalanceLabel"_s, bar);
    row->addWidget(r.opening);
    row->addStretch();
    row->addWidget(r.sum);
    row->addStretch();
    row->addWidget(r.balance);
    column->addWidget(bar);
    return r;
}

void ValidCaisse::rebuild()
{
    const QString &cashier = closing->auteur;
    m_titleLabel->setText(u"Caisse de "_s + nomOf(cashier));
    m_dayLabel->setText(dayOf(closing->datec));

    const QString &start = opening->datec;
    const QString &end = closing->datec;
    const QStringList modes{u"Cash"_s, u"OrangeMoney"_s, u"Wave"_s, u"Paypal"_s, u"Carte"_s};
    // The five mode sums come first, then the two getByCaissec sums for the Crédit and Dépense
    // rows. `fond` is the opening value of the Cash row.
    const QStringList openingValues{opening->fond,  opening->om,     opening->wave,   opening->paypal,
                                    opening->carte, opening->credit, opening->depense};
    QList<qint64> sums;
    for (const QString &mode : modes) {
        sums.append(sumMontant(Boxes::getByCaisseModeValidation(start, end, mode, cashier)));
    }
    sums.append(sumMontant(Boxes::getByCaissec(start, end, 2, cashier)));
    sums.append(sumMontant(Boxes::getByCaissec(start, end, 3, cashier)));
    for (int i = 0; i < m_rows.size(); ++i) {
        // An opening value that is not a whole number shows as stored and counts as 0.
        m_rows[i].opening->setText(openingValues.at(i));
        m_rows[i].sum->setText(QString::number(sums.at(i)));
        // For example, an opening of "5000" and a period sum of 12000 show a balance of 17000.
        m_rows[i].balance->setText(QString::number(sums.at(i) + amountValue(openingValues.at(i))));
    }

    Boxes::Ventes list = Boxes::getVenteTodaysCaissec(start, end, opening->auteur);
    // The list is shown in the reverse of the order the query returns.
    std::reverse(list.begin(), list.end());
    buildContent(list);

    const std::shared_ptr<AllValidcaisse> validation = validationOf(closing->cid);
    // A stored validation swaps the button for the day and author of the validation.
    m_validerButton->setVisible(!validation);
    m_validated->setVisible(bool(validation));
    if (validation) {
        m_validatedDayLabel->setText(u"Valider le: "_s + dayOf(validation->datevc));
        m_validatorLabel->setText(nomOf(validation->auteur));
    }
}

void ValidCaisse::buildContent(const QList<std::shared_ptr<AllVente>> &list)
{
    // rebuild() runs more than once (after a press and after the store answers), so the old cards
    // are removed before new ones are added.
    ViewKit::clearLayout(m_listLayout);
    if (list.isEmpty()) {
        auto *empty = ViewKit::label(u"Aucune transaction aujourd'hui!"_s, AppFonts::poppinsFont(15),
                                     u"emptyLabel"_s, m_list);
        empty->setAlignment(Qt::AlignCenter);
        // Stretch 1 lets the empty message take the whole list area, where it is centred.
        m_listLayout->addWidget(empty, 1);
        return;
    }
    for (const auto &record : list) {
        m_listLayout->addWidget(buildTransaction(record));
    }
    // The trailing stretch keeps the cards packed at the top.
    m_listLayout->addStretch(1);
}

QWidget *ValidCaisse::buildTransaction(const std::shared_ptr<AllVente> &record)
{
    TransactionRow::Content content;
    content.type = record->type;
    // An expense shows its `motif`, a sale to client "s" shows "Particulier", and any other record
    // has an empty first line.
    if (record->type == u"3") {
        content.firstLine = record->motif;
    } else if (record->client == u"s") {
        content.firstLine = u"Particulier"_s;
    }
    const QDateTime at = Dateur::parseRecord(record->date);
    content.secondLine = TransactionRow::kindOf(record->type)
                         + (at.isValid() ? Dateur::format(at, Dateur().timeFormat) : QString());
    content.amount = xalisFormat(amountDigits(record->montant)) + u"f"_s;
    auto *row = new TransactionRow(content, m_list);
    // The lambda holds the record's shared pointer, so the card can still open it as long as the
    // card exists.
    connect(row, &TransactionRow::clicked, this, [this, record] { openTransaction(record); });
    return row;
}

void ValidCaisse::openTransaction(const std::shared_ptr<AllVente> &record)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    // An expense opens a new Depense page that is not tied to this record.
    if (record->type == u"3") {
        nav->push(new Depense);
        return;
    }
    std::shared_ptr<AllVente> vente = venteOf(record->vid);
    // The stored copy is read again by vid, and the list's record is used when that read gives
    // nothing.
    nav->push(new Achat(vente ? vente : record, 0));
}

void ValidCaisse::onValider()
{
    // While a validation is being recorded, further presses are ignored.
    if (isBusy) {
        return;
    }
    isBusy = true;
    rebuild();
    validCaisse(closing);
}

void ValidCaisse::validCaisse(const std::shared_ptr<AllCaisse> &closingArg)
{
    // The id and the date are those of the press, not of the page.
    auto record = std::make_shared<AllValidcaisse>();
    // The id is the time in milliseconds at the press.
    record->datevc = RecordText::dateTimeText(Clock::now());
    record->vcid = RecordText::idText(Clock::nowMs());
    record->cid = closingArg->cid;
    CaisseRecorder::instance().recordValidation(
        std::move(record), this, [this](const std::shared_ptr<AllValidcaisse> &stored, const ChangeOutcome &) {
            // The recorder's change outcome is not used here; only whether the validation was
            // stored decides what follows.
            if (!stored) {
                // Refused by the store, which told the user: "Valider" may be pressed again.
                isBusy = false;
                rebuild();
                return;
            }
            // Once the validation is stored, the rebuild finds it, so the footer switches before
            // the page is closed.
            rebuild();
            if (Navigator *nav = Navigator::instance()) {
                nav->close(this);
            }
        });
}
