#include "registration/create_shop.h"

#include "common/appfonts.h"
#include "common/roundpicture.h"
#include "crm/busybutton.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/net/serviceendpoint.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "registration/signinchecks.h"
#include "registration/signinkit.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/queueupload.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"
#include "sync/signupqueue.h"
#include "sync/syncboxes.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t cameraIcon = u'\uF030';

QString textOf(const QString &value)
{
    return value.isNull() ? u""_s : value;
}

// A dropdown's place: a text (empty, or the fetch failure) or the dropdown.
QStackedWidget *place(const QString &name, QComboBox **combo, const QString &placeholder, QWidget *parent)
{
    auto *stack = new QStackedWidget(parent);
    auto *text = new QLabel(stack);
    text->setObjectName(name + u"Label"_s);
    text->setStyleSheet(u"color: #D32F2F;"_s);
    stack->addWidget(text);
    auto *box = new QComboBox(stack);
    box->setObjectName(name + u"ComboBox"_s);
    box->setPlaceholderText(placeholder);
    box->setMinimumHeight(40);
    stack->addWidget(box);
    stack->setFixedHeight(44);
    *combo = box;
    return stack;
}

void fillChoices(QComboBox *box, const QList<CityOne> &entries, const std::optional<QString> &chosen)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (const CityOne &entry : entries) {
        box->addItem(entry.nom.toUpper(), entry.id);
    }
    box->setCurrentIndex(chosen ? box->findData(*chosen) : -1);
}

} // namespace

CreateShop::CreateShop(QWidget *parent)
    : QWidget(parent)
    , upid(RecordText::newId())
{
    setObjectName(u"createShopWidget"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFFF5F5F5));
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"titleBarWidget"_s);
    bar->setFixedHeight(56);
    bar->setStyleSheet(u"#titleBarWidget { background: %1; }"_s.arg(SignInKit::blue.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    m_backButton = TitleBar::backArrow(u"backButton"_s, bar);
    m_backButton->setStyleSheet(u"QToolButton { color: white; } QToolButton:disabled { color: #8FA8D8; }"_s);
    barRow->addWidget(m_backButton);
    auto *title = new QLabel(u"Créer un nouveau Business"_s, bar);
    title->setObjectName(u"titleLabel"_s);
    title->setFont(AppFonts::poppinsFont(18, QFont::DemiBold));
    title->setStyleSheet(u"color: white;"_s);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 20, 24, 20);

    // The logo with its camera button on the lower right edge.
    auto *logoBox = new QWidget(content);
    logoBox->setFixedSize(80, 80);
    m_logoPicture = new RoundPicture(80, 3, SignInKit::blue, u"images/shop.svg"_s, logoBox);
    m_logoPicture->setObjectName(u"logoPicture"_s);
    m_logoPicture->setGeometry(0, 0, 80, 80);
    auto *camera = new QToolButton(logoBox);
    camera->setObjectName(u"cameraButton"_s);
    camera->setText(QString(QChar(cameraIcon)));
    QFont cameraFont(AppFonts::icons());
    cameraFont.setPixelSize(12);
    cameraFont.setWeight(QFont::Black);
    camera->setFont(cameraFont);
    camera->setStyleSheet(u"QToolButton { background: white; color: %1; border: 1px solid #DDDDDD; "
                          u"border-radius: 13px; }"_s.arg(SignInKit::blue.name()));
    camera->setCursor(Qt::PointingHandCursor);
    camera->setGeometry(54, 54, 26, 26);
    contentColumn->addWidget(logoBox, 0, Qt::AlignHCenter);

    auto *card = SignInKit::card(u"formFrame"_s, content);
    auto *fields = new QVBoxLayout(card);
    fields->setContentsMargins(20, 18, 20, 18);
    fields->setSpacing(6);

    fields->addWidget(SignInKit::caption(u"Nom de votre boutique"_s, card));
    m_nomLineEdit = new QLineEdit(card);
    m_nomLineEdit->setObjectName(u"nomLineEdit"_s);
    m_nomLineEdit->setMinimumHeight(40);
    fields->addWidget(m_nomLineEdit);
    m_nomErrorLabel = SignInKit::errorLabel(u"nomErrorLabel"_s, card);
    fields->addWidget(m_nomErrorLabel);

    fields->addWidget(SignInKit::caption(u"Téléphone professionel"_s, card));
    fields->addWidget(SignInKit::phoneRow(u"telephoneLineEdit"_s, &m_telephoneLineEdit, card));
    m_telephoneErrorLabel = SignInKit::errorLabel(u"telephoneErrorLabel"_s, card);
    fields->addWidget(m_telephoneErrorLabel);

    fields->addWidget(SignInKit::caption(u"Catégorie"_s, card));
    m_categoryPlace = place(u"category"_s, &m_categoryComboBox, u"Catégorie"_s, card);
    fields->addWidget(m_categoryPlace);
    m_categoryErrorLabel = SignInKit::errorLabel(u"categoryErrorLabel"_s, card);
    fields->addWidget(m_categoryErrorLabel);

    fields->addWidget(SignInKit::caption(u"Ville"_s, card));
    m_villePlace = place(u"ville"_s, &m_villeComboBox, u"Ville"_s, card);
    fields->addWidget(m_villePlace);
    m_villeErrorLabel = SignInKit::errorLabel(u"villeErrorLabel"_s, card);
    fields->addWidget(m_villeErrorLabel);

    fields->addWidget(SignInKit::caption(u"Adresse"_s, card));
    m_adresseLineEdit = new QLineEdit(card);
    m_adresseLineEdit->setObjectName(u"adresseLineEdit"_s);
    m_adresseLineEdit->setMinimumHeight(40);
    fields->addWidget(m_adresseLineEdit);
    m_adresseErrorLabel = SignInKit::errorLabel(u"adresseErrorLabel"_s, card);
    fields->addWidget(m_adresseErrorLabel);

    m_terminerButton = new BusyButton(u"Terminer"_s, u"terminerButton"_s, SignInKit::blue, card);
    fields->addSpacing(8);
    fields->addWidget(m_terminerButton);
    contentColumn->addWidget(card);
    contentColumn->addStretch(1);

    connect(m_backButton, &QToolButton::clicked, this, &CreateShop::close);
    connect(camera, &QToolButton::clicked, this, &CreateShop::choosePicture);
    connect(m_terminerButton, &QPushButton::clicked, this, &CreateShop::pressTerminer);
    connect(m_categoryComboBox, &QComboBox::activated, this,
            [this](int index) { category = m_categoryComboBox->itemData(index).toString(); });
    connect(m_villeComboBox, &QComboBox::activated, this,
            [this](int index) { ville = m_villeComboBox->itemData(index).toString(); });

    getCategory();
    getVille();
    rebuild();
}

