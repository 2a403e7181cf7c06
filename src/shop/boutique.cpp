#include "shop/boutique.h"

#include "common/appfonts.h"
#include "common/roundpicture.h"
#include "common/viewkit.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "registration/create_shop.h"
#include "shop/updates.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "sync/pendingcreation.h"
#include "sync/pendingreplacement.h"
#include "sync/queueupload.h"
#include "sync/sessionwork.h"
#include "sync/syncboxes.h"
#include "vente/busyindicator.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor kBlue(0xFF003FA2);
const QColor kAmber(0xFFFFC107);
constexpr int kCardWidth = 250;
constexpr int kCardSpacing = 5;
const char *const kCardIndex = "shopIndex";

enum StackPage { Progress = 0, Empty = 1, Cards = 2 };

QLabel *bandLabel(const QString &text, const QString &name, const QColor &colour, QWidget *parent)
{
    auto *label = ViewKit::label(text, AppFonts::poppinsFont(13, QFont::Bold), name, parent);
    label->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    return label;
}
} // namespace

Boutique::Boutique(QWidget *parent)
    : QWidget(parent)
    , upid(RecordText::newId())
{
    setObjectName(u"boutiqueWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new TitleBar(u"Mes Boutiques"_s, true, this);
    ViewKit::fillBackground(m_title, kBlue);
    m_title->setAccent(Qt::white);
    if (auto *back = m_title->findChild<QToolButton *>(u"backButton"_s)) {
        TitleBar::whiteOnDark(back);
        back->hide(); // shown when the page was pushed (see showEvent)
    }
    column->addWidget(m_title);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(u"boutiqueStackedWidget"_s);
    auto *progress = new QWidget(m_stack);
    auto *progressColumn = new QVBoxLayout(progress);
    auto *ring = new BusyIndicator(32, kBlue, progress);
    ring->setObjectName(u"boutiqueBusyIndicator"_s);
    progressColumn->addStretch();
    progressColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_waitLabel = new QLabel(Alerts::waitText(), progress);
    m_waitLabel->setObjectName(u"boutiqueWaitLabel"_s);
    m_waitLabel->setAlignment(Qt::AlignCenter);
    m_waitLabel->hide();
    progressColumn->addWidget(m_waitLabel);
    progressColumn->addStretch();
    m_stack->addWidget(progress);
    auto *empty = ViewKit::label(u"Vous n'avez pas de boutiques"_s, AppFonts::poppinsFont(16), u"emptyLabel"_s,
                                 m_stack);
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(u"shopsScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_cards = new QWidget(scroll);
    ViewKit::fillBackground(m_cards, Qt::white);
    m_grid = new QGridLayout(m_cards);
    m_grid->setSpacing(kCardSpacing);
    m_grid->setContentsMargins(20, 20, 20, 20);
    scroll->setWidget(m_cards);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(u"bottomBarWidget"_s);
    bottom->setFixedHeight(80);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(24, 15, 24, 15);
    auto *add = new QPushButton(u"Ajouter un business  "_s + QChar(0xF067), bottom); // plus
    add->setObjectName(u"ajouterBusinessButton"_s);
    add->setCursor(Qt::PointingHandCursor);
    add->setFixedHeight(50);
    QFont font = AppFonts::poppinsFont(16, QFont::Bold);
    font.setFamilies({AppFonts::poppins(), AppFonts::icons()});
    add->setFont(font);
    add->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
        kAmber.name(), kBlue.name()));
    connect(add, &QPushButton::clicked, this, &Boutique::Showdialogs);
    bottomRow->addWidget(add);
    m_bottomBand = add;
    column->addWidget(bottom);

    rebuild();
    getAllData();
}

QString Boutique::typeName(const QString &typebise)
{
    static const QStringList names{u"Boutique"_s, u"Quincallerie"_s, u"Salon"_s, u"Pharmacie"_s, u"Restaurant"_s};
    bool ok = false;
    const int n = typebise.toInt(&ok);
    return ok && n >= 1 && n <= 5 && typebise == QString::number(n) ? names.at(n - 1) : names.at(0);
}

QString Boutique::failureText()
{
    return u"Le changement de boutique a échoué, réessayez plus tard."_s;
}

Box *Boutique::openBox()
{
    return BoxStore::instance()->openBox(u"Shops"_s);
}

// ---- The list ----

