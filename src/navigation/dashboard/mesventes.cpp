#include "navigation/dashboard/mesventes.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/achat.h"
#include "crm/depense.h"
#include "models/allcaisse.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "vente/cloture_caisse.h"
#include "vente/transactionrow.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF003FA2);
const QColor kGreen(0xFF039708);

template <typename T, typename Pred> std::shared_ptr<T> firstIn(Box *(*boxOf)(), Pred &&pred, const char *what)
{
    std::shared_ptr<T> first;
    try {
        boxOf()->forEachValue([&](const BoxValue &value) {
            if (!first) {
                if (auto r = value.as<T>(); r && pred(*r)) {
                    first = std::move(r);
                }
            }
        });
    } catch (const BoxError &e) {
        qWarning().noquote() << "session list:" << what << "not read:" << e.message();
    }
    return first;
}

} // namespace

MesVentes::MesVentes(const QString &uidArg, const QString &typebiseArg, const std::optional<QString> &sessionStartArg,
                     QWidget *parent)
    : QWidget(parent)
    , uid(uidArg)
    , typebise(typebiseArg)
    , sessionStart(sessionStartArg)
    , m_accent(typebise == u"4" ? kGreen : kBlue)
{
    setObjectName(u"mesVentesWidget"_s);
    ViewKit::fillBackground(this, QColor(0xFFF5F5F5));
    build();
}

void MesVentes::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title stays blue whatever the business type.
    auto *title = new TitleBar(u"MES VENTES"_s, true, this);
    ViewKit::fillBackground(title, Qt::white);
    if (sessionStart) {
        qint64 total = 0;
        for (const Boxes::Map &map : Boxes::getSommeAllToCaisse(*sessionStart, uid)) {
            total += amountValue(map.text(u"montant"));
        }
        auto *cloturer = new QPushButton(title);
        cloturer->setObjectName(u"cloturerButton"_s);
        cloturer->setCursor(Qt::PointingHandCursor);
        cloturer->setFixedHeight(40);
        cloturer->setStyleSheet(
            u"#cloturerButton { background: %1; border: none; border-radius: 6px; padding: 0 16px; }"_s.arg(
                m_accent.name()));
        auto *inner = new QHBoxLayout(cloturer);
        inner->setContentsMargins(16, 0, 16, 0);
        inner->setSpacing(10);
        auto *word = ViewKit::label(u"Clôturer"_s, AppFonts::poppinsFont(14, QFont::DemiBold), u"cloturerLabel"_s,
                                    cloturer);
        auto *sum = ViewKit::label(xalisFormat(QString::number(total)), AppFonts::merriweatherFont(14),
                                   u"cloturerTotalLabel"_s, cloturer);
        for (QLabel *l : {word, sum}) {
            l->setStyleSheet(u"color: white;"_s);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(l);
        }
        cloturer->setMinimumWidth(word->sizeHint().width() + sum->sizeHint().width() + 52);
        connect(cloturer, &QPushButton::clicked, this, &MesVentes::cloturer);
        title->layout()->addWidget(cloturer);
    }
    column->addWidget(title);

    // The user's records since their last register record, newest first.
    Boxes::Ventes list;
    const Boxes::Caisses caisses = Boxes::getCaisseSTodays(uid);
    if (!caisses.isEmpty()) {
        list = Boxes::AllTransactionsByCaisse(caisses.last()->datec, uid);
        std::reverse(list.begin(), list.end());
    }
    column->addWidget(buildContent(list), 1);
}

QWidget *MesVentes::buildContent(const QList<std::shared_ptr<AllVente>> &list)
{
    if (list.isEmpty()) {
        auto *empty = ViewKit::label(u"Aucune transaction aujourd'hui!"_s, AppFonts::poppinsFont(16), u"emptyLabel"_s,
                                     this);
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    }
    auto *body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 12, 24, 0);
    auto *header = new QHBoxLayout;
    header->addWidget(ViewKit::label(u"Historique des transactions"_s, AppFonts::poppinsFont(15, QFont::DemiBold),
                                     u"historiqueLabel"_s, body));
    header->addStretch();
    auto *today = ViewKit::label(u"Aujour'hui"_s, AppFonts::poppinsFont(14, QFont::Medium), u"aujourdhuiLabel"_s, body);
    today->setStyleSheet(u"color: %1;"_s.arg(m_accent.name()));
    header->addWidget(today);
    bodyColumn->addLayout(header);

    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(u"transactionsScrollArea"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    rows->setObjectName(u"transactionsListWidget"_s);
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 4, 0, 12);
    rowsColumn->setSpacing(6);
    for (const auto &record : list) {
        QWidget *row = buildTransaction(record);
        row->setParent(rows);
        rowsColumn->addWidget(row);
    }
    rowsColumn->addStretch(1);
    scroll->setWidget(rows);
    bodyColumn->addWidget(scroll, 1);
    return body;
}

QWidget *MesVentes::buildTransaction(const std::shared_ptr<AllVente> &record)
{
    TransactionRow::Content content;
    content.type = record->type;
    if (record->type == u"3") {
        content.firstLine = record->motif;
    } else if (record->client == u"s" || record->client.isEmpty()) {
        content.firstLine = u"Particulier"_s;
    } else {
        // A customer missing from the contacts leaves the line empty.
        const auto client = firstIn<AllUser>(
            &Boxes::getUsers, [&record](const AllUser &user) { return user.uid == record->client; }, "contacts");
        content.firstLine = client ? client->nom : QString();
    }
    content.secondLine = TransactionRow::kindOf(record->type) + record->date;
    const QString &amount = record->mtc.isEmpty() ? record->montant : record->mtc;
    content.amount = xalisFormat(amountDigits(amount)) + u"f"_s;
    content.amountColour = m_accent;
    auto *row = new TransactionRow(content, this);
    connect(row, &TransactionRow::clicked, this, [this, record] { openTransaction(record); });
    return row;
}

void MesVentes::openTransaction(const std::shared_ptr<AllVente> &record)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    if (record->type == u"3") {
        nav->push(new Depense);
        return;
    }
    std::shared_ptr<AllVente> vente;
    try {
        vente = Boxes::getVente(record->vid);
    } catch (const BoxError &e) {
        qWarning().noquote() << "session list: sales not read:" << e.message();
    }
    // "0": the receipt's "Fermer" comes back here.
    nav->push(new Achat(vente ? vente : record, 0));
}

void MesVentes::cloturer()
{
    const Boxes::Caisses caisses = Boxes::getCaisseSTodays(uid);
    if (caisses.isEmpty()) {
        return;
    }
    _showCaisseDialog(caisses.last(), uid);
}

void MesVentes::_showCaisseDialog(const std::shared_ptr<AllCaisse> &caisse, const QString &uidArg)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    QWidget *dialog = nav->showDialog(new Cloturecaisse(caisse, uidArg), false);
    // A recorded closing takes this list away with its dialog; "Fermer"
    // leaves it as it was.
    nav->whenClosed(dialog, this, [this](const QVariant &result) {
        if (result.toBool() == Cloturecaisse::kClosed) {
            if (Navigator *n = Navigator::instance()) {
                n->close(this);
            }
        }
    });
}
