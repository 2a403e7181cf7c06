/*
 * Lists the shop's team accounts, one clickable row per account, each row joined to the last
 * contact with the same uid. The constructor builds a title bar, a scroll column and a bottom
 * button, then calls reload. reload reads the accounts from the teams box into `accounts`, and
 * rebuild turns them into rows in `m_rowsLayout`. A row that has a contact opens a Team page. The
 * button opens an AddeurUser dialog. When either one closes, reload runs again, so the list always
 * comes from a fresh read of the boxes.
 */
#include "shop/users.h"

#include "common/appfonts.h"
#include "common/roundpicture.h"
#include "common/viewkit.h"
#include "models/allteam.h"
#include "models/alluser.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "shop/create_user.h"
#include "shop/team.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor kBlue(0xFF003FA2);

// The last contact of each uid, in one pass over "ussers".
QHash<QString, std::shared_ptr<AllUser>> lastContacts()
{
    // QHash::insert replaces an existing entry, so when two values share a uid, the one met later
    // in the box wins. Values that are not AllUser records are skipped.
    QHash<QString, std::shared_ptr<AllUser>> contacts;
    try {
        for (const BoxValue &value : Boxes::getUsers()->valueSpan()) {
            if (auto contact = value.as<AllUser>()) {
                contacts.insert(contact->uid, contact);
            }
        }
    } catch (const BoxError &e) {
        // A read error ends the pass, but the contacts gathered before it are still returned;
        // callers then fall back to "no contact" for the rest.
        qWarning().noquote() << "contacts not readable:" << e.message();
    }
    return contacts;
}
} // namespace

User::User(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"userWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *title = new TitleBar(u"Equipe"_s, true, this);
    ViewKit::fillBackground(title, Qt::white);
    page->addWidget(title);

    // The scroll column supplies the scroll area, its content widget and the vertical layout the
    // rows go into.
    const ViewKit::ScrollColumn list = ViewKit::scrollColumn(u"rowsScrollArea"_s, QMargins(24, 28, 24, 24), this);
    m_rows = list.content;
    m_rowsLayout = list.column;
    // The stretch is added once here; rebuild inserts rows from position 0, so the stretch stays
    // last and keeps the rows packed at the top.
    m_rowsLayout->addStretch();
    page->addWidget(list.area, 1);

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(80);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(24, 15, 24, 15);
    auto *add = new QPushButton(QString(QChar(0xF234)) + u"  Ajouter un utilisateur"_s, bottom); // user-plus
    add->setObjectName(u"addUserButton"_s);
    add->setCursor(Qt::PointingHandCursor);
    add->setFixedHeight(50);
    QFont font = AppFonts::poppinsFont(16, QFont::Bold);
    // Poppins comes first for the text and the icon font second for the glyph, so one label string
    // renders both.
    font.setFamilies({AppFonts::poppins(), AppFonts::icons()});
    add->setFont(font);
    add->setStyleSheet(u"QPushButton { background: #FFC107; color: %1; border: none; border-radius: 10px; }"_s.arg(
        kBlue.name()));
    connect(add, &QPushButton::clicked, this, &User::Showdialogs);
    bottomRow->addWidget(add);
    page->addWidget(bottom);

    // Runs last so that `m_rowsLayout` exists when rebuild fills it.
    reload();
}

// Rebuilds the whole uid map on each call, so a caller looking up many uids pays one full pass per
// lookup.
std::shared_ptr<AllUser> User::contactOf(const QString &uid)
{
    return lastContacts().value(uid);
}

