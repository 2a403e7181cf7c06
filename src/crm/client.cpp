/*
 * Builds one customer's history page: a HistoryHeader with his contact, a title naming him, and a
 * scrolling list of his sales read from the boxes, with an empty-state label in place of the list
 * when there are none. rebuild refreshes the header, title and list together; it runs at
 * construction and again after each contact edit. buildContent clears the list and adds one button
 * row per sale, each followed by a divider. Tapping a row opens that sale's Achat receipt as a
 * page dialog, and the header's modifier button opens EditUser, whose callback can swap in the
 * edited record before rebuilding.
 */
#include "crm/client.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/achat.h"
#include "crm/edituser.h"
#include "crm/historyheader.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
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
const QColor blue(0xFF003FA2);

struct Badge {
    QString letter;
    QColor ring;
    QString word;
};

// A type of "1" gives the V badge and "2" gives the C badge; any other value, including an empty
// one, falls through to D.
Badge badgeOf(const QString &type)
{
    if (type == u"1") {
        return {u"V"_s, QColor(0xFF4CAF50), u"Cash "_s};
    }
    if (type == u"2") {
        return {u"C"_s, QColor(0xFFFF9800), u"Crédit"_s};
    }
    return {u"D"_s, QColor(0xFFF44336), u"Dép."_s};
}

