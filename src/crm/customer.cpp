/*
 * Shows the shop's customers and suppliers as two tabs over a single list view. Both lists are
 * read from the box when the page is built. Switching tabs or searching rewrites the selected
 * tab's list, and rebuild then restyles the tabs and loads that list into the model. A click on a
 * row opens the contact's Client or Provider page in a navigator dialog, and closing that dialog
 * calls rebuild again. The accent colour comes from the "typebise" preference, which is read once,
 * right after the first build.
 */
#include "crm/customer.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/client.h"
#include "crm/contactlistmodel.h"
#include "crm/contactrowdelegate.h"
#include "crm/provider.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor blue(0xFF003FA2);
const QColor green(0xFF039708);
constexpr char16_t searchIcon = u'\uF002';
// A history dialog's width.
constexpr int historyWidth = 1024;

// One of the two tab queries; an unreadable box gives no contact.
QList<std::shared_ptr<AllUser>> tabQuery(int tab)
{
    // Tab 0 reads the clients; any other value reads the suppliers.
    try {
        return tab == 0 ? Boxes::getAllClients() : Boxes::getAllFournisseurs();
    } catch (const BoxError &e) {
        qWarning().noquote() << "contacts: list not read:" << e.message();
        return {};
    }
}
} // namespace

// Each list is read only here. A contact added to the box later appears only after a search on its
// tab re-reads it.
Customer::Customer(QWidget *parent)
    : QWidget(parent)
    , customers(tabQuery(0))
    , suppliers(tabQuery(1))
{
    setObjectName(u"customerWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *bar = new TitleBar(u"Contacts"_s, true, this);
    ViewKit::fillBackground(bar, Qt::white);
    // The title bar's own back button is looked up by its object name, so it can be restyled and
    // hidden.
    m_backButton = bar->findChild<QToolButton *>(u"backButton"_s);
    m_backButton->setStyleSheet(u"color: %1;"_s.arg(blue.name()));
    // Only a pushed page has something beneath it to go back to.
    m_backButton->hide();
    column->addWidget(bar);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 0, 12, 0);
    m_clientsTab = ViewKit::flatButton(u"Clients"_s, u"clientsTabButton"_s, this);
    m_fournisseursTab = ViewKit::flatButton(u"Fournisseurs"_s, u"fournisseursTabButton"_s, this);
    for (QPushButton *tab : {m_clientsTab, m_fournisseursTab}) {
        tab->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
        tab->setMinimumHeight(40);
        tabs->addWidget(tab, 1);
    }
    column->addLayout(tabs);

    auto *searchBox = new QFrame(this);
    searchBox->setObjectName(u"searchFrame"_s);
    searchBox->setStyleSheet(u"#searchFrame { background: #EEEEEE; border-radius: 10px; }"_s);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 4, 12, 4);
    auto *icon = new QLabel(QString(QChar(searchIcon)), searchBox);
    QFont iconFont(AppFonts::icons());
    iconFont.setPixelSize(14);
    iconFont.setWeight(QFont::Black);
    icon->setFont(iconFont);
    searchRow->addWidget(icon);
    m_searchLineEdit = new QLineEdit(searchBox);
    m_searchLineEdit->setObjectName(u"searchLineEdit"_s);
    m_searchLineEdit->setPlaceholderText(u"Rechercher"_s);
    m_searchLineEdit->setFrame(false);
    m_searchLineEdit->setStyleSheet(u"background: transparent;"_s);
    searchRow->addWidget(m_searchLineEdit, 1);
    auto *searchMargin = new QHBoxLayout;
    searchMargin->setContentsMargins(12, 0, 12, 0);
    searchMargin->addWidget(searchBox);
    column->addLayout(searchMargin);

    m_model = new ContactListModel(this);
    m_contactsListView = new QListView(this);
    m_contactsListView->setObjectName(u"contactsListView"_s);
    m_contactsListView->setModel(m_model);
    m_contactsListView->setItemDelegate(new ContactRowDelegate(m_contactsListView));
    m_contactsListView->setFrameShape(QFrame::NoFrame);
    m_contactsListView->setUniformItemSizes(true);
    m_contactsListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_contactsListView->setSelectionMode(QAbstractItemView::NoSelection);
    m_contactsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_contactsListView->setMouseTracking(true);
    m_emptyLabel = ViewKit::label(u"Aucun contact!"_s, AppFonts::poppinsFont(18), u"emptyLabel"_s, this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    auto *listMargin = new QVBoxLayout;
    listMargin->setContentsMargins(8, 8, 8, 8);
    listMargin->addWidget(m_contactsListView, 1);
    // The list and the empty label share one slot, and rebuild keeps exactly one of them visible.
    listMargin->addWidget(m_emptyLabel, 1);
    column->addLayout(listMargin, 1);

    connect(m_clientsTab, &QPushButton::clicked, this, [this] { selectTab(0); });
    connect(m_fournisseursTab, &QPushButton::clicked, this, [this] { selectTab(1); });
    connect(m_searchLineEdit, &QLineEdit::textChanged, this, &Customer::search);
    connect(m_contactsListView, &QListView::clicked, this, &Customer::openRow);

    // The first rebuild runs with typebise unset and so uses the blue accent. getShop then reads
    // the preference and rebuilds with the accent it gives.
    rebuild();
    getShop();
}