void Boutique::getAllData()
{
    if (m_loading) {
        m_reloadPending = true; // one load at a time; the next one follows
        return;
    }
    m_loading = true;
    m_reloadPending = false;
    rebuild();
    token = Preferences::instance().getString(Preferences::tokenKey());
    try {
        openBox();
    } catch (const BoxError &e) {
        qWarning().noquote() << "shops: box not opened:" << e.message();
    }
    // The token is percent-encoded into the query; this address is never printed.
    const QUrl url = ServiceEndpoint::url(u"configs"_s, {{u"token"_s, token.isNull() ? u""_s : token}});
    HttpClient::instance().get(url, this, [this](const HttpResponse &response) {
        // Only the texts a card and a switch use are kept of each shop; the
        // rest of the answer is read through, never built.
        static const QStringList keys{u"shopid"_s, u"role"_s,      u"nom"_s,  u"logo"_s,      u"typebise"_s,
                                      u"today"_s,  u"yesterday"_s, u"week"_s, u"telephone"_s, u"adresse"_s};
        const std::optional<Json> json
            = response.answered() ? JsonText::readObjectList(response.body, keys) : std::nullopt;
        if (!response.answered()) {
            qInfo() << "shops: no answer, the kept list is shown";
        } else if (!json || !putData(*json)) {
            qInfo() << "shops: answer" << response.status << "is not a list of shops, the kept list is shown";
        }
        loaded();
    });
}

bool Boutique::putData(const Json &list)
{
    if (!list.is_array()) {
        return false;
    }
    for (const Json &entry : list) {
        if (!entry.is_object()) {
            return false;
        }
    }
    try {
        Box *box = openBox();
        box->clear();
        for (const Json &entry : list) {
            box->add(JsonText::toBox(entry));
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "shops not stored:" << e.message();
    }
    return true;
}

void Boutique::loaded()
{
    shops.clear();
    try {
        for (const BoxValue &value : openBox()->values()) {
            shops.push_back(JsonText::fromBox(value));
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "shops not readable:" << e.message();
    }
    m_loading = false;
    m_columns = 0; // the cards are made again
    rebuild();
    if (m_reloadPending) {
        getAllData();
    }
}

// ---- The page ----

void Boutique::rebuild()
{
    m_bottomBand->setVisible(!isBusy);
    if (isBusy || m_loading) {
        m_stack->setCurrentIndex(Progress);
        return;
    }
    if (shops.empty()) {
        m_stack->setCurrentIndex(Empty);
        return;
    }
    m_stack->setCurrentIndex(Cards);
    layoutCards();
}

void Boutique::layoutCards()
{
    const int room = qMax(kCardWidth, m_stack->width() - 40);
    const int columns = qMax(1, (room + kCardSpacing) / (kCardWidth + kCardSpacing));
    if (columns == m_columns && m_cardWidgets.size() == int(shops.size())) {
        return;
    }
    m_columns = columns;
    qDeleteAll(m_cardWidgets);
    m_cardWidgets.clear();
    for (int i = 0; i < int(shops.size()); ++i) {
        QWidget *c = card(shops[std::size_t(i)], i);
        m_grid->addWidget(c, i / columns, i % columns, Qt::AlignTop | Qt::AlignLeft);
        m_cardWidgets.append(c);
    }
    m_grid->setRowStretch(m_grid->rowCount(), 1);
    m_grid->setColumnStretch(columns, 1);
}

QWidget *Boutique::card(const Json &entry, int index)
{
    auto *outer = new QFrame(m_cards);
    outer->setObjectName(u"shopCardFrame"_s);
    outer->setProperty(kCardIndex, index);
    // Width to height 30 to 29.
    outer->setFixedSize(kCardWidth, kCardWidth * 29 / 30);
    outer->setStyleSheet(u"#shopCardFrame { background: #EEEEEE; }"_s);
    outer->installEventFilter(this);
    auto *outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(6, 6, 6, 6);
    auto *box = new QFrame(outer);
    box->setObjectName(u"shopBoxFrame"_s);
    box->setStyleSheet(u"#shopBoxFrame { background: white; border: 1px solid %1; }"_s.arg(kBlue.name()));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    outerColumn->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(4);

    auto *logo = new RoundPicture(70, 1, kBlue, u"images/default.svg"_s, box);
    logo->setObjectName(u"logoRoundPicture"_s);
    const QString logoText = JsonText::stringAt(entry, u"logo"_s);
    logo->setPicture(logoText.isNull() ? u"default.png"_s : logoText);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto *nom = ViewKit::label(JsonText::stringAt(entry, u"nom"_s), AppFonts::poppinsFont(16, QFont::Bold),
                               u"nomLabel"_s, box);
    nom->setAlignment(Qt::AlignCenter);
    column->addWidget(nom);
    auto *type = ViewKit::label(typeName(JsonText::stringAt(entry, u"typebise"_s)), AppFonts::poppinsFont(12),
                                u"typeLabel"_s, box);
    type->setAlignment(Qt::AlignCenter);
    column->addWidget(type);
    column->addStretch();

    auto *band = new QFrame(box);
    band->setObjectName(u"amountsBandFrame"_s);
    band->setStyleSheet(u"#amountsBandFrame { background: %1; }"_s.arg(kBlue.name()));
    auto *grid = new QGridLayout(band);
    grid->setContentsMargins(10, 6, 10, 6);
    const QList<std::pair<QString, QString>> rows{
        {u"Aujoud'hui:"_s, u"today"_s}, {u"Hier:"_s, u"yesterday"_s}, {u"Semaine:"_s, u"week"_s}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(bandLabel(rows[r].first, QString(), Qt::white, band), r, 0);
        const QString amount = JsonText::stringAt(entry, rows[r].second);
        auto *value = bandLabel(amount.isNull() ? QString() : xalis(amount) + u"f"_s, rows[r].second + u"Label"_s,
                                kAmber, band);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, r, 1);
    }
    column->addWidget(band);
    return outer;
}

bool Boutique::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant index = watched->property(kCardIndex);
        if (index.isValid()) {
            getShop(index.toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Boutique::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_stack->currentIndex() == Cards) {
        layoutCards();
    }
}

void Boutique::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Pushed over the settings page it can be closed; as a page of the shell it cannot.
    Navigator *nav = Navigator::instance();
    if (auto *back = m_title->findChild<QToolButton *>(u"backButton"_s)) {
        back->setVisible(nav && nav->pages().contains(this));
    }
}

