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
#include "sync/pendingcreation.h"
#include "sync/queueupload.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"
#include "sync/signupqueue.h"
#include "sync/syncboxes.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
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
    TitleBar::whiteOnDark(m_backButton);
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
    m_creationErrorLabel = SignInKit::errorLabel(u"creationErrorLabel"_s, card);
    fields->addWidget(m_creationErrorLabel);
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

QString CreateShop::notCreatedText()
{
    return u"La boutique n'a pas été créée. Appuyez sur « Terminer » pour réessayer."_s;
}

QString CreateShop::unansweredText()
{
    return u"La réponse du service n'est pas arrivée : la boutique a peut-être été créée. "
           u"Appuyez sur « Terminer » pour vérifier et continuer."_s;
}

QString CreateShop::unconfirmedText()
{
    return u"Le service n'a pas confirmé la création : la boutique a peut-être été créée. "
           u"Appuyez sur « Terminer » pour vérifier et continuer."_s;
}

QString CreateShop::noDataText()
{
    return u"La boutique est créée, mais ses données ne sont pas arrivées. Appuyez sur « Terminer » pour réessayer."_s;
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
                                   if (response.isOk()) {
                                       entries = CityOne::listFromJSON(response.body);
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
    failure.clear();
    rebuild();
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
    // What is typed now; a shop an earlier press made keeps the values it
    // was made with (goOn).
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
    busy = false;
    running = false;
    m_hold.release();
    rebuild();
}

void CreateShop::fail(const QString &why, const QString &diskError)
{
    failure = shopId ? noDataText()
        : maybeMade  ? (unconfirmed ? unconfirmedText() : unansweredText())
                     : notCreatedText();
    if (!diskError.isEmpty()) {
        failure += u"\n"_s + Startup::writeFailureText(diskError);
    }
    stop(qPrintable(why));
    SignInKit::reveal(m_creationErrorLabel);
}

std::optional<PendingCreation::State> CreateShop::notedCreation(const Session &session)
{
    std::optional<PendingCreation::State> noted = PendingCreation::read();
    if (!noted && m_note) {
        // The note cannot be read back: what this screen noted still stands.
        noted = m_note;
    }
    if (noted && (noted->uid != session.uid || noted->current != session.shopid)) {
        // Another user's, or asked over another shop (it made no shop of
        // this session's, or its data has come since): not the shop this
        // press asks for.
        qInfo() << "shop creation: an earlier creation, not this one, is dropped";
        endNote();
        noted.reset();
    }
    return noted;
}

void CreateShop::endNote()
{
    m_note.reset();
    QString error;
    if (!PendingCreation::end(&error)) {
        qWarning().noquote() << "shop creation: the note stays:" << error;
    }
}

void CreateShop::createShop()
{
    Connectivity::instance().check(this, [this](bool) {
        const Session session = Session::read();
        // A creation of this session still noted may have made its shop: a
        // failure before it is checked says so.
        const std::optional<PendingCreation::State> noted = notedCreation(session);
        maybeMade = noted.has_value();
        unconfirmed = false;
        bool waiting = false;
        try {
            waiting = Boxes::getUpdates()->isNotEmpty();
        } catch (const BoxError &e) {
            qWarning().noquote() << "shop creation:" << e.message();
        }
        // On every press: changes waiting while a shop is current are that
        // shop's, and go up under its id before anything is sent for the new one.
        if (session.shopid.isEmpty() || !waiting) {
            findCreation(noted);
            return;
        }
        QueueUpload::run(session.shopid, upid, session, this, [this, noted](const QueueUpload::Result &result) {
            if (!result.ok) {
                fail(u"the current shop's changes could not be sent (status %1)"_s.arg(result.response.status),
                     result.diskError);
                return;
            }
            findCreation(noted);
        });
    });
}

void CreateShop::findCreation(std::optional<PendingCreation::State> noted)
{
    const Session session = Session::read();
    // The owner's shops as the service holds them: what an earlier creation
    // made, or, for a new one, what was there before it. An id answered
    // earlier is gone on with only once the list holds it.
    const QUrl url = ServiceEndpoint::url(u"configs"_s, {{u"token"_s, session.token}});
    HttpClient::instance().get(
        url, this,
        [this, noted, session](const HttpResponse &response) {
            // Only the texts that tell the owner's shops apart are kept,
            // read without building the rest of the answer.
            static const QStringList keys{u"shopid"_s, u"role"_s, u"nom"_s, u"logo"_s};
            const std::optional<Json> list
                = response.isOk() ? JsonText::readObjectList(response.body, keys) : std::nullopt;
            const std::optional<QStringList> ids = list ? PendingCreation::shopIds(*list) : std::nullopt;
            if (noted) {
                const std::optional<Json> entry = ids ? PendingCreation::madeIn(*noted, *list) : std::nullopt;
                if (entry) {
                    goOn(*noted, *entry);
                    return;
                }
                if (!ids) {
                    fail(u"the shop list answered %1: the earlier creation cannot be checked"_s.arg(response.status));
                    return;
                }
                // The service made nothing of it: a new creation may go.
                endNote();
                shopId.reset();
                maybeMade = false;
            }
            if (!ids) {
                fail(u"the shop list answered %1: nothing is sent"_s.arg(response.status));
                return;
            }
            sendCreation(session, *ids);
        },
        HttpClient::Limit::Deadline); // the session waits for it
}

void CreateShop::goOn(const PendingCreation::State &noted, const Json &entry)
{
    // The shop is the one the earlier press sent, whatever the form holds
    // now: its values (the owner renames it in "MA BOUTIQUE").
    shopId = JsonText::stringAt(entry, u"shopid"_s);
    maybeMade = false;
    name = noted.nom;
    phone = noted.telephone;
    address = noted.adresse;
    category = noted.typebise;
    ville = noted.ville;
    const QString listedLogo = JsonText::stringAt(entry, u"logo"_s);
    logoText = listedLogo.isEmpty() ? chosenLogo() : listedLogo;
    qInfo() << "shop creation: an earlier creation made the shop, it goes on";
    if (noted.shopid != *shopId) {
        PendingCreation::State known = noted;
        known.shopid = *shopId;
        m_note = known;
        QString error;
        if (!PendingCreation::write(known, &error)) {
            // The note as it was still finds it in the list.
            qWarning().noquote() << "shop creation: the new id is not noted:" << error;
        }
    }
    upload();
}

QString CreateShop::chosenLogo() const
{
    if (logoFile && logoFile->size <= maxLogoBytes) {
        const QByteArray bytes = logoFile->readAll();
        if (!bytes.isEmpty() && bytes.size() <= maxLogoBytes) {
            return QString::fromLatin1(bytes.toBase64());
        }
    }
    return u"default.png"_s;
}

void CreateShop::sendCreation(const Session &session, const QStringList &before)
{
    logoText = chosenLogo();
    PendingCreation::State note;
    note.uid = session.uid;
    note.current = session.shopid;
    note.before = before;
    note.nom = name.value_or(QString());
    note.telephone = phone.value_or(QString());
    note.adresse = address.value_or(QString());
    note.typebise = category.value_or(QString());
    note.ville = ville.value_or(QString());
    QString error;
    if (!PendingCreation::write(note, &error)) {
        fail(u"the creation could not be noted, nothing is sent: "_s + error, error);
        return;
    }
    m_note = note;
    maybeMade = true; // from here until the answer says otherwise
    const QString token = textOf(Preferences::instance().getString(Preferences::tokenKey()));
    const HttpClient::Fields fields = {
        {u"token"_s, token},          {u"nom"_s, note.nom},           {u"telephone"_s, note.telephone},
        {u"adresse"_s, note.adresse}, {u"typebise"_s, note.typebise}, {u"ville"_s, note.ville},
        {u"logo"_s, logoText},
    };
    HttpClient::instance().postMultipart(
        ServiceEndpoint::url(u"createShop"_s), fields, {}, this,
        [this, note](const HttpResponse &response) {
            const std::optional<QString> id = response.isOk() ? PendingCreation::idOf(response.body) : std::nullopt;
            if (!id) {
                // A refusal (4xx), or a request never sent, made nothing.
                // Anything else may have made the shop: a front server's 5xx
                // for a slow service, no answer, one cut or late, a 200
                // whose body is not an id. The note stays; the next press
                // asks the list.
                const bool madeNothing = (response.answered() && response.status >= 400 && response.status < 500)
                    || response.failure == HttpResponse::Failure::Refused;
                if (madeNothing) {
                    endNote();
                    maybeMade = false;
                }
                unconfirmed = response.answered();
                fail(u"createShop answered %1 %2%3"_s.arg(response.status)
                         .arg(response.errorText, response.isOk() ? u" with a body that is not an id"_s : QString()));
                return;
            }
            shopId = *id;
            maybeMade = false;
            PendingCreation::State known = note;
            known.shopid = *shopId;
            m_note = known;
            QString error;
            if (!PendingCreation::write(known, &error)) {
                qWarning().noquote() << "shop creation: the new id is not noted:" << error;
            }
            upload();
        },
        // The session waits for it; a repeat would make a second shop.
        {}, HttpClient::Limit::Deadline, HttpClient::Resend::Never);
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
            fail(u"what waits in the queue could not be sorted: "_s + result.error, result.error);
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
                screen->fail(result.outcome == Outcome::Offline        ? u"offline at the download"_s
                                 : result.outcome == Outcome::Busy     ? u"another download is running"_s
                                 : result.outcome == Outcome::Outdated ? u"the session changed"_s
                                                                       : u"the download brought nothing"_s,
                             result.diskError);
            }
            return;
        }
        // The new shop's data is here: its creation is over.
        if (screen) {
            screen->endNote();
            screen->stop("done");
        } else if (QString error; !PendingCreation::end(&error)) {
            qWarning().noquote() << "shop creation: the note stays:" << error;
        }
        if (Navigator *nav = Navigator::instance(); nav && SessionWork::instance().isCurrent(generation)) {
            nav->replaceWithHome();
        }
    });
}

bool CreateShop::leavable() const
{
    // As a page (the onboarding, over the password screen) the screen stays
    // while its press runs, and once it has made a shop whose data is not
    // here yet: "Terminer" goes on with that shop. Opened from the shop
    // list, a dialog, it may be closed: a shop made meanwhile is one of the
    // owner's shops the service lists there, and the next creation's press
    // finds it through the note.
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
    SignInKit::showError(m_creationErrorLabel, failure);
    m_backButton->setEnabled(leavable());
}
