/*
 * Lists each customer with an open credit account as a tappable LedgerRow. The amount shown is the
 * total from getCreditbyUser less the sum of that customer's payments whose regled is not "1".
 * rebuild builds a fresh content widget, or an error label when the boxes cannot be read, and
 * swaps it into the scroll area, handing the old content to ViewKit::retire. Tapping a row pushes
 * a CreditClient for that entry and rebuilds this list when that page closes, so any payment made
 * there is reflected.
 */
#include "crm/credit.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/credit_client.h"
#include "crm/ledgerrow.h"
#include "models/allreglement.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor orange(0xFFFB8C00);

// The payments not yet settled, summed by customer.
QHash<QString, qint64> openPayments()
{
    QHash<QString, qint64> open;
    for (const auto &payment : Boxes::getReglements()->records<AllReglement>()) {
        // Only the exact text "1" counts as settled; any other value, including "0" or an empty
        // one, adds to the open sum.
        if (payment->regled != u"1"_s) {
            // Open amounts are summed per customer uid, which is how buildContent looks them up.
            open[payment->client] += amountValue(payment->montant);
        }
    }
    return open;
}

QLabel *centred(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = ViewKit::label(text, AppFonts::poppinsFont(18), name, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

Credit::Credit(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"creditWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleBar(u"CRÉDITS"_s, true, this));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"creditScrollArea"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    column->addWidget(m_scroll, 1);
    rebuild();
}

void Credit::rebuild()
{
    QWidget *content = nullptr;
    try {
        content = buildContent(Boxes::getCreditbyUser());
    } catch (const BoxError &e) {
        qWarning().noquote() << "credit accounts not read:" << e.message();
        // The label is created without a parent because setWidget below takes ownership of
        // whatever content is built.
        content = centred(u"Error during fetching data"_s, u"errorLabel"_s, nullptr);
    }
    if (QWidget *old = m_scroll->takeWidget()) {
        // Possibly the row whose tap brought us here.
        ViewKit::retire(old);
    }
    m_scroll->setWidget(content);
}

QWidget *Credit::buildContent(const Boxes::Maps &entries)
{
    // With no entries the empty label is returned at once, and the payments are not read.
    if (entries.isEmpty()) {
        return centred(u"Pas de trasaction"_s, u"emptyLabel"_s, nullptr);
    }
    // Payments are read once per rebuild and shared by all rows, rather than read again for each
    // customer.
    const QHash<QString, qint64> open = openPayments();
    auto *content = new QWidget;
    content->setObjectName(u"creditListWidget"_s);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    for (const Boxes::Map &entry : entries) {
        // A contact who owes nothing holds an empty place.
        if (!entry.value(u"nom").isValid()) {
            continue;
        }
        // A customer with no open payments gets 0 from the hash, so his row shows his whole total.
        rows->addWidget(buildTransaction(entry, open.value(entry.text(u"uid")), content));
    }
    rows->addStretch();
    return content;
}

LedgerRow *Credit::buildTransaction(const Boxes::Map &entry, qint64 unsettled, QWidget *parent)
{
    // Example: a total of 50000 with 20000 in open payments shows as 30000 formatted, followed by
    // "f".
    const qint64 owed = entry.value(u"total").toLongLong() - unsettled;
    const QString amount = xalisFormat(QString::number(owed)) + u"f"_s;
    auto *row = new LedgerRow({u'C', orange}, entry.text(u"nom").toUpper(), u"Crédit"_s, amount, parent);
    row->setObjectName(u"creditRowButton"_s);
    row->setProperty("uid", entry.text(u"uid"));
    row->setTappable(true);
    // The entry is captured by value, so the opened page gets the map exactly as it was when this
    // row was built.
    connect(row, &QPushButton::clicked, this, [this, entry] { open(entry); });
    return row;
}

void Credit::open(const Boxes::Map &entry)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    auto *page = new CreditClient(entry);
    nav->push(page);
    // The page is rebuilt on close whatever value it closes with, so payments recorded there
    // change the amounts shown.
    nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
}