// ---- Adding a business ----

void Boutique::Showdialogs()
{
    if (isBusy) {
        return;
    }
    Connectivity::instance().check(this, [this](bool reachable) {
        Navigator *nav = Navigator::instance();
        if (isBusy || !nav) {
            return;
        }
        if (!reachable) {
            alertD();
            return;
        }
        auto *content = new CreateShop;
        // Half the window wide; a tap outside closes it.
        nav->showPageDialog(content, nav->width() / 2);
        nav->whenClosed(content, this, [this](const QVariant &) { getAllData(); });
    });
}

void Boutique::alertD()
{
    Alerts::noInternet(this);
}

// ---- The switch ----

void Boutique::getShop(int index)
{
    if (isBusy || m_starting || index < 0 || index >= int(shops.size())) {
        return;
    }
    const Json entry = shops[std::size_t(index)];
    if (JsonText::stringAt(entry, u"shopid"_s).isNull() || JsonText::stringAt(entry, u"role"_s).isNull()) {
        qInfo() << "shop switch: the entry has no shop id or role";
        return;
    }
    m_starting = true;
    Connectivity::instance().check(this, [this, entry](bool reachable) {
        if (!reachable) {
            m_starting = false;
            alertD();
            return;
        }
        // Orders kept only on this computer's tables would not survive the download.
        MakeUpdates::confirmOpenOrders(this, [this, entry](bool goOn) {
            m_starting = false;
            if (!goOn) {
                return;
            }
            isBusy = true;
            rebuild();
            whenIdle([this, entry] {
                m_hold = SessionWork::instance().hold(u"shop switch"_s);
                m_generation = SessionWork::instance().generation();
                uploadQueue([this, entry](bool) { switcher(entry); });
            });
        });
    });
}

void Boutique::uploadQueue(std::function<void(bool sent)> then)
{
    int waiting = 0;
    try {
        waiting = Boxes::getUpdates()->length();
    } catch (const BoxError &e) {
        switchFailed(u"queue not readable: "_s + e.message());
        return;
    }
    if (waiting == 0) {
        then(false);
        return;
    }
    // Waiting changes belong to the shop being left: they go up under its id.
    const Session session = Session::read();
    QueueUpload::run(session.shopid, upid, session, this, [this, then](const QueueUpload::Result &result) {
        if (!result.ok) {
            switchFailed(u"upload not accepted"_s, result.diskError);
            return;
        }
        then(true);
    });
}

void Boutique::switcher(const Json &entry)
{
    const QString shopid = JsonText::stringAt(entry, u"shopid"_s);
    const QString sessionToken = Preferences::instance().getString(Preferences::tokenKey());
    const HttpClient::Fields fields{{u"token"_s, sessionToken.isNull() ? u""_s : sessionToken},
                                    {u"shopid"_s, shopid}};
    HttpClient::instance().postForm(
        ServiceEndpoint::url(u"switcher"_s), fields, this, [this, entry, shopid](const HttpResponse &response) {
            // Only checked: nothing of the answer is kept.
            if (!response.isOk() || !JsonText::isJson(response.body)) {
                switchFailed(response.answered() ? u"status "_s + QString::number(response.status)
                                                 : u"no answer"_s);
                return;
            }
            settle(entry);
        },
        // The switch holds the session meanwhile: a logout waits for it.
        HttpClient::Limit::Deadline);
}