void User::reload()
{
    // Cleared before the read: after a read error the list holds only the accounts read before it,
    // and rebuild still runs on them.
    accounts.clear();
    try {
        for (const BoxValue &value : Boxes::getTeams()->valueSpan()) {
            if (auto account = value.as<AllTeam>()) {
                accounts.append(account);
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "team accounts not readable:" << e.message();
    }
    rebuild();
}

void User::rebuild()
{
    // Removes the previous build's rows and spacings before new ones are inserted.
    ViewKit::clearLayout(m_rowsLayout, 1);
    // Read once per rebuild rather than once per row.
    const QHash<QString, std::shared_ptr<AllUser>> contacts = lastContacts();
    // Each account takes two layout slots, its row and a 6-pixel spacing. With three accounts the
    // rows go to 0, 2 and 4, the spacings to 1, 3 and 5, and the 80-pixel spacing to 6, before the
    // stretch.
    int at = 0;
    for (const auto &account : std::as_const(accounts)) {
        const std::shared_ptr<AllUser> contact = contacts.value(account->uid);
        auto *row = new QPushButton(m_rows);
        row->setObjectName(u"memberRowButton"_s);
        row->setFixedHeight(35);
        row->setFocusPolicy(Qt::NoFocus);
        // The pointing cursor appears only on rows that react to a click.
        row->setCursor(contact ? Qt::PointingHandCursor : Qt::ArrowCursor);
        row->setStyleSheet(u"#memberRowButton { background: #F5F5F5; border: none; border-radius: 8px;"
                           " border-bottom: 1px solid #E0E0E0; }"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 2, 10, 2);
        line->setSpacing(10);
        auto *picture = new RoundPicture(30, 1, kBlue, u"images/avatar.svg"_s, row);
        picture->setObjectName(u"avatarPicture"_s);
        picture->setPicture(contact ? contact->avatar : u"default.png"_s);
        line->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // An account without its contact shows its phone and opens nothing.
        auto *nom = ViewKit::label(contact ? contact->nom : account->telephone, AppFonts::poppinsFont(13), u"nomLabel"_s,
                                   row);
        auto *telephone = ViewKit::label(contact ? account->telephone : QString(), AppFonts::poppinsFont(9),
                                         u"telephoneLabel"_s, row);
        // Hidden without a contact, because the phone is then already shown in the name label.
        telephone->setVisible(contact != nullptr);
        texts->addWidget(nom);
        texts->addWidget(telephone);
        line->addLayout(texts, 1);
        line->addWidget(ViewKit::label(account->role, AppFonts::poppinsFont(13), u"roleLabel"_s, row));
        auto *arrow = ViewKit::label(QString(QChar(0xF061)), QFont(AppFonts::icons()), QString(), row); // arrow-right
        QFont arrowFont(AppFonts::icons());
        arrowFont.setPixelSize(13);
        arrowFont.setWeight(QFont::Black);
        arrow->setFont(arrowFont);
        arrow->setAlignment(Qt::AlignCenter);
        arrow->setFixedSize(40, 24);
        arrow->setStyleSheet(u"background: %1; color: white; border-radius: 6px;"_s.arg(kBlue.name()));
        line->addWidget(arrow);
        // Must come after every child is added: the children let clicks pass through to the row
        // button underneath.
        for (QWidget *child : row->findChildren<QWidget *>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (contact) {
            // The lambda holds its own shared_ptr copy of the contact, so the record lives as long
            // as the connection.
            connect(row, &QPushButton::clicked, this, [this, contact] { openMember(contact); });
        }
        m_rowsLayout->insertWidget(at++, row);
        m_rowsLayout->insertSpacing(at++, 6);
    }
    // Room below the last row so that it clears the bottom bar.
    m_rowsLayout->insertSpacing(at, 80);
}

// Does nothing when there is no navigator. Otherwise it pushes a Team page for the contact, and
// when that page closes, reload re-reads the accounts and rebuilds the rows.
void User::openMember(const std::shared_ptr<AllUser> &contact)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    auto *team = new Team(contact);
    nav->push(team);
    nav->whenClosed(team, this, [this](const QVariant &) { reload(); });
}

// Does nothing when there is no navigator. Otherwise it shows AddeurUser as a dialog, and closing
// it reloads the list so a newly created account appears.
void User::Showdialogs()
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    auto *form = new AddeurUser;
    nav->showDialog(form);
    nav->whenClosed(form, this, [this](const QVariant &) { reload(); });
}