QLabel *transparentLabel(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    // Labels inside a row ignore the mouse, so a tap anywhere on the row reaches the row's
    // QPushButton and opens the receipt.
    QLabel *l = ViewKit::label(text, font, name, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

Client::Client(std::shared_ptr<AllUser> client, QWidget *parent)
    : QWidget(parent)
    , client(std::move(client))
{
    setObjectName(u"clientWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HistoryHeader(this);
    column->addWidget(m_header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 20, 10, 20);
    m_historiqueLabel = ViewKit::label(QString(), AppFonts::poppinsFont(16, QFont::DemiBold), u"historiqueLabel"_s, this);
    body->addWidget(m_historiqueLabel);

    const ViewKit::ScrollColumn list = ViewKit::scrollColumn(u"transactionsScrollArea"_s, QMargins(8, 8, 8, 8), this);
    m_scrollArea = list.area;
    m_list = list.content;
    m_listLayout = list.column;
    body->addWidget(m_scrollArea, 1);
    m_emptyLabel = ViewKit::label(u"Pas de trasaction"_s, AppFonts::poppinsFont(18), u"emptyLabel"_s, this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    body->addWidget(m_emptyLabel, 1);
    column->addLayout(body, 1);

    connect(m_header->modifierButton(), &QPushButton::clicked, this, &Client::Showdialogs);

    // Fills the header and list at once, so the page is complete when it is first shown.
    rebuild();
}

QString Client::amountText(const AllVente &vente, XalisFormat &xalisFormat)
{
    // A set `mtc` takes precedence over `montant`; it is passed through amountDigits first, while
    // `montant` is used as stored.
    const QString text = vente.mtc.isEmpty() ? vente.montant : amountDigits(vente.mtc);
    // When the text does not read as an amount, the row shows no amount at all rather than a lone
    // "f".
    if (!readAmount(text)) {
        return QString();
    }
    return xalisFormat(text) + u"f"_s;
}

void Client::rebuild()
{
    m_header->showContact(*client);
    m_historiqueLabel->setText(u"Historique des achâts de "_s + client->nom);
    buildContent();
}

void Client::buildContent()
{
    // The old rows are removed first, so repeated rebuilds never stack duplicate rows.
    ViewKit::clearLayout(m_listLayout);
    std::vector<std::shared_ptr<AllVente>> ventes;
    // A read failure is only logged; ventes then stays empty and the page shows the empty-state
    // label instead of an error.
    try {
        for (auto &vente : Boxes::getVentesOfClient(client->uid)) {
            ventes.push_back(std::move(vente));
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "customer history: sales not read:" << e.message();
    }
    for (const auto &vente : ventes) {
        m_listLayout->addWidget(buildTransaction(vente));
        // Every sale row, including the last one, is followed by a one-pixel grey divider.
        auto *divider = new QFrame(m_list);
        divider->setObjectName(u"dividerFrame"_s);
        divider->setFixedHeight(1);
        divider->setStyleSheet(u"background: #D0D0D0; margin-left: 65px;"_s);
        m_listLayout->addWidget(divider);
    }
    // The trailing stretch keeps the rows packed at the top when they are fewer than the visible
    // height.
    m_listLayout->addStretch(1);
    // Exactly one of the list and the empty label is visible, depending on whether any sale was
    // read.
    m_scrollArea->setVisible(!ventes.empty());
    m_emptyLabel->setVisible(ventes.empty());
}

QWidget *Client::buildTransaction(const std::shared_ptr<AllVente> &vente)
{
    auto *row = new QPushButton(m_list);
    row->setObjectName(u"transactionButton"_s);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setFocusPolicy(Qt::NoFocus);
    row->setMinimumHeight(60);
    row->setStyleSheet(u"QPushButton { border: none; background: white; text-align: left; }"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 15, 6);
    line->setSpacing(15);

    // The badge letter and ring colour follow the sale's `type`, through the same mapping badgeOf
    // applies.
    const Badge badge = badgeOf(vente->type);
    QLabel *letter = transparentLabel(badge.letter, AppFonts::poppinsFont(13, QFont::Bold), u"badgeLabel"_s, row);
    letter->setFixedSize(30, 30);
    letter->setAlignment(Qt::AlignCenter);
    letter->setStyleSheet(u"background: rgba(158, 158, 158, 26); border: 1px solid %1; border-radius: 15px;"_s.arg(
        badge.ring.name()));
    line->addWidget(letter);

    // When the stored date does not parse, the day label is empty and the second line shows only
    // the badge word followed by ": ".
    const QDateTime when = Dateur::parseRecord(vente->date);
    const bool dated = when.isValid();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    QLabel *day = transparentLabel(dated ? Dateur::format(when, dateur.displayDayFormat) : QString(),
                                   AppFonts::poppinsFont(15, QFont::Bold), u"dayLabel"_s, row);
    day->setStyleSheet(u"color: black;"_s);
    QLabel *word = transparentLabel(
        badge.word + u": "_s + (dated ? Dateur::format(when, dateur.timeFormat) : QString()),
        AppFonts::poppinsFont(12), u"wordLabel"_s, row);
    word->setStyleSheet(u"color: rgba(0, 0, 0, 128);"_s);
    texts->addWidget(day);
    texts->addWidget(word);
    line->addLayout(texts, 1);

    QLabel *amount
        = transparentLabel(amountText(*vente, xalisFormat), AppFonts::poppinsFont(15, QFont::DemiBold), u"amountLabel"_s, row);
    amount->setStyleSheet(u"color: %1;"_s.arg(blue.name()));
    line->addWidget(amount);

    // The lambda holds the sale's shared_ptr by value, so the record stays alive for as long as
    // the row's connection exists.
    connect(row, &QPushButton::clicked, this, [this, vente] { Showdialogse(vente); });
    return row;
}

void Client::Showdialogse(const std::shared_ptr<AllVente> &vente)
{
    Navigator *nav = Navigator::instance();
    // With no navigator instance nothing opens, and the tap is ignored.
    if (!nav) {
        return;
    }
    // No fromSale: the receipt's "Fermer" closes only its own dialog.
    nav->showPageDialog(new Achat(vente, 0));
}

void Client::Showdialogs()
{
    // The callback rebuilds whether or not it receives an edited record, so the sales list is
    // re-read from the box either way.
    EditUser::open(client, this, [this](const std::shared_ptr<AllUser> &edited) {
        if (edited) {
            // A null result keeps the current record; a non-null one replaces it, so the header
            // and title then show the edited contact.
            client = edited;
        }
        rebuild();
    });
}