QSize CreateShop::sizeHint() const
{
    return {720, 760};
}

void CreateShop::getCategory()
{
    fetch(u"catalogue&all=yes"_s, &categories);
}

void CreateShop::getVille()
{
    fetch(u"ville"_s, &villes);
}

void CreateShop::fetch(const QString &operation, std::optional<QList<CityOne>> *list)
{
    HttpClient::instance().get(ServiceEndpoint::url(operation), this,
                               [this, operation, list](const HttpResponse &response) {
                                   if (!response.answered()) {
                                       // No connection: the place stays as it is; "Terminer" asks again.
                                       qInfo().noquote() << operation << "not answered:" << response.errorText;
                                       return;
                                   }
                                   std::optional<QList<CityOne>> entries;
                                   const QJsonDocument doc = QJsonDocument::fromJson(response.body);
                                   if (response.isOk() && doc.isArray()) {
                                       entries = CityOne::listFromJSON(doc.array());
                                   }
                                   if (!entries) {
                                       qInfo().noquote() << operation << "answered" << response.status
                                                         << "without a usable list";
                                       fetchFailed = true;
                                       fetchFailure = fetchFailureText();
                                   } else {
                                       *list = *entries;
                                   }
                                   rebuild();
                               });
}

void CreateShop::categoryList()
{
    if (categories && m_shownCategories != categories->size()) {
        fillChoices(m_categoryComboBox, *categories, category);
        m_shownCategories = int(categories->size());
    }
}

void CreateShop::villeList()
{
    const QList<CityOne> entries = villes.value_or(QList<CityOne>());
    if (m_shownVilles != entries.size()) {
        fillChoices(m_villeComboBox, entries, ville);
        m_shownVilles = int(entries.size());
    }
}

void CreateShop::choosePicture()
{
    FileChooser::pickImage(this, this, [this](const std::optional<PickedFile> &file) {
        if (!file) {
            return;
        }
        logoFile = file;
        m_logoPicture->setPicture(QString::fromLatin1(file->readAll().toBase64()));
        rebuild();
    });
}

