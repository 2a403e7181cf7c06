/*
 * Shows one supplier's stock receipts as a table under the contact header. The constructor builds
 * the frame (header, title, header row, scroll list and empty label) and then calls rebuild.
 * rebuild refreshes the contact and title, then buildContent clears the list and reads every stock
 * record again. Each receipt of this supplier becomes a row through buildTransaction, cells and
 * tableRow. The header's Modifier button opens the contact editor, whose callback runs rebuild
 * again, so the list is rebuilt from the box after each edit.
 */
#include "crm/provider.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/storeddate.h"
#include "common/viewkit.h"
#include "crm/edituser.h"
#include "crm/historyheader.h"
#include "models/allproduct.h"
#include "models/allstock.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Object names of the five receipt cells, in the column order cells() returns; every receipt row
// reuses them, so a name is unique only within its row.
const QStringList cellNames = {u"dateCellLabel"_s, u"produitCellLabel"_s, u"achatCellLabel"_s, u"quantCellLabel"_s,
                               u"montantCellLabel"_s};

// A row of five framed cells sharing the width equally.
QWidget *tableRow(const QStringList &texts, const QStringList &names, bool bold, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // names.value(i) gives an empty object name when names is shorter than texts.
        QLabel *cell = ViewKit::label(texts.at(i), AppFonts::poppinsFont(13, bold ? QFont::Bold : QFont::Normal),
                                      names.value(i), row);
        cell->setAlignment(Qt::AlignCenter);
        cell->setStyleSheet(u"border: 1px solid #9E9E9E; padding: 5px;"_s);
        // A minimum width of 1 lets a cell narrow below its text. The equal stretch of 1 on each
        // cell, not the length of its text, then sets the widths, so the header row lines up with
        // the receipt rows.
        cell->setMinimumWidth(1);
        line->addWidget(cell, 1);
    }
    return row;
}
} // namespace

Provider::Provider(std::shared_ptr<AllUser> provider, QWidget *parent)
    : QWidget(parent)
    , provider(std::move(provider))
{
    setObjectName(u"providerWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HistoryHeader(this);
    column->addWidget(m_header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 20, 10, 20);
    body->setSpacing(8);
    m_historiqueLabel
        = ViewKit::label(QString(), AppFonts::poppinsFont(16, QFont::DemiBold), u"historiqueLabel"_s, this);
    body->addWidget(m_historiqueLabel);
    body->addWidget(tableRow({u"Date"_s, u"Produit"_s, u"Prix d'achat"_s, u"Quantite"_s, u"Montant"_s},
                             {u"dateHeaderLabel"_s, u"produitHeaderLabel"_s, u"achatHeaderLabel"_s,
                              u"quantHeaderLabel"_s, u"montantHeaderLabel"_s},
                             true, this));

    // The receipt rows go into the scroll column's content; the area, content and column are kept
    // for every later rebuild.
    const ViewKit::ScrollColumn list = ViewKit::scrollColumn(u"receiptsScrollArea"_s, QMargins(), this);
    m_scrollArea = list.area;
    m_list = list.content;
    m_listLayout = list.column;
    body->addWidget(m_scrollArea, 1);
    // The scroll area and this label both stretch by 1, but buildContent shows only one of them at
    // a time.
    m_emptyLabel = ViewKit::label(u"Pas de trasaction"_s, AppFonts::poppinsFont(18), u"emptyLabel"_s, this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    body->addWidget(m_emptyLabel, 1);
    column->addLayout(body, 1);

    // Modifier in the header opens the contact editor through Showdialogs.
    connect(m_header->modifierButton(), &QPushButton::clicked, this, &Provider::Showdialogs);

    rebuild();
}

QStringList Provider::cells(const AllStock &stock, XalisFormat &xalisFormat)
{
    // A date that does not read as ISO text leaves the day cell empty.
    const StoredDate date = StoredDate::fromIsoText(stock.date);
    const QString day = date.isValid() ? Dateur::format(date.toDateTime(), Dateur().displayDayFormat) : QString();

    QString produit;
    try {
        // The product name is the one on the last record found for the key; no record, or a failed
        // read, leaves the cell empty.
        const Boxes::Products products = Boxes::getProduct(stock.productkey);
        if (!products.isEmpty()) {
            produit = products.constLast()->nom;
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "supplier history: products not read:" << e.message();
    }

    // The price is read once its blanks are removed: "2 000" gives 2000 and is shown as
    // xalisFormat("2000") followed by "f". A price that does not read leaves both the price and
    // the amount cells empty.
    const QString achatDigits = amountDigits(stock.achat);
    const std::optional<qint64> achat = readAmount(achatDigits);
    const QString prix = achat ? xalisFormat(achatDigits) + u"f"_s : QString();

    QString montant;
    qint64 product = 0;
    // The amount is quantity times price, and only when both read and the product fits in qint64.
    // For example, quant "3" and achat "2 000" give 6000. The quantity cell itself shows
    // stock.quant as stored.
    if (const std::optional<qint64> quant = readAmount(stock.quant);
        quant && achat && !qMulOverflow(*quant, *achat, &product)) {
        montant = xalisFormat(QString::number(product)) + u"f"_s;
    }
    return {day, produit, prix, stock.quant, montant};
}

void Provider::rebuild()
{
    m_header->showContact(*provider);
    // The title carries the supplier's name as it stands after any edit.
    m_historiqueLabel->setText(u"Historique des fournitures de "_s + provider->nom);
    buildContent();
}

void Provider::buildContent()
{
    // Each rebuild starts from an empty list and reads all stock records again, keeping those
    // whose provider equals this supplier's uid.
    ViewKit::clearLayout(m_listLayout);
    std::vector<std::shared_ptr<AllStock>> receipts;
    try {
        for (const auto &stock : Boxes::getStocks()->records<AllStock>()) {
            if (stock->provider == provider->uid) {
                receipts.push_back(stock);
            }
        }
    } catch (const BoxError &e) {
        // A failed read is logged, not thrown; the list then holds whatever was gathered, and the
        // empty label shows if that is nothing.
        qWarning().noquote() << "supplier history: receipts not read:" << e.message();
    }
    for (const auto &stock : receipts) {
        m_listLayout->addWidget(buildTransaction(stock));
    }
    // The stretch after the rows keeps them at the top of the scroll area.
    m_listLayout->addStretch(1);
    m_scrollArea->setVisible(!receipts.empty());
    m_emptyLabel->setVisible(receipts.empty());
}

QWidget *Provider::buildTransaction(const std::shared_ptr<AllStock> &stock)
{
    // Rows are parented to the list content, and the member xalisFormat formats their amounts.
    QWidget *row = tableRow(cells(*stock, xalisFormat), cellNames, false, m_list);
    row->setObjectName(u"receiptRow"_s);
    return row;
}

void Provider::Showdialogs()
{
    // The editor changes this very record; its result is not needed.
    EditUser::open(provider, this, [this](const std::shared_ptr<AllUser> &) { rebuild(); });
}
