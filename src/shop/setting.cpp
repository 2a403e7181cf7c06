/*
 * Builds the shop settings hub: a round logo, a card with the shop's name, phone and address, and
 * five buttons that push other pages through the Navigator. The shop fields are optionals that
 * getShop reads from Preferences, and rebuild draws everything from them, so getShop always ends
 * by calling rebuild; it runs once the event loop turns after construction, and again whenever the
 * shop editor closes. While no shop name is stored the whole page stays hidden. The typebise
 * preference chooses the accent colour and whether the fifth button opens tables or the inventory.
 */
#include "shop/setting.h"

#include "common/appfonts.h"
#include "common/roundpicture.h"
#include "common/viewkit.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/prefs/preferences.h"
#include "shop/analytics.h"
#include "shop/boutique.h"
#include "shop/editshop.h"
#include "shop/inventory.h"
#include "shop/table.h"
#include "shop/users.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor kAmber(0xFFFFC107);

// Only a null string counts as absent; an empty stored value stays a value, so rebuild treats an
// empty boutique as set.
std::optional<QString> preference(const QString &key)
{
    const QString value = Preferences::instance().getString(key);
    return value.isNull() ? std::nullopt : std::optional<QString>(value);
}

QPushButton *hubButton(char16_t icon, const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(QString(QChar(icon)) + u"   "_s + text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(56);
    QFont font = AppFonts::poppinsFont(16, QFont::Bold);
    // A character missing from the first family is looked up in the next, so the icon glyph and
    // the label can share one button text.
    font.setFamilies({AppFonts::poppins(), AppFonts::icons()});
    button->setFont(font);
    return button;
}

void paint(QPushButton *button, const QColor &background, const QColor &foreground)
{
    // Each call replaces the button's whole style sheet, so rebuild can repaint the same buttons
    // every time the accent changes.
    button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
        background.name(), foreground.name()));
}

} // namespace

Setting::Setting(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingWidget"_s);
    ViewKit::fillBackground(this, QColor(0xFFF5F5F5));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Everything lives in one widget that stays hidden while no shop name is known.
    m_page = new QWidget(this);
    m_page->setObjectName(u"settingPageWidget"_s);
    outer->addWidget(m_page);
    auto *page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_title = new TitleBar(QString(), false, m_page);
    ViewKit::fillBackground(m_title, Qt::white);
    page->addWidget(m_title);

    auto *scroll = new QScrollArea(m_page);
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget the area follows the viewport, and the two stretches around the
    // fixed-width column keep it centred.
    scroll->setWidgetResizable(true);
    auto *area = new QWidget(scroll);
    ViewKit::fillBackground(area, QColor(0xFFF5F5F5));
    scroll->setWidget(area);
    page->addWidget(scroll, 1);
    auto *centre = new QHBoxLayout(area);
    auto *columnWidget = new QWidget(area);
    columnWidget->setFixedWidth(600);
    centre->addStretch();
    centre->addWidget(columnWidget);
    centre->addStretch();

    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 24, 0, 24);
    // The stretches between the groups share the spare height, spreading the groups over a tall
    // window.
    column->addStretch();
    // Starts with the accent of an unknown typebise; rebuild sets the real ring colour once the
    // preferences are read.
    m_logo = new RoundPicture(120, 3, accentOf({}), u"images/default.svg"_s, columnWidget);
    m_logo->setObjectName(u"logoRoundPicture"_s);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addStretch();

    auto *card = new QFrame(columnWidget);
    card->setObjectName(u"shopCardFrame"_s);
    card->setStyleSheet(u"#shopCardFrame { background: white; border-radius: 12px; }"_s);
    auto *lines = new QVBoxLayout(card);
    lines->setContentsMargins(16, 16, 16, 16);
    const QFont bold = AppFonts::poppinsFont(16, QFont::Bold);
    m_nom = ViewKit::label(QString(), bold, u"nomLabel"_s, card);
    m_tel = ViewKit::label(QString(), bold, u"telLabel"_s, card);
    m_adresse = ViewKit::label(QString(), bold, u"adresseLabel"_s, card);
    for (QLabel *line : {m_nom, m_tel, m_adresse}) {
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        lines->addWidget(line);
    }
    column->addWidget(card);
    column->addStretch();

    auto *users = hubButton(u'\uF0C0', u"Utilisateurs"_s, u"utilisateursButton"_s, columnWidget);
    auto *shops = hubButton(u'\uF291', u"Boutiques"_s, u"boutiquesButton"_s, columnWidget);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(users, 1);
    row1->addWidget(shops, 1);
    column->addLayout(row1);
    column->addStretch();
    m_configuration = hubButton(u'\uF085', u"Configuration"_s, u"configurationButton"_s, columnWidget);
    column->addWidget(m_configuration);
    column->addStretch();
    auto *stats = hubButton(u'\uF080', u"Statistiques"_s, u"statistiquesButton"_s, columnWidget);
    m_fifth = hubButton(u'\uF468', u"Inventaire"_s, u"inventaireButton"_s, columnWidget);
    auto *row3 = new QHBoxLayout;
    row3->addWidget(stats, 1);
    row3->addWidget(m_fifth, 1);
    column->addLayout(row3);
    column->addStretch();
    // These four get an amber fill with accent text; the configuration button is painted the other
    // way round.
    m_amberButtons = {users, shops, stats, m_fifth};

    // Each click makes a fresh page with no parent; openPage either hands it to the navigator or
    // deletes it.
    connect(users, &QPushButton::clicked, this, [this] { openPage(new User); });
    connect(shops, &QPushButton::clicked, this, [this] { openPage(new Boutique); });
    connect(m_configuration, &QPushButton::clicked, this, &Setting::openEditShop);
    connect(stats, &QPushButton::clicked, this, [this] { openPage(new Analytics); });
    connect(m_fifth, &QPushButton::clicked, this, &Setting::openFifth);

    // Every optional is still empty here, so this first pass only hides the page.
    rebuild();
    // Read once the page is on view, as the shell shows it.
    QTimer::singleShot(0, this, &Setting::getShop);
}