bool CreateShop::validate()
{
    const QString nomError = m_nomLineEdit->text().isEmpty() ? u"Veillez saisir le nom de votre boutique"_s : QString();
    const QString phoneError = SignInChecks::phoneError(m_telephoneLineEdit->text());
    const QString categoryError = category ? QString() : u"Veillez choisir une catégorie"_s;
    const QString villeError = ville ? QString() : u"Veillez choisir une ville"_s;
    const QString adresseError = m_adresseLineEdit->text().isEmpty() ? u"Veillez saisir une adresse"_s : QString();
    SignInKit::showError(m_nomErrorLabel, nomError);
    SignInKit::showError(m_telephoneErrorLabel, phoneError);
    SignInKit::showError(m_categoryErrorLabel, categoryError);
    SignInKit::showError(m_villeErrorLabel, villeError);
    SignInKit::showError(m_adresseErrorLabel, adresseError);
    return nomError.isNull() && phoneError.isNull() && categoryError.isNull() && villeError.isNull()
        && adresseError.isNull();
}

void CreateShop::pressTerminer()
{
    if (running) {
        return;
    }
    // Without both lists there is nothing to choose from: ask for them again.
    if (!categories || !villes) {
        fetchFailed = false;
        fetchFailure.clear();
        if (!categories) {
            getCategory();
        }
        if (!villes) {
            getVille();
        }
        rebuild();
        return;
    }
    if (!validate()) {
        return;
    }
    name = m_nomLineEdit->text();
    phone = m_telephoneLineEdit->text();
    address = m_adresseLineEdit->text();
    busy = true;
    running = true;
    rebuild();
    SessionWork::instance().whenIdle(this, [this] {
        m_hold = SessionWork::instance().hold(u"shop creation"_s);
        m_generation = SessionWork::instance().generation();
        createShop();
    });
}

void CreateShop::stop(const char *why)
{
    qInfo().noquote() << "shop creation:" << why;
    running = false;
    m_hold.release();
    rebuild();
}

void CreateShop::createShop()
{
    Connectivity::instance().check(this, [this](bool) {
        const Session session = Session::read();
        bool waiting = false;
        try {
            waiting = Boxes::getUpdates()->isNotEmpty();
        } catch (const BoxError &e) {
            qWarning().noquote() << "shop creation:" << e.message();
        }
        // On every press: changes waiting while a shop is current are that
        // shop's, and go up under its id before anything is sent for the new one.
        if (session.shopid.isEmpty() || !waiting) {
            shopId ? upload() : sendCreation();
            return;
        }
        QueueUpload::run(session.shopid, upid, session, this, [this](const QueueUpload::Result &result) {
            if (!result.ok) {
                stop(qPrintable(u"the current shop's changes could not be sent (status %1)"_s.arg(
                    result.response.status)));
                return;
            }
            // Created by an earlier press: go on from the upload, without a second shop.
            shopId ? upload() : sendCreation();
        });
    });
}

void CreateShop::sendCreation()
{
    logoText = u"default.png"_s;
    if (logoFile && logoFile->size <= maxLogoBytes) {
        const QByteArray bytes = logoFile->readAll();
        if (!bytes.isEmpty() && bytes.size() <= maxLogoBytes) {
            logoText = QString::fromLatin1(bytes.toBase64());
        }
    }
    const QString token = textOf(Preferences::instance().getString(Preferences::tokenKey()));
    const HttpClient::Fields fields = {
        {u"token"_s, token},
        {u"nom"_s, name.value_or(QString())},
        {u"telephone"_s, phone.value_or(QString())},
        {u"adresse"_s, address.value_or(QString())},
        {u"typebise"_s, category.value_or(QString())},
        {u"ville"_s, ville.value_or(QString())},
        {u"logo"_s, logoText},
    };
    HttpClient::instance().postMultipart(ServiceEndpoint::url(u"createShop"_s), fields, {}, this,
                                         [this](const HttpResponse &response) {
                                             if (!response.isOk() || response.body.isEmpty()) {
                                                 stop(qPrintable(u"createShop answered %1"_s.arg(response.status)));
                                                 return;
                                             }
                                             // The whole body is the id, as it came.
                                             shopId = QString::fromUtf8(response.body);
                                             upload();
                                         },
                                         {}, HttpClient::Limit::Deadline); // the session waits for it
}