void Customer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Inside the shell the page is part of Home; pushed (by the reports
    // page) it is a route of its own.
    Navigator *nav = Navigator::instance();
    // The button shows only when the navigator's stack holds this page and at least one other
    // page. Without a navigator it stays hidden.
    m_backButton->setVisible(nav && nav->pages().contains(this) && nav->pages().size() > 1);
}

void Customer::getShop()
{
    // An unset preference leaves typebise empty, and rebuild treats that the same as any value
    // other than "4".
    typebise = Preferences::instance().getString(u"typebise"_s);
    rebuild();
}

void Customer::selectTab(int tab)
{
    selectedTab = tab;
    rebuild();
}

void Customer::search(const QString &text)
{
    // Each call re-reads the whole tab from the box rather than narrowing the shown list, so
    // deleting characters widens the result again. Empty text matches every contact. For example,
    // "07" keeps a contact whose telephone contains "07" or whose lowercased name contains it.
    const QString needle = text.toLower();
    QList<std::shared_ptr<AllUser>> found;
    for (const auto &contact : tabQuery(selectedTab)) {
        if (contact->telephone.toLower().contains(needle) || contact->nom.toLower().contains(needle)) {
            found.append(contact);
        }
    }
    (selectedTab == 0 ? customers : suppliers) = std::move(found);
    rebuild();
}

void Customer::rebuild()
{
    // A typebise of "4" gives green. Any other value, or none, gives blue.
    const QColor accent = typebise && *typebise == u"4" ? green : blue;
    const auto tabStyle = [&accent](bool selected) {
        return u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
            selected ? accent.name() : u"#EEEEEE"_s, selected ? u"white"_s : u"#212121"_s);
    };
    m_clientsTab->setStyleSheet(tabStyle(selectedTab == 0));
    m_fournisseursTab->setStyleSheet(tabStyle(selectedTab == 1));

    const QList<std::shared_ptr<AllUser>> &list = selectedTab == 0 ? customers : suppliers;
    m_model->setContacts(list);
    m_contactsListView->setVisible(!list.isEmpty());
    m_emptyLabel->setVisible(list.isEmpty());
}

void Customer::openRow(const QModelIndex &index)
{
    // A row that yields no contact opens nothing.
    const std::shared_ptr<AllUser> contact = m_model->contact(index.row());
    if (!contact) {
        return;
    }
    if (selectedTab == 0) {
        ShowdialogsClient(contact);
    } else {
        Showdialogs(contact);
    }
}

void Customer::ShowdialogsClient(const std::shared_ptr<AllUser> &contact)
{
    // The customer's record as the box holds it: the first of that uid.
    std::shared_ptr<AllUser> record = contact;
    try {
        for (const auto &user : Boxes::getUsers()->records<AllUser>()) {
            if (user->uid == contact->uid) {
                record = user;
                break;
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "contacts: customer not read:" << e.message();
    }
    showHistory(new Client(record));
}

void Customer::Showdialogs(const std::shared_ptr<AllUser> &contact)
{
    showHistory(new Provider(contact));
}

void Customer::showHistory(QWidget *page)
{
    Navigator *nav = Navigator::instance();
    // Without a navigator the page is never shown, and it is deleted here because nothing else
    // owns it.
    if (!nav) {
        delete page;
        return;
    }
    nav->showPageDialog(page, historyWidth);
    // The lists stay as they are: changed texts show, a changed role keeps
    // its contact in this tab until the tab is searched again.
    nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
}
