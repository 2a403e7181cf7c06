/*
 * Builds the page of one team member and fills it again from the stored boxes whenever something
 * may have changed. The constructor lays out the title bar, four panels and two lists, runs
 * rebuild once, then queues getShop, which reads the "caisse" preference into listMode and
 * rebuilds again. rebuild reads the account through accountOf, the member's sales with customer
 * names, and the month's sums, then feeds either TeamTransactionModel or TeamClosingModel. Row
 * clicks open a receipt dialog or a ValidCaisse page. The three access buttons go through bloquer,
 * which refuses a second change until ChangeSender reports the first one.
 */
#include "shop/team.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/commons.h"
#include "common/roundpicture.h"
#include "common/storeddate.h"
#include "crm/achat.h"
#include "crm/edituser.h"
#include "models/allcaisse.h"
#include "models/allteam.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "shop/teamclosingmodel.h"
#include "shop/teamrowdelegate.h"
#include "shop/teamtransactionmodel.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "vente/valid_caisse.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF003FA2);
// Shown for any info value that is empty or cannot be read, and for every info line when the
// member has no account.
const QString kUnknown = u"Inconnu"_s;

// A page shown in a dialog: as large as the dialog's insets allow, kept
// clear of the shell's sidebar on the left. A tap in that margin is a tap
// outside the page, so it closes the dialog as the barrier would.
class PageDialogFrame : public QWidget
{
public:
    explicit PageDialogFrame(QWidget *page)
    {
        setObjectName(u"pageDialogWidget"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        // The 100-pixel left margin is the strip that keeps the page clear of the sidebar; it is
        // also the only area of the frame not covered by the page.
        layout->setContentsMargins(100, 0, 0, 0);
        layout->addWidget(page);
    }

    // An oversized hint makes any layout that honours it give the frame as much room as it allows.
    QSize sizeHint() const override { return {100000, 100000}; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The press is accepted so it goes no further up the parent chain; with no navigator it is
        // simply swallowed.
        event->accept();
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(this);
        }
    }
};

QLabel *textLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent,
                  const QString &name = {})
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::poppinsFont(pixelSize, weight));
    // An empty name is skipped, so unnamed labels keep Qt's default object name.
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

// A panel: a bold heading over a light grey rounded box of label/value lines.
struct Panel {
    QWidget *widget = nullptr;
    QLabel *heading = nullptr;
    QGridLayout *lines = nullptr;
};

// Returns handles rather than a finished widget: callers fill `lines` with addLine, and the "mois"
// panel rewrites `heading` at each rebuild. The closing stretch keeps the grey box at the top when
// panels in one row have different line counts.
Panel makePanel(const QString &heading, QWidget *parent)
{
    Panel panel;
    panel.widget = new QWidget(parent);
    auto *column = new QVBoxLayout(panel.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    panel.heading = textLabel(heading, 15, QFont::Bold, panel.widget);
    column->addWidget(panel.heading);
    auto *box = new QFrame(panel.widget);
    box->setObjectName(u"panelFrame"_s);
    box->setMinimumWidth(270);
    box->setMaximumWidth(300);
    box->setStyleSheet(u"#panelFrame { background: #EEEEEE; border-radius: 10px; }"_s);
    panel.lines = new QGridLayout(box);
    panel.lines->setContentsMargins(14, 12, 14, 12);
    panel.lines->setVerticalSpacing(8);
    column->addWidget(box);
    column->addStretch();
    return panel;
}

// The grid's current row count becomes the new row, so lines stack in call order. The value label
// starts empty and is returned so that rebuild can fill it.
QLabel *addLine(Panel &panel, const QString &label, const QString &valueName)
{
    const int row = panel.lines->rowCount();
    panel.lines->addWidget(textLabel(label, 13, QFont::Normal, panel.lines->parentWidget()), row, 0);
    QLabel *value = textLabel(QString(), 13, QFont::DemiBold, panel.lines->parentWidget(), valueName);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel.lines->addWidget(value, row, 1);
    return value;
}

QString cfa(const QString &amount)
{
    // No space is put between the formatted amount and "CFA".
    return XalisFormat::format(amount) + u"CFA"_s;
}

// Each map's "montant" goes through amountValue; an empty list sums to 0.
qint64 montantSum(const Boxes::Maps &maps)
{
    qint64 sum = 0;
    for (const Boxes::Map &map : maps) {
        sum += amountValue(map.text(u"montant"));
    }
    return sum;
}

QListView *listView(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *view = new QListView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(new TeamRowDelegate(view));
    // Uniform sizes let the view take one row's height for all rows. Selection and editing are
    // off, but `clicked` is still emitted, and the slots rely on it.
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->viewport()->setCursor(Qt::PointingHandCursor);
    return view;
}

QPushButton *chip(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
    button->setFixedHeight(30);
    return button;
}

// Rebuilt at every call. A lit chip takes `litColour` with white text; an unlit one is light grey
// with black text.
void paintChip(QPushButton *button, bool lit, const QColor &litColour)
{
    button->setProperty("lit", lit);
    button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                          " padding: 0 14px; }"_s.arg((lit ? litColour : QColor(0xFFE0E0E0)).name(),
                                                      lit ? u"white"_s : u"black"_s));
}

} // namespace