void CreateShop::upload()
{
    Session session = Session::read();
    if (!session.shopid.isEmpty()) {
        // A shop is current: what waits in the queue is its own (sent above,
        // or made since), never the new shop's.
        makeIndates();
        return;
    }
    // The owner's changes made before any shop (the account) belong to the
    // new shop; what another person's sign-up left goes nowhere.
    session.shopid = *shopId;
    SignUpQueue::run(SignUpQueue::Road::ShopCreation, *shopId, upid, session, this, [this](const auto &result) {
        if (result.refused) {
            stop("what waits in the queue could not be sorted");
            return;
        }
        if (!result.ok) {
            // The changes stay queued for the next synchronisation.
            qInfo().noquote() << "shop creation: the queue was not taken (status" << result.response.status << ")";
        }
        makeIndates();
    });
}

void CreateShop::makeIndates()
{
    ShopDownload::Request r;
    r.variant = SyncVariant::ShopCreation;
    r.upid = upid;
    r.session = Session::read();
    // Over another shop the new one starts clean: everything a synchronisation
    // replaces goes, the team and the register included (the user's own
    // account is kept by the download). At the onboarding the owner's
    // account and the queue made before any shop existed stay.
    r.emptied = r.session.shopid.isEmpty() ? SyncBoxes::shopCreation() : SyncBoxes::synchronisation();
    r.session.shopid = *shopId;
    r.shopid = *shopId;
    // The new shop is current only with its data: written with the boxes.
    r.preferences = {{u"shopid"_s, *shopId},
                     {u"role"_s, u"4"_s},
                     {u"valid"_s, u"1"_s},
                     {u"myshop"_s, u"active"_s},
                     {u"logo"_s, logoText},
                     {u"boutique"_s, name.value_or(QString())},
                     {u"ntel"_s, phone.value_or(QString())},
                     {u"ville"_s, ville.value_or(QString())},
                     {u"adresseb"_s, address.value_or(QString())},
                     {u"typebise"_s, category.value_or(QString())},
                     {u"connect"_s, Startup::loggedInMarker()}};
    r.generation = m_generation;
    // Once sent, the download ends the road even when this screen (or the
    // dialog holding it) was closed meanwhile; from here it holds SessionWork.
    QPointer<CreateShop> screen(this);
    const quint64 generation = m_generation;
    ShopDownload::instance().run(r, nullptr, [screen, generation](const ShopDownload::Result &result) {
        using Outcome = ShopDownload::Outcome;
        if (result.outcome != Outcome::Replaced) {
            if (screen) {
                screen->stop(result.outcome == Outcome::Offline ? "offline at the download"
                                 : result.outcome == Outcome::Busy ? "another download is running"
                                 : result.outcome == Outcome::Outdated ? "the session changed"
                                                                       : "the download brought nothing");
            }
            return;
        }
        if (screen) {
            screen->stop("done");
        }
        if (Navigator *nav = Navigator::instance(); nav && SessionWork::instance().isCurrent(generation)) {
            nav->replaceWithHome();
        }
    });
}

bool CreateShop::leavable() const
{
    // As a page (the onboarding, over the password screen) the screen stays
    // from the press until its road ends: left while "?e=createShop" or the
    // upload is out, or with a shop made whose data is not here yet, it
    // would drop the new shop's id, and "Connexion" would then make a second
    // shop. Opened from the shop list, a dialog, it may be closed: a shop
    // made meanwhile is one of the owner's shops the service lists there.
    Navigator *nav = Navigator::instance();
    const bool page = nav && nav->pageOf(this) == this;
    return !page || (!running && !shopId);
}

void CreateShop::close()
{
    if (!leavable()) {
        return;
    }
    if (Navigator *nav = Navigator::instance()) {
        nav->close(this);
    }
}

void CreateShop::rebuild()
{
    // Both places follow the failure flag and the categories' arrival.
    const int shown = fetchFailed || !categories ? 0 : 1;
    m_categoryPlace->setCurrentIndex(shown);
    m_villePlace->setCurrentIndex(shown);
    m_categoryPlace->findChild<QLabel *>(u"categoryLabel"_s)->setText(fetchFailed ? fetchFailure : QString());
    m_villePlace->findChild<QLabel *>(u"villeLabel"_s)->setText(fetchFailed ? fetchFailure : QString());
    categoryList();
    villeList();
    m_terminerButton->setBusy(busy);
    m_backButton->setEnabled(leavable());
}
