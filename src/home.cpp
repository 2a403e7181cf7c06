/*
 * Builds the signed-in user's main screen: a sidebar of five entries plus logout, beside a page
 * area that holds two warning bands and the page on view. The preferences are read once, in the
 * constructor. Each rebuild rereads the team record, the PendingReplacement state and the Outbox
 * state, recolours the sidebar, and renames and shows or hides the entries. It replaces the page
 * only when the factory chosen for the current index differs from the one that made the page. The
 * unreadable-outbox band is refitted on every rebuild and on every resize of itself.
 */
#include "home.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/customer.h"
#include "models/allteam.h"
#include "models/boxes.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "navigation/src/company.h"
#include "navigation/src/navbar.h"
#include "platform/prefs/preferences.h"
#include "product/carte.h"
#include "product/stock.h"
#include "shop/boutique.h"
#include "shop/chart.h"
#include "shop/setting.h"
#include "sync/outbox.h"
#include "sync/pendingreplacement.h"
#include "vente/resto.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Each make<T> is one function with one address. A factory found in two lists, such as
// make<Customer>, therefore compares equal in rebuild, and its page is kept.
template <typename T> QWidget *make()
{
    return new T;
}

// Sidebar colours: green when typebise is "4", blue for any other value.
const QColor blue(0xFF003FA2);
const QColor green(0xFF039708);

// Entry icons (solid icon font): cart-plus, users, layer-group, sliders, chart-simple.
constexpr std::array<char32_t, Home::pageCount> entryIcons{0xF217, 0xF0C0, 0xF5FD, 0xF1DE, 0xE473};
constexpr char32_t logoutIcon = 0xF52B; // door-open

// The band of an unreadable note: what the till still does, then what to do and where.
QString unreadableWhat()
{
    // First line of the band; fitUnreadableNote elides it on its right by itself, which is why it
    // is kept apart from the second line.
    return QStringLiteral("Fichier des envois illisible : vos opérations sont gardées et envoyées, mais la boutique "
                          "n'est plus téléchargée du service tant qu'il le reste.");
}

QString unreadableTodo()
{
    // Fixed part of the second line, which the path follows and which is never shortened.
    return QStringLiteral("Rendez-le lisible par Vuno (ne le supprimez pas), puis redémarrez : ");
}
} // namespace

