/*
 * Lists one month's records of one kind with their total. The constructor keeps only the records
 * whose date reads, feeds them to a month-look transaction model and sums their amounts into the
 * total bar, so the list and the total always cover the same records. A tap on a row looks up its
 * record and pushes its receipt unless it is an expense.
 */
#include "shop/statistiques.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/dateur.h"
#include "common/storeddate.h"
#include "common/viewkit.h"
#include "crm/achat.h"
#include "models/allvente.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "shop/totalbar.h"
#include "shop/transactiondelegate.h"
#include "shop/transactionlistmodel.h"

#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A record whose date reads neither by the record pattern nor as an ISO
// text belongs to no month: it is neither listed nor counted.
bool dateReads(const AllVente &vente)
{
    // Either the record pattern or an ISO text is accepted.
    return Dateur::parseRecord(vente.date).isValid() || StoredDate::fromIsoText(vente.date).isValid();
}
} // namespace

Statistiques::Statistiques(const Boxes::Ventes &givenRecords, const QString &givenLabel, int givenMode,
                           QWidget *parent)
    : QWidget(parent)
    , label(givenLabel)
    , mode(givenMode)
{
    setObjectName(u"statistiquesWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    for (const auto &vente : givenRecords) {
        // Null records and unreadable dates are dropped here, before both the list and the total
        // use the same kept set.
        if (vente && dateReads(*vente)) {
            records.append(vente);
        }
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The title's kind follows the mode: 1 is sales, 2 credit sales, and any other value expenses.
    const QString kind = mode == 1 ? u"Ventes"_s : mode == 2 ? u"Credits"_s : u"Dépenses"_s;
    m_title = new TitleBar(kind + u" En "_s + label, true, this);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(18);
    icon.setWeight(QFont::Black);
    QLabel *shop = ViewKit::label(QString(QChar(0xF54E)), icon, u"shopIconLabel"_s, m_title);
    shop->setStyleSheet(u"color: #003FA2;"_s);
    m_title->layout()->addWidget(shop);
    column->addWidget(m_title);

    m_model = new TransactionListModel(TransactionListModel::Look::Month, this);
    m_model->setVentes(records);
    m_list = new QListView(this);
    m_list->setObjectName(u"transactionsListView"_s);
    m_list->setModel(m_model);
    auto *delegate = new TransactionDelegate(TransactionListModel::Look::Month, this);
    delegate->setAmountColour(QColor(0xFF003FA2));
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // All rows share one height, so the view measures a single row instead of each one.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setContentsMargins(8, 8, 8, 8);
    connect(m_list, &QListView::clicked, this, &Statistiques::openTransaction);
    column->addWidget(m_list, 1);

    // Summed as a 64-bit integer: amounts 12500 and 3000 give 15500, which is formatted and
    // suffixed with "f cfa".
    qint64 total = 0;
    for (const auto &vente : std::as_const(records)) {
        total += amountValue(vente->montant);
    }
    m_totalBar = new TotalBar(this);
    m_totalBar->setTotal(xalisFormat(QString::number(total)) + u"f cfa"_s);
    column->addWidget(m_totalBar);
}

void Statistiques::openTransaction(const QModelIndex &index)
{
    const std::shared_ptr<AllVente> vente = m_model->vente(index.row());
    // The receipt shows sales and credit sales only; an expense opens nothing.
    if (!vente || vente->type == u"3") {
        return;
    }
    // Without a navigator the tap does nothing.
    if (Navigator *nav = Navigator::instance()) {
        nav->push(new Achat(vente, 0));
    }
}