QColor Setting::accentOf(const QString &typebise)
{
    // Only "4" changes the accent; any other value, the empty string included, keeps the default.
    return typebise == u"4" ? QColor(0xFF039708) : QColor(0xFF003FA2);
}

void Setting::getShop()
{
    // Every key is read again on each call, so a value removed since the last read becomes empty
    // here too.
    boutique = preference(u"boutique"_s);
    ntel = preference(u"ntel"_s);
    logo = preference(u"logo"_s);
    adresseb = preference(u"adresseb"_s);
    typebise = preference(u"typebise"_s);
    rebuild();
}

void Setting::rebuild()
{
    m_page->setVisible(boutique.has_value());
    if (!boutique) {
        return;
    }
    const QColor accent = accentOf(typebise.value_or(QString()));
    m_title->setTitle(*boutique);
    m_title->setAccent(accent);
    m_logo->setRingColour(accent);
    // An absent logo, or one that is no picture, shows the default picture.
    m_logo->setPicture(logo.value_or(u"default.png"_s));
    m_nom->setText(u"Nom: "_s + *boutique);
    m_tel->setText(u"Tel: "_s + ntel.value_or(QString()));
    m_adresse->setText(u"Adresse: "_s + adresseb.value_or(QString()));
    // False when typebise is absent, as an empty optional never equals a string.
    const bool resto = typebise == u"5"_s;
    m_fifth->setText(resto ? QString(QChar(0xF2E7)) + u"   Tables"_s : QString(QChar(0xF468)) + u"   Inventaire"_s);
    // The object name changes with the text, so a lookup by name finds the button under the name
    // of the page it opens.
    m_fifth->setObjectName(resto ? u"tablesButton"_s : u"inventaireButton"_s);
    for (QPushButton *button : std::as_const(m_amberButtons)) {
        paint(button, kAmber, accent);
    }
    paint(m_configuration, accent, kAmber);
}

void Setting::openPage(QWidget *page)
{
    // With no navigator nothing would own the page, so it is deleted here.
    if (Navigator *nav = Navigator::instance()) {
        nav->push(page);
    } else {
        delete page;
    }
}

void Setting::openEditShop()
{
    // Unlike openPage, the editor is not even made when there is no navigator.
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    auto *editor = new EditShop(logo.value_or(u"default.png"_s));
    nav->push(editor);
    // Whatever the editor did, the page shows the preferences as they are now.
    nav->whenClosed(editor, this, [this](const QVariant &) { getShop(); });
}

void Setting::openFifth()
{
    // The same test rebuild uses for the button text, so the page opened always matches the label
    // shown.
    if (typebise == u"5"_s) {
        openPage(new Tabale);
    } else {
        openPage(new Inventory);
    }
}