// In all four lists, entries 0 and 2 follow the restaurant choice and entry 3 the owner choice:
// Setting for an owner, Boutique otherwise.
Home::Home(QWidget *parent)
    : QWidget(parent)
    , shopManagerPages{make<Dashboards>, make<Customer>, make<Stock>, make<Setting>, make<Chart>}
    , shopPages{make<Dashboards>, make<Customer>, make<Stock>, make<Boutique>, make<Chart>}
    , restoManagerPages{make<Resto>, make<Customer>, make<Carte>, make<Setting>, make<Chart>}
    , restoPages{make<Resto>, make<Customer>, make<Carte>, make<Boutique>, make<Chart>}
{
    setObjectName(QStringLiteral("homeWidget"));
    ViewKit::fillBackground(this, Qt::white);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebarWidget"));
    m_sidebar->setFixedWidth(100);
    // Painted from the palette, whose Window colour rebuild sets to the sidebar colour.
    m_sidebar->setAutoFillBackground(true);
    auto *side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(0, 0, 0, 12);
    side->setSpacing(0);
    side->addWidget(new Company(m_sidebar));
    side->addStretch(1);

    auto *entries = new QWidget(m_sidebar);
    entries->setFixedHeight(350);
    auto *column = new QVBoxLayout(entries);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < pageCount; ++i) {
        // Each entry starts with its flag in selected, so entry 0 is lit first; a tap passes the
        // entry's index to onEntryTapped.
        auto *entry = new NavBarItem(entryIcons[std::size_t(i)], [this, i] { onEntryTapped(i); }, selected[std::size_t(i)], entries);
        entry->setObjectName(QStringLiteral("navEntry%1Button").arg(i + 1));
        column->addWidget(entry, 0, Qt::AlignHCenter);
        m_entries.append(entry);
    }
    column->addStretch(1);
    side->addWidget(entries);
    side->addStretch(1);

    m_logout = new NavBarItem(logoutIcon, [] {
        // Without a Navigator, the logout entry does nothing.
        if (Navigator *nav = Navigator::instance()) {
            nav->push(new Logout);
        }
    }, false, m_sidebar);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setName(QStringLiteral("Déconnexion"));
    side->addWidget(m_logout, 0, Qt::AlignHCenter);
    row->addWidget(m_sidebar);

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("pageAreaWidget"));
    m_pageArea = new QVBoxLayout(area);
    m_pageArea->setContentsMargins(0, 0, 0, 0);
    m_pageArea->setSpacing(0);
    // Hidden until rebuild finds a replacement pending.
    m_incomplete = new QLabel(incompleteText(), area);
    m_incomplete->setObjectName(QStringLiteral("syncIncompleteLabel"));
    m_incomplete->setAlignment(Qt::AlignCenter);
    m_incomplete->setWordWrap(true);
    m_incomplete->setContentsMargins(12, 8, 12, 8);
    m_incomplete->setStyleSheet(QStringLiteral("background: #FFF3CD; color: #8A5300; font-weight: bold;"));
    m_incomplete->hide();
    m_pageArea->addWidget(m_incomplete);
    // Two lines at most, whatever the width (see fitUnreadableNote): on a
    // 1024x600 till the sales page has no more room to give.
    m_unreadableNote = new QLabel(area);
    m_unreadableNote->setObjectName(QStringLiteral("outboxUnreadableLabel"));
    m_unreadableNote->setAlignment(Qt::AlignCenter);
    m_unreadableNote->setTextFormat(Qt::PlainText);
    m_unreadableNote->setFont(AppFonts::poppinsFont(12, QFont::DemiBold));
    m_unreadableNote->setContentsMargins(12, 3, 12, 3);
    // An ignored horizontal policy keeps a long path from widening the page area. The band takes
    // the width it is given, and fitUnreadableNote fits the text to that width.
    m_unreadableNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_unreadableNote->setStyleSheet(QStringLiteral("background: #F8D7DA; color: #842029;"));
    m_unreadableNote->hide();
    // Each resize of the band reaches eventFilter, which refits its text.
    m_unreadableNote->installEventFilter(this);
    m_pageArea->addWidget(m_unreadableNote);
    row->addWidget(area, 1);

    // The preferences must be read before rebuild, which picks the page list from them. They are
    // read only here, so a later change of the preferences does not show in this Home.
    getRole();
    rebuild();
}

QString Home::incompleteText()
{
    return QStringLiteral("Synchronisation incomplète : synchronisez avant de vendre.");
}

QString Home::unreadableNoteText(const QString &path)
{
    // The full text, not elided, which becomes the band's tool tip.
    return unreadableWhat() + u'\n' + unreadableTodo() + QDir::toNativeSeparators(path);
}

void Home::fitUnreadableNote()
{
    // A null path means the note can be read: the band is emptied, and rebuild hides it.
    if (m_unreadablePath.isNull()) {
        m_unreadableNote->clear();
        m_unreadableNote->setToolTip(QString());
        return;
    }
    // The path gives way first, in its middle; the whole text is the tool tip.
    const QFontMetrics metrics(m_unreadableNote->font());
    const int width = m_unreadableNote->contentsRect().width();
    const QString todo = unreadableTodo();
    // The path gets the width left beside the fixed part. A band 600 pixels wide with a fixed part
    // 450 wide leaves 150 for the path, cut in its middle. A fixed part wider than the band leaves
    // 0.
    const QString path = metrics.elidedText(QDir::toNativeSeparators(m_unreadablePath), Qt::ElideMiddle,
                                            qMax(0, width - metrics.horizontalAdvance(todo)));
    m_unreadableNote->setText(metrics.elidedText(unreadableWhat(), Qt::ElideRight, width) + u'\n' + todo + path);
    m_unreadableNote->setToolTip(unreadableNoteText(m_unreadablePath));
}