void Boutique::settle(const Json &entry)
{
    // A sale made while the switch's requests were out is still the left
    // shop's: the switch lets it end and sends its change up under that shop.
    m_hold.release();
    whenIdle([this, entry] {
        if (!SessionWork::instance().isCurrent(m_generation)) {
            qInfo() << "shop switch stopped: the session changed"; // a logout went first
            isBusy = false;
            rebuild();
            return;
        }
        m_hold = SessionWork::instance().hold(u"shop switch"_s);
        uploadQueue([this, entry](bool sent) { sent ? settle(entry) : replaceBoxes(entry); });
    });
}

void Boutique::whenIdle(std::function<void()> then)
{
    m_waitLabel->setVisible(SessionWork::instance().isBusy());
    SessionWork::instance().whenIdle(this, [this, then = std::move(then)] {
        m_waitLabel->hide();
        then();
    });
}

void Boutique::replaceBoxes(const Json &entry)
{
    const QString shopid = JsonText::stringAt(entry, u"shopid"_s);
    const auto text = [&entry](const char16_t *key, const QString &absent = u""_s) {
        const QString value = JsonText::stringAt(entry, QString::fromUtf16(key));
        return value.isNull() ? absent : value;
    };
    const PendingReplacement::Entries preferences{{u"shopid"_s, shopid},
                                                  {u"myshop"_s, u"active"_s},
                                                  {u"logo"_s, text(u"logo", u"default.png"_s)},
                                                  {u"boutique"_s, text(u"nom")},
                                                  {u"ntel"_s, text(u"telephone")},
                                                  {u"adresseb"_s, text(u"adresse")},
                                                  {u"role"_s, text(u"role")},
                                                  {u"typebise"_s, text(u"typebise")}};
    // From here the boxes are on their way to the new shop's data: noted
    // first, so that a switch whose synchronisation does not end is
    // finished at the next start, or shown as unfinished.
    QString error;
    try {
        const auto state = PendingReplacement::prepare(shopid, preferences, Session::read().uid);
        if (!PendingReplacement::begin(state, &error)) {
            switchFailed(u"the replacement could not be noted: "_s + error, error);
            return;
        }
    } catch (const BoxError &e) {
        switchFailed(u"indates not readable: "_s + e.message());
        return;
    }
    if (!SyncBoxes::empty(SyncBoxes::shopSwitch(), &error)) {
        switchFailed(u"boxes not emptied: "_s + error, error);
        return;
    }
    // Refused, file and memory still name the shop left.
    QString refused; // the disk's error, when it refused them
    if (!Preferences::instance().setStrings(preferences, &error)) {
        refused = error.isEmpty() ? u"the preferences could not be saved"_s : error;
    }
    // A creation whose answer was lost may have made this very shop: now
    // that it is current, no later press of "Terminer" may take it for the
    // shop that press should create.
    if (const auto noted = PendingCreation::read(); noted && PendingCreation::madeIn(*noted, Json::array({entry}))) {
        QString ended;
        if (!PendingCreation::end(&ended)) {
            qWarning().noquote() << "shop switch: the creation's note stays:" << ended;
        }
    }
    SessionWork::instance().sessionChanged();
    if (!refused.isEmpty()) {
        // The file still names the shop left; the note names this one, and
        // the next synchronisation or start finishes the switch.
        switchFailed(u"the preferences were not saved: "_s + refused, refused);
        return;
    }
    // The synchronisation starts once this hold is gone, and holds in turn.
    m_hold.release();
    if (Navigator *nav = Navigator::instance()) {
        auto *sync = new MakeUpdates;
        nav->pushFromBottom(sync);
        // Should the synchronisation page be closed with the list still here.
        nav->whenClosed(sync, this, [this](const QVariant &) {
            isBusy = false;
            getAllData();
        });
    }
}

void Boutique::switchFailed(const QString &why, const QString &diskError)
{
    qInfo().noquote() << "shop switch stopped:" << why;
    m_hold.release();
    isBusy = false;
    m_starting = false;
    rebuild();
    Alerts::Alert alert;
    // On a disk failure, what helps is room on the disk, not a later try.
    alert.text = diskError.isEmpty() ? failureText() : Startup::writeFailureText(diskError);
    alert.buttons = {u"Sortir"_s};
    alert.warningIcon = true;
    Alerts::show(alert, this);
}