// `user` must not be null: rebuild, Showdialogs and bloquer all read it without a check.
Team::Team(std::shared_ptr<AllUser> userArg, QWidget *parent)
    : QWidget(parent)
    , user(std::move(userArg))
{
    setObjectName(u"teamWidget"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget(this);
    bar->setFixedHeight(64);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 16, 0);
    auto *back = TitleBar::backArrow(u"backButton"_s, bar);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            // The back arrow asks the navigator to close this page; with no navigator it does
            // nothing.
            nav->close(this);
        }
    });
    barRow->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_nomLabel = textLabel(QString(), 18, QFont::DemiBold, bar, u"nomLabel"_s);
    m_telephoneLabel = textLabel(QString(), 13, QFont::Normal, bar, u"telephoneLabel"_s);
    for (QLabel *l : {m_nomLabel, m_telephoneLabel}) {
        l->setStyleSheet(u"color: %1;"_s.arg(kBlue.name()));
        titles->addWidget(l);
    }
    barRow->addLayout(titles, 1);
    m_picture = new RoundPicture(40, 3, kBlue, u"images/avatar.svg"_s, bar);
    m_picture->setObjectName(u"avatarPicture"_s);
    barRow->addWidget(m_picture);
    auto *modifier = new QPushButton(u"Modifier"_s, bar);
    modifier->setObjectName(u"modifierButton"_s);
    modifier->setCursor(Qt::PointingHandCursor);
    modifier->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
    modifier->setStyleSheet(u"QPushButton { background: white; color: black; border: none; padding: 6px 12px; }"_s);
    connect(modifier, &QPushButton::clicked, this, &Team::Showdialogs);
    barRow->addWidget(modifier);
    page->addWidget(bar);

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(12);

    auto *panels = new QHBoxLayout;
    Panel infos = makePanel(u"Infos"_s, body);
    m_ageLabel = addLine(infos, u"Âge:"_s, u"ageLabel"_s);
    m_sexeLabel = addLine(infos, u"Sexe:"_s, u"sexeLabel"_s);
    m_roleLabel = addLine(infos, u"Role:"_s, u"roleLabel"_s);
    m_salaireLabel = addLine(infos, u"Salaire"_s, u"salaireLabel"_s);
    Panel chiffres = makePanel(u"Chiffres"_s, body);
    m_joursLabel = addLine(chiffres, u"Nombre de jours:"_s, u"joursLabel"_s);
    m_transactionsLabel = addLine(chiffres, u"Nombres Transaction:"_s, u"transactionsLabel"_s);
    m_produitsLabel = addLine(chiffres, u"Nombre de produits:"_s, u"produitsLabel"_s);
    m_totalVentesLabel = addLine(chiffres, u"Total ventes"_s, u"totalVentesLabel"_s);
    // Created without a heading; rebuild writes the current month into it.
    Panel mois = makePanel(QString(), body);
    m_moisLabel = mois.heading;
    m_moisLabel->setObjectName(u"moisLabel"_s);
    m_venteMoisLabel = addLine(mois, u"Vente du mois:"_s, u"venteMoisLabel"_s);
    m_creditMoisLabel = addLine(mois, u"Crédit du mois"_s, u"creditMoisLabel"_s);
    m_depenseMoisLabel = addLine(mois, u"Dépense du mois"_s, u"depenseMoisLabel"_s);
    m_totalTransactionsLabel = addLine(mois, u"Total Transactions"_s, u"totalTransactionsLabel"_s);

    Panel actions = makePanel(u"Actions"_s, body);
    // Row 0 of the actions grid is built by hand (label plus chip pair); addLine then appends the
    // temporary-password line after it.
    auto *etat = textLabel(u"ETAT"_s, 13, QFont::Normal, actions.lines->parentWidget());
    auto *chips = new QFrame(actions.lines->parentWidget());
    chips->setObjectName(u"chipsFrame"_s);
    chips->setStyleSheet(u"#chipsFrame { background: #BDBDBD; border-radius: 16px; }"_s);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(2, 2, 2, 2);
    chipRow->setSpacing(2);
    m_actifButton = chip(u"Actif"_s, u"actifButton"_s, chips);
    m_inactifButton = chip(u"Inactif"_s, u"inactifButton"_s, chips);
    chipRow->addWidget(m_actifButton);
    chipRow->addWidget(m_inactifButton);
    actions.lines->addWidget(etat, 0, 0);
    actions.lines->addWidget(chips, 0, 1, Qt::AlignRight);
    m_tmpassLabel = addLine(actions, u"MP temporaire:"_s, u"tmpassLabel"_s);
    // Selectable so the temporary password can be copied from the page.
    m_tmpassLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resetButton = new QPushButton(u"Reinitialiser le Mot de Passe"_s, actions.lines->parentWidget());
    m_resetButton->setObjectName(u"resetButton"_s);
    m_resetButton->setCursor(Qt::PointingHandCursor);
    m_resetButton->setFocusPolicy(Qt::NoFocus);
    m_resetButton->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
    m_resetButton->setStyleSheet(u"QPushButton { background: #FFC107; color: %1; border: none; border-radius: 8px;"
                                 " padding: 8px 14px; } QPushButton:disabled { background: #E0E0E0; color: #9E9E9E; }"_s
                                     .arg(kBlue.name()));
    // Spans both columns of the row after the last one in use.
    actions.lines->addWidget(m_resetButton, actions.lines->rowCount(), 0, 1, 2, Qt::AlignHCenter);
    // "Actif" sends actif "1" and "Inactif" sends actif "0", both in mode "0". Reset uses mode
    // "1": there the account's `actif` is left as stored, and the "1" only travels in the request
    // fields.
    connect(m_actifButton, &QPushButton::clicked, this, [this] { bloquer(u"1"_s, u"0"_s); });
    connect(m_inactifButton, &QPushButton::clicked, this, [this] { bloquer(u"0"_s, u"0"_s); });
    connect(m_resetButton, &QPushButton::clicked, this, [this] { bloquer(u"1"_s, u"1"_s); });

    for (const Panel &p : {infos, chiffres, mois, actions}) {
        panels->addWidget(p.widget);
    }
    column->addLayout(panels);

    m_historiqueLabel = textLabel(QString(), 15, QFont::Bold, body, u"historiqueLabel"_s);
    column->addWidget(m_historiqueLabel);

    m_transactionModel = new TeamTransactionModel(this);
    m_transactions = new QWidget(body);
    auto *transactions = new QVBoxLayout(m_transactions);
    transactions->setContentsMargins(0, 0, 0, 0);
    m_transactionsView = listView(m_transactionModel, u"transactionsListView"_s, m_transactions);
    connect(m_transactionsView, &QListView::clicked, this, &Team::openTransaction);
    transactions->addWidget(m_transactionsView);
    m_noTransactionLabel = textLabel(u"Pas de trasaction"_s, 18, QFont::Normal, m_transactions,
                                     u"noTransactionLabel"_s);
    m_noTransactionLabel->setAlignment(Qt::AlignCenter);
    // The stretch gives the placeholder the free height when it replaces the list.
    transactions->addWidget(m_noTransactionLabel, 1);
    column->addWidget(m_transactions, 1);

    m_closingModel = new TeamClosingModel(this);
    m_caisses = new QWidget(body);
    auto *caisses = new QVBoxLayout(m_caisses);
    caisses->setContentsMargins(0, 0, 0, 0);
    caisses->addWidget(textLabel(u"CAISSES"_s, 15, QFont::Bold, m_caisses, u"caissesLabel"_s));
    auto *caissePanel = new QFrame(m_caisses);
    caissePanel->setObjectName(u"caissesFrame"_s);
    // A fixed height, so a long closing list scrolls inside the panel instead of growing the page.
    caissePanel->setFixedHeight(300);
    caissePanel->setStyleSheet(u"#caissesFrame { background: #EEEEEE; border-radius: 10px; }"_s);
    auto *caisseColumn = new QVBoxLayout(caissePanel);
    caisseColumn->setContentsMargins(8, 8, 8, 8);
    m_caissesView = listView(m_closingModel, u"caissesListView"_s, caissePanel);
    connect(m_caissesView, &QListView::clicked, this, &Team::openClosing);
    caisseColumn->addWidget(m_caissesView);
    m_noCaisseLabel = textLabel(u"Pas de caisses!"_s, 18, QFont::Normal, caissePanel, u"noCaisseLabel"_s);
    m_noCaisseLabel->setAlignment(Qt::AlignCenter);
    caisseColumn->addWidget(m_noCaisseLabel, 1);
    caisses->addWidget(caissePanel);
    caisses->addStretch();
    column->addWidget(m_caisses, 1);

    page->addWidget(body, 1);

    // This first pass runs with listMode unset, so it shows the closings.
    rebuild();
    // The first view shows the closings; the list mode follows once read.
    QMetaObject::invokeMethod(this, &Team::getShop, Qt::QueuedConnection);
}