bool Home::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_unreadableNote && event->type() == QEvent::Resize) {
        fitUnreadableNote();
    }
    // The event is never consumed; the filter only refits the band.
    return QWidget::eventFilter(watched, event);
}

void Home::getRole()
{
    const Preferences &prefs = Preferences::instance();
    role = prefs.getString(QStringLiteral("role"));
    uid = prefs.getString(QStringLiteral("uid"));
    typebise = prefs.getString(QStringLiteral("typebise"));
}

bool Home::restaurant() const
{
    return typebise == u"5";
}

bool Home::owner() const
{
    return role == u"4";
}

const Home::PageList &Home::pageList() const
{
    if (restaurant()) {
        return owner() ? restoManagerPages : restoPages;
    }
    return owner() ? shopManagerPages : shopPages;
}

void Home::onEntryTapped(int index)
{
    // The first rebuild changes the page and makes it. The selected flags are then set, and the
    // second rebuild lights the tapped entry alone.
    onPageChanged(index);
    for (int i = 0; i < pageCount; ++i) {
        selected[std::size_t(i)] = i == index;
    }
    rebuild();
}

void Home::onPageChanged(int index)
{
    page = index;
    rebuild();
}

void Home::rebuild()
{
    // Team role: the first team record of the signed-in user decides.
    const Boxes::Teams team = Boxes::getUserTeam(uid);
    // No team record leaves the team role empty, so only the first three entries show.
    const QString teamRole = team.isEmpty() ? QString() : team.constFirst()->role;
    const bool manager = teamRole == u"Gerant";

    // Half a shop may sit in the boxes: say so until a synchronisation completes.
    m_incomplete->setVisible(PendingReplacement::isPending());
    // Changes that may be on their way cannot be read: say which file, and what to do.
    m_unreadablePath = Outbox::unreadable();
    // The band is refitted before it is shown, so it appears with text that fits its present
    // width.
    fitUnreadableNote();
    m_unreadableNote->setVisible(!m_unreadablePath.isNull());

    m_sidebarColor = typebise == u"4" ? green : blue;
    QPalette pal = m_sidebar->palette();
    pal.setColor(QPalette::Window, m_sidebarColor);
    m_sidebar->setPalette(pal);

    // The entries' names follow the page list on view.
    const std::array<QString, pageCount> names{QStringLiteral("Ventes"), QStringLiteral("Clients"),
                                               restaurant() ? QStringLiteral("Carte") : QStringLiteral("Produits"),
                                               owner() ? QStringLiteral("Paramètres") : QStringLiteral("Boutiques"),
                                               QStringLiteral("Rapports")};
    for (int i = 0; i < pageCount; ++i) {
        NavBarItem *entry = m_entries.at(i);
        entry->setName(names[std::size_t(i)]);
        entry->setSelected(selected[std::size_t(i)]);
        // Entries 0 to 2 always show; entries 3 and 4 show only for a manager.
        entry->setVisible(i < 3 || manager);
    }

    // Only the page on view lives; a different page (or the same entry of
    // another list) is made afresh.
    const PageFactory factory = pageList()[std::size_t(page)];
    // For example, a shop user going from entry 0 to entry 1 gets make<Customer> instead of
    // make<Dashboards>, so the old page goes and a Customer page is made. Tapping entry 1 again
    // finds the same factory and keeps the page.
    if (!m_page || factory != m_pageFactory) {
        if (m_page) {
            m_page->hide();
            // The old page is hidden at once and deleted once control returns to the event loop.
            m_page->deleteLater();
        }
        m_page = factory();
        m_pageFactory = factory;
        // The page is added after the two bands, so it sits below them and takes the remaining
        // height.
        m_pageArea->addWidget(m_page, 1);
    }
}
