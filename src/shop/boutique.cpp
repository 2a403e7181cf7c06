#include "shop/boutique.h"

#include "common/appfonts.h"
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
#include "shop/shopcarddelegate.h"
#include "shop/shoplistmodel.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor kBlue(0xFF003FA2);
const QColor kAmber(0xFFFFC107);
constexpr int kCardSpacing = 5;

enum StackPage { Progress = 0, Empty = 1, Cards = 2 };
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
    // Room around the cards, outside the view so that its scroll bar keeps to the edge.
    auto *cards = new QWidget(m_stack);
    ViewKit::fillBackground(cards, Qt::white);
    auto *cardsColumn = new QVBoxLayout(cards);
    cardsColumn->setContentsMargins(20 - kCardSpacing, 20 - kCardSpacing, 0, 0);
    m_model = new ShopListModel(this);
    m_view = new QListView(cards);
    m_view->setObjectName(u"shopsListView"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setViewMode(QListView::IconMode);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(true);
    m_view->setSpacing(kCardSpacing);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setItemDelegate(new ShopCardDelegate(m_view));
    m_view->setModel(m_model);
    // The double tap is taken here: the view's own signal also needs a press
    // on the same card just before, which not every source of double clicks sends.
    m_view->viewport()->installEventFilter(this);
    cardsColumn->addWidget(m_view);
    m_stack->addWidget(cards);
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
    std::vector<ShopListModel::Shop> kept;
    try {
        kept = ShopListModel::shopsIn(*openBox());
    } catch (const BoxError &e) {
        qWarning().noquote() << "shops not readable:" << e.message();
    }
    m_model->setShops(std::move(kept));
    m_loading = false;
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
    m_stack->setCurrentIndex(m_model->rowCount() == 0 ? Empty : Cards);
}

bool Boutique::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex index = m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (index.isValid()) {
            getShop(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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
    if (isBusy || m_starting || index < 0 || index >= m_model->rowCount()) {
        return;
    }
    const Json entry = m_model->entry(index);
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
    // On disk before the preferences name the new shop: a cut between the
    // two must not leave them naming it over the old shop's products.
    if (!SyncBoxes::emptyOnDisk(SyncBoxes::shopSwitch(), &error)) {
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