void Team::getShop()
{
    // The queued call runs from the event loop after the constructor has returned.
    const QString caisse = Preferences::instance().getString(u"caisse"_s);
    // Only a missing preference (a null string) leaves the mode unset; any stored value, empty
    // included, is kept. rebuild lists transactions only for "0", so a stored "1" still shows the
    // closings.
    listMode = caisse.isNull() ? std::nullopt : std::optional<QString>(caisse);
    rebuild();
}

// A linear scan that returns the first match. A BoxError is logged and yields nullptr, so an
// unreadable box looks the same as a member without an account.
std::shared_ptr<AllTeam> Team::accountOf(const QString &uid)
{
    try {
        for (const BoxValue &value : Boxes::getTeams()->valueSpan()) {
            if (auto team = value.as<AllTeam>(); team && team->uid == uid) {
                return team;
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "team accounts not readable:" << e.message();
    }
    return nullptr;
}

void Team::rebuild()
{
    const QString u = user->uid;
    m_nomLabel->setText(user->nom);
    m_telephoneLabel->setText(user->telephone);
    m_picture->setPicture(user->avatar);
    m_historiqueLabel->setText(u"HISTORIQUE DES TRANSACTIONS "_s + user->nom.toUpper());

    // Infos and actions, from the account as stored now.
    const std::shared_ptr<AllTeam> account = accountOf(u);
    // Every label is set in both branches, so values from a previous rebuild never linger.
    if (account) {
        // An empty birth date gives 0, and an age that works out to 0 is shown as unknown too.
        const int age = account->naissance.isEmpty()
            ? 0
            : calculateAge(StoredDate::fromIsoText(account->naissance).date());
        m_ageLabel->setText(age == 0 ? kUnknown : QString::number(age));
        m_sexeLabel->setText(account->sexe.isEmpty() ? kUnknown : account->sexe);
        m_roleLabel->setText(account->role);
        m_salaireLabel->setText(account->salaire.isEmpty() ? kUnknown : cfa(account->salaire));
        m_tmpassLabel->setText(account->tmpass);
    } else {
        for (QLabel *l : {m_ageLabel, m_sexeLabel, m_roleLabel, m_salaireLabel}) {
            l->setText(kUnknown);
        }
        m_tmpassLabel->clear();
    }
    // With no account, `actif` is empty: neither chip is lit and all three buttons are disabled. A
    // stored value other than "1" or "0" also lights neither chip.
    const QString actif = account ? account->actif : QString();
    paintChip(m_actifButton, actif == u"1", QColor(0xFF81C784));
    paintChip(m_inactifButton, actif == u"0", QColor(0xFFE57373));
    for (QPushButton *b : {m_actifButton, m_inactifButton, m_resetButton}) {
        b->setEnabled(account != nullptr);
    }

    // The member's transactions and what they add up to, in one pass over
    // the sales and one over the sale lines that build no record: the list
    // builds the rows it shows.
    Boxes::MemberSales sales;
    QHash<QString, QString> names;
    try {
        // If the users box fails after the sales were read, the figures still show and the
        // customers simply lack names. If the sales read fails, the default MemberSales shows
        // zeros.
        sales = Boxes::getMemberSales(u);
        // The first contact of each customer uid names the customer.
        const QSet<QString> clients(sales.clients.cbegin(), sales.clients.cend());
        for (const BoxValue &value : Boxes::getUsers()->valueSpan()) {
            if (auto contact = value.as<AllUser>(); contact && clients.contains(contact->uid)
                && !names.contains(contact->uid)) {
                names.insert(contact->uid, contact->nom);
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "member's sales not readable:" << e.message();
    }
    m_joursLabel->setText(QString::number(sales.days));
    // The transaction count is the number of sale keys, not the number of lines.
    m_transactionsLabel->setText(QString::number(sales.keys.size()));
    m_produitsLabel->setText(QString::number(sales.lines));
    m_totalVentesLabel->setText(cfa(QString::number(sales.total)));

    qint64 venteMois = 0;
    qint64 creditMois = 0;
    qint64 depenseMois = 0;
    try {
        // Read in order: if the credit read throws, the sales sum is kept and credit and expenses
        // stay 0.
        venteMois = montantSum(Boxes::getVenteMonthBYUser(u));
        creditMois = montantSum(Boxes::getCreditMonthBYUser(u));
        depenseMois = montantSum(Boxes::getDepenseMonthBYUser(u));
    } catch (const BoxError &e) {
        qWarning().noquote() << "month's figures not readable:" << e.message();
    }
    const QLocale french(QLocale::French, QLocale::France);
    // The month name follows the French locale, upper-cased; in March this gives "EN MARS".
    m_moisLabel->setText(u"EN "_s + french.toString(Clock::now().date(), u"MMMM"_s).toUpper());
    m_venteMoisLabel->setText(cfa(QString::number(venteMois)));
    m_creditMoisLabel->setText(cfa(QString::number(creditMois)));
    m_depenseMoisLabel->setText(cfa(QString::number(depenseMois)));
    // Expenses are left out of this total: with 50000 in sales, 20000 in credit and 5000 in
    // expenses it shows 70000 before formatting.
    m_totalTransactionsLabel->setText(cfa(QString::number(venteMois + creditMois)));

    // An unset optional compares unequal to "0", so the closings show until the preference reads
    // "0".
    const bool listsTransactions = listMode == u"0"_s;
    m_transactions->setVisible(listsTransactions);
    m_caisses->setVisible(!listsTransactions);
    if (listsTransactions) {
        // `sales` and `names` are not used again, so they are moved into the model. The closing
        // model is emptied so the hidden list holds no rows.
        m_transactionModel->reset(std::move(sales.keys), std::move(names));
        m_closingModel->reset({});
        buildContent();
    } else {
        // The hidden transaction list is emptied, and the closings are read afresh.
        m_transactionModel->reset(Boxes::Ventes(), {});
        buildContentCaisse();
    }
}

void Team::buildContent()
{
    // Shows the list or its placeholder, never both, from the row count the model now holds.
    const bool empty = m_transactionModel->rowCount() == 0;
    m_transactionsView->setVisible(!empty);
    m_noTransactionLabel->setVisible(empty);
}

void Team::buildContentCaisse()
{
    QList<TeamClosingModel::Session> sessions;
    try {
        const Boxes::Caisses closings = Boxes::getCaisseAll(user->uid);
        // With no closings the caisse box is not read at all.
        if (!closings.isEmpty()) {
            // The last opening of each cid, in one pass.
            QHash<QString, std::shared_ptr<AllCaisse>> openings;
            for (const BoxValue &value : Boxes::getCaisses()->valueSpan()) {
                if (auto caisse = value.as<AllCaisse>()) {
                    // insert overwrites, so for a cid that appears more than once the one latest
                    // in box order wins.
                    openings.insert(caisse->cid, caisse);
                }
            }
            for (const auto &closing : closings) {
                // Each closing looks up its opening through its vcid. A miss leaves a null
                // opening: the row then shows "—" as its amount and does not open.
                sessions.append({closing, openings.value(closing->vcid)});
            }
        }
    } catch (const BoxError &e) {
        // A failure partway through leaves `sessions` as far as it got; the model still gets reset
        // with that list.
        qWarning().noquote() << "member's closings not readable:" << e.message();
    }
    m_closingModel->reset(std::move(sessions));
    const bool empty = m_closingModel->rowCount() == 0;
    m_caissesView->setVisible(!empty);
    m_noCaisseLabel->setVisible(empty);
}

void Team::openTransaction(const QModelIndex &index)
{
    // The row's own OpensRole decides; the model may also return no sale for the row, in which
    // case nothing opens.
    if (!index.data(TeamRowDelegate::OpensRole).toBool()) {
        return; // an expense has no receipt
    }
    if (auto vente = m_transactionModel->vente(index.row())) {
        Showdialogse(vente);
    }
}

void Team::Showdialogse(const std::shared_ptr<AllVente> &vente)
{
    if (Navigator *nav = Navigator::instance()) {
        // The receipt page goes inside PageDialogFrame, so a tap in the frame's left margin closes
        // it.
        nav->showDialog(new PageDialogFrame(new Achat(vente, 0)));
    }
}

void Team::openClosing(const QModelIndex &index)
{
    // An out-of-range row yields a pair of nulls, which the check below turns away.
    const auto [closing, opening] = m_closingModel->session(index.row());
    if (!closing || !opening) {
        return; // without its opening there is no session to review
    }
    if (Navigator *nav = Navigator::instance()) {
        auto *page = new ValidCaisse(closing, opening);
        nav->push(page);
        // A validation made there shows in the list when the page pops.
        nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
    }
}

void Team::Showdialogs()
{
    // Saved, blocked, or dismissed by a tap outside: the title, the picture
    // and every figure are read again once the editor is gone.
    EditUser::open(user, this, [this](const std::shared_ptr<AllUser> &edited) {
        // A null result keeps the current user; the page is rebuilt either way.
        if (edited) {
            user = edited;
        }
        rebuild();
    });
}

void Team::bloquer(const QString &actif, const QString &mode)
{
    // Two changes in flight could reach the service in the other order and
    // leave it with another password than this computer has.
    if (changing) {
        // While a change is in flight, further presses are ignored rather than queued.
        return;
    }
    const std::shared_ptr<AllTeam> account = accountOf(user->uid);
    // The account is read again from the box, so the change starts from what is stored now and not
    // from what the page shows.
    if (!account) {
        return;
    }
    // Each change has its own writer id, taken at the press and above the
    // last one given here: the service drops a change whose writer id and
    // record it already holds, so "Inactif", "Actif", "Inactif" under one
    // id would lose the last.
    lastUpid = qMax(Clock::nowMs(), lastUpid + 1);
    const QString upid = RecordText::idText(lastUpid);
    // Drawn at every call, but used only in mode "1".
    const QString tmpass = getRandomString();
    const Preferences &prefs = Preferences::instance();
    // All three preferences must be present. This only chooses whether the request is sent now;
    // the session read next goes into the request either way.
    const bool sessionSet = !prefs.getString(u"token"_s).isNull() && !prefs.getString(u"shopid"_s).isNull()
        && !prefs.getString(u"device"_s).isNull();
    const Session session = Session::read();

    if (mode == u"1") {
        account->tmpass = tmpass;
        // Only the digest goes into the map; `lastpass` "0" marks the password as temporary in the
        // stored record.
        account->password = passwordDigest(tmpass);
        account->lastpass = u"0"_s;
    } else {
        account->actif = actif;
    }
    // The temporary password stays on this computer: the map has its digest only.
    RecordMap map;
    // The map carries every field the account holds now, so in mode "1" `actif` is sent as it is
    // stored.
    map.add(u"tid"_s, account->tid)
        .add(u"uid"_s, account->uid)
        .add(u"password"_s, account->password)
        .add(u"lastpass"_s, account->lastpass)
        .add(u"salaire"_s, account->salaire)
        .add(u"talephone"_s, account->telephone)
        .add(u"date"_s, account->date)
        .add(u"actif"_s, account->actif)
        .add(u"naissance"_s, account->naissance)
        .add(u"sexe"_s, account->sexe)
        .add(u"role"_s, account->role);

    ChangeRequest request(upid, u"users&bloqued=yes"_s);
    request.session = session;
    request.fields = {{u"token"_s, session.token},
                      {u"shopid"_s, session.shopid},
                      {u"device"_s, session.device},
                      {u"actif"_s, actif}};
    // The update names the record by its box key.
    request.changes = {{u"team"_s, u"update"_s, map, QString::number(account->boxKey())}};
    // Without the session there is nothing the service could accept: keep it for the synchronisation.
    request.sending = sessionSet ? ChangeRequest::Sending::Always : ChangeRequest::Sending::Never;
    request.storeAck = false;
    // The lambda holds its own reference to the account, so the record stays alive until
    // ChangeSender has stored it. A failed save is logged and reported as false.
    request.store = [account] {
        QString error;
        bool saved = false;
        try {
            saved = Boxes::getTeams()->save(account, &error);
        } catch (const BoxError &e) {
            error = e.message();
        }
        if (!saved) {
            qWarning().noquote() << "access change not stored:" << error;
        }
        return saved;
    };
    // The outcome itself is not read: the flag is cleared and the page is rebuilt from the box,
    // whatever the result.
    ChangeSender::send(std::move(request), this, [this](const ChangeOutcome &) {
        changing = false;
        rebuild();
    });
    // Stored or refused, the page shows it now; a refused change ends with
    // nothing sent.
    changing = true;
    // Shows the changed account straight away, with `changing` already set.
    rebuild();
}
