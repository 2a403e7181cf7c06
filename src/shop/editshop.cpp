/*
 * Edits the shop's own details. The constructor lays out the logo, name, phone, address, category,
 * paper size and VAT fields; getShop then fills them from the preferences and getCategory fetches
 * the category list from the service. rebuild redraws everything from the member state (photo,
 * categories, chosen values, isBusy, saveFailure), so each handler only changes state and calls
 * it. Pressing Mettre à jour validates, copies the fields and calls editShop, which sends one
 * updateShop change. On its outcome, editShop notes the values and writes them to the preferences
 * in one go, then reloads and closes the editor or shows why the save failed.
 */
#include "shop/editshop.h"

#include "common/appfonts.h"
#include "common/masktextinputformatter.h"
#include "common/roundpicture.h"
#include "common/utility.h"
#include "common/viewkit.h"
#include "crm/busybutton.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "sync/pendingshopedit.h"
#include "vente/addeur_client.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The editor's accent blue, used for the title bar, the logo ring and the update button.
const QColor kBlue(0xFF003FA2);
// The phone's input mask, nine digits grouped two, three, two and two; its length is also the
// field's maximum.
const QString kPhoneMask = u"00 000 00 00"_s;

// A missing key gives a null string and so no value, which keeps a key never set apart from a
// stored empty value.
std::optional<QString> preference(const QString &key)
{
    const QString value = Preferences::instance().getString(key);
    return value.isNull() ? std::nullopt : std::optional<QString>(value);
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return ViewKit::label(text, AppFonts::poppinsFont(13, QFont::Medium), QString(), parent);
}

// Starts hidden; showError shows it only while it holds text.
QLabel *errorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(u"color: #D32F2F;"_s);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showError(QLabel *label, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedHeight(40);
    return edit;
}

// The glyph and the label sit on two lines. The font lists Poppins and then the icon font, so a
// glyph not found in Poppins is drawn from the icon font.
QToolButton *sourceButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QString(QChar(0xF030)) + u"\n"_s + text);
    QFont font = AppFonts::poppinsFont(14, QFont::Medium);
    font.setFamilies({AppFonts::poppins(), AppFonts::icons()});
    button->setFont(font);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"color: #003FA2;"_s);
    return button;
}

// The picture's base64 text, or nothing when the file cannot be read now.
std::optional<QString> pictureText(const PickedFile &file)
{
    // There is no size check here because takePhoto has already dropped files above maxLogoBytes.
    // An empty read, as for a file removed since the pick, gives nothing, so callers fall back to
    // the stored logo.
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromLatin1(bytes.toBase64());
}
} // namespace

// logo is the text shown while no new photo is chosen; upid, made once, identifies every
// updateShop request this editor sends.
EditShop::EditShop(const QString &logo, QWidget *parent)
    : QWidget(parent)
    , logo(logo)
    , upid(RecordText::newId())
{
    setObjectName(u"editShopWidget"_s);
    ViewKit::fillBackground(this, QColor(0xFFF5F5F5));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *title = new TitleBar(u"MA BOUTIQUE"_s, true, this);
    ViewKit::fillBackground(title, kBlue);
    title->setAccent(Qt::white);
    // When the title bar has a back button, it is restyled to stand out on the blue bar.
    if (auto *back = title->findChild<QToolButton *>(u"backButton"_s)) {
        TitleBar::whiteOnDark(back);
    }
    page->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *area = new QWidget(scroll);
    ViewKit::fillBackground(area, QColor(0xFFF5F5F5));
    scroll->setWidget(area);
    page->addWidget(scroll, 1);
    auto *centre = new QHBoxLayout(area);
    auto *columnWidget = new QWidget(area);
    // The form is a 500-pixel column centred between two stretches inside the scroll area.
    columnWidget->setFixedWidth(500);
    centre->addStretch();
    centre->addWidget(columnWidget);
    centre->addStretch();
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(12);

    // The logo with its camera button on the lower right.
    auto *logoBox = new QWidget(columnWidget);
    logoBox->setFixedSize(120, 120);
    m_logo = new RoundPicture(120, 3, kBlue, u"images/default.svg"_s, logoBox);
    m_logo->setObjectName(u"logoRoundPicture"_s);
    auto *camera = new QPushButton(QString(QChar(0xF030)), logoBox);
    camera->setObjectName(u"cameraButton"_s);
    camera->setCursor(Qt::PointingHandCursor);
    camera->setFixedSize(35, 35);
    // Puts the 35-pixel camera button in the lower right corner of the 120-pixel logo box.
    camera->move(120 - 35, 120 - 35);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(15);
    icon.setWeight(QFont::Black);
    camera->setFont(icon);
    camera->setStyleSheet(u"QPushButton { background: white; color: #003FA2; border-radius: 17px; border: none; }"_s);
    connect(camera, &QPushButton::clicked, this, &EditShop::openPhotoSheet);
    column->addWidget(logoBox, 0, Qt::AlignHCenter);

    auto *card = new QFrame(columnWidget);
    card->setObjectName(u"editShopCardFrame"_s);
    card->setStyleSheet(u"#editShopCardFrame { background: white; border-radius: 12px; }"_s);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(6);
    column->addWidget(card);
    column->addStretch();

    form->addWidget(fieldLabel(u"Nom de votre boutique"_s, card));
    m_nom = lineEdit(u"nomLineEdit"_s, card);
    form->addWidget(m_nom);
    m_nomError = errorLabel(u"nomErrorLabel"_s, card);
    form->addWidget(m_nomError);

    form->addWidget(fieldLabel(u"Téléphone"_s, card));
    m_telephone = lineEdit(u"telephoneLineEdit"_s, card);
    m_telephone->setInputMethodHints(Qt::ImhDigitsOnly);
    m_telephone->setMaxLength(kPhoneMask.size());
    new MaskTextInputFormatter(kPhoneMask, m_telephone);
    form->addWidget(m_telephone);
    m_telephoneError = errorLabel(u"telephoneErrorLabel"_s, card);
    form->addWidget(m_telephoneError);

    form->addWidget(fieldLabel(u"Adresse"_s, card));
    m_adresse = lineEdit(u"adresseLineEdit"_s, card);
    form->addWidget(m_adresse);

    // Holds the category text, list and error together, so rebuild can hide the whole choice once
    // the shop has sales.
    m_categoryPlace = new QWidget(card);
    m_categoryPlace->setObjectName(u"categoryPlaceWidget"_s);
    auto *categoryColumn = new QVBoxLayout(m_categoryPlace);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    m_categoryText = ViewKit::label(QString(), AppFonts::poppinsFont(13), u"categoryTextLabel"_s, m_categoryPlace);
    categoryColumn->addWidget(m_categoryText);
    m_category = new QComboBox(m_categoryPlace);
    m_category->setObjectName(u"categoryComboBox"_s);
    m_category->setPlaceholderText(u"Catégorie"_s);
    m_category->setFixedHeight(40);
    categoryColumn->addWidget(m_category);
    m_categoryError = errorLabel(u"categoryErrorLabel"_s, m_categoryPlace);
    categoryColumn->addWidget(m_categoryError);
    // activated fires only on a user's choice, not on the setCurrentIndex calls in rebuild, so
    // rebuild never overwrites chosenCategory.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        chosenCategory = m_category->itemData(index).toString();
        rebuild();
    });
    form->addWidget(m_categoryPlace);

    auto *row = new QHBoxLayout;
    auto *paperColumn = new QVBoxLayout;
    paperColumn->addWidget(fieldLabel(u"Taille papier"_s, card));
    m_paper = new QComboBox(card);
    m_paper->setObjectName(u"paperSizeComboBox"_s);
    m_paper->setPlaceholderText(u"Taille papier"_s);
    m_paper->setFixedSize(240, 40);
    // The item data "80" and "58" are what chosenPaper and the paperSize preference hold.
    m_paper->addItem(u"80 mm"_s, u"80"_s);
    m_paper->addItem(u"58 mm"_s, u"58"_s);
    connect(m_paper, &QComboBox::activated, this, [this](int index) {
        chosenPaper = m_paper->itemData(index).toString();
        rebuild();
    });
    paperColumn->addWidget(m_paper);
    row->addLayout(paperColumn);
    auto *tvaColumn = new QVBoxLayout;
    tvaColumn->addWidget(fieldLabel(u"TVA"_s, card));
    m_tva = lineEdit(u"tvaLineEdit"_s, card);
    m_tva->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits only; together with the clamp below, "30" becomes "25" while "7" stays.
    m_tva->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_tva));
    m_tva->addAction(new QAction(QString(QChar(u'%')), m_tva), QLineEdit::TrailingPosition);
    // The rate never goes past 25 %.
    connect(m_tva, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (!text.isEmpty() && (!ok || value >= 25)) {
            m_tva->setText(u"25"_s);
        }
    });
    tvaColumn->addWidget(m_tva);
    row->addLayout(tvaColumn, 1);
    form->addLayout(row);

    form->addSpacing(10);
    m_update = new BusyButton(u"Mettre à jour"_s, u"mettreAJourButton"_s, kBlue, card);
    connect(m_update, &QPushButton::clicked, this, &EditShop::onMettreAJour);
    form->addWidget(m_update);
    m_saveError = errorLabel(u"saveErrorLabel"_s, card);
    form->addWidget(m_saveError);

    // The fields are filled from the preferences first; the categories arrive later and select
    // chosenCategory when rebuild runs again.
    getShop();
    getCategory();
}

QString EditShop::nomError(const QString &nom)
{
    // Unaccented letters and spaces only, at least one: "Chez Awa" passes, while "Shop 2" and an
    // empty name fail. A null string means the name is valid.
    static const QRegularExpression letters(u"^[a-z A-Z]+$"_s);
    return letters.match(nom).hasMatch() ? QString() : u"Veillez saisir le nom de votre boutique"_s;
}

void EditShop::getShop()
{
    // Every key is read anew, so after a save this reloads exactly what was written.
    boutique = preference(u"boutique"_s);
    ntel = preference(u"ntel"_s);
    storedLogo = preference(u"logo"_s);
    adresseb = preference(u"adresseb"_s);
    tva = preference(u"tva"_s);
    paperSize = preference(u"paperSize"_s);
    caisse = preference(u"caisse"_s);
    shopid = preference(u"shopid"_s);
    typebise = preference(u"typebise"_s);
    // The choices start from what is stored; only a user's pick in a combo changes them.
    chosenPaper = paperSize;
    chosenCategory = typebise;
    m_nom->setText(boutique.value_or(QString()));
    // The stored number goes through the mask so the field shows it grouped as typing would.
    m_telephone->setText(MaskTextInputFormatter::apply(kPhoneMask, ntel.value_or(QString())));
    m_adresse->setText(adresseb.value_or(QString()));
    m_tva->setText(tva.value_or(QString()));
    rebuild();
}

void EditShop::getCategory()
{
    // Reset for the new fetch; a request that gets no answer leaves it false.
    fetchFailed = false;
    const QPointer<EditShop> self(this);
    HttpClient::instance().get(ServiceEndpoint::url(u"catalogue&all=yes"_s), this, [self](const HttpResponse &r) {
        if (!self || !r.answered()) {
            return; // no answer: the place stays empty and the stored category is kept
        }
        // Any status other than 200 shows the error text. A 200 whose body does not parse keeps
        // the previous list and is only logged.
        if (r.status != 200) {
            self->fetchFailed = true;
        } else {
            QString error;
            const std::optional<QList<CityOne>> list = CityOne::listFromJSON(r.body, &error);
            if (list) {
                self->categories = list;
            } else {
                qInfo().noquote() << "categories not read:" << error;
            }
        }
        self->rebuild();
    });
}

void EditShop::rebuild()
{
    // A new photo is shown only while it can be read; otherwise, and with no photo, the logo given
    // to the constructor is shown.
    if (photo) {
        m_logo->setPicture(pictureText(*photo).value_or(logo));
    } else {
        m_logo->setPicture(logo);
    }

    // The category can be chosen only while there are no sales; a box that cannot be read leaves
    // noSale false and hides the choice.
    bool noSale = false;
    try {
        noSale = Boxes::getVentes()->length() == 0;
    } catch (const BoxError &e) {
        qWarning().noquote() << "sales not readable:" << e.message();
    }
    m_categoryPlace->setVisible(noSale);
    // The list shows only after a fetch that succeeded and parsed. Otherwise the text takes its
    // place, showing the fetch error, or nothing while the answer is missing.
    const bool listShown = !fetchFailed && categories.has_value();
    m_categoryText->setVisible(!listShown);
    m_categoryText->setText(fetchFailed ? u"Error during fetching data"_s : QString());
    m_category->setVisible(listShown);
    // The list is refilled only when its size differs from the fetched one, so an ordinary rebuild
    // does not reset it. Names are upper-cased and each item's data is the category id.
    if (listShown && m_category->count() != categories->size()) {
        m_category->clear();
        for (const CityOne &category : std::as_const(*categories)) {
            m_category->addItem(category.nom.toUpper(), category.id);
        }
    }
    if (listShown) {
        // An unknown or missing category gives -1, which shows the placeholder.
        m_category->setCurrentIndex(chosenCategory ? m_category->findData(*chosenCategory) : -1);
    } else {
        // With the list hidden, its error is hidden too, so an old message does not linger.
        m_categoryError->hide();
    }
    // As for the category, an unknown or missing paper size shows the placeholder.
    m_paper->setCurrentIndex(chosenPaper ? m_paper->findData(*chosenPaper) : -1);
    m_update->setBusy(isBusy);
    showError(m_saveError, saveFailure);
}

QWidget *EditShop::bottonSheet()
{
    // A new sheet is built on every call; both buttons lead to takePhoto with their own source.
    auto *sheet = new QFrame;
    sheet->setObjectName(u"photoSourceSheet"_s);
    sheet->setStyleSheet(u"#photoSourceSheet { background: white; }"_s);
    sheet->setFixedHeight(100);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 8);
    auto *title = new QLabel(u"Choisir une photo"_s, sheet);
    title->setFont(AppFonts::poppinsFont(16, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    auto *gallery = sourceButton(u"Galery"_s, u"galeryButton"_s, sheet);
    auto *camera = sourceButton(u"Caméra"_s, u"cameraSourceButton"_s, sheet);
    connect(gallery, &QToolButton::clicked, this, [this] { takePhoto(PhotoSource::Gallery); });
    connect(camera, &QToolButton::clicked, this, [this] { takePhoto(PhotoSource::Camera); });
    row->addStretch(1);
    row->addWidget(gallery);
    row->addStretch(1);
    row->addWidget(camera);
    row->addStretch(1);
    column->addLayout(row);
    return sheet;
}

void EditShop::openPhotoSheet()
{
    if (Navigator *nav = Navigator::instance()) {
        // The sheet is kept so takePhoto can close it once the pick returns.
        m_photoSheet = nav->showBottomSheet(bottonSheet());
    }
}

void EditShop::takePhoto(PhotoSource source)
{
    PhotoPicker::pickPhoto(this, source, this, [this](const std::optional<PickedFile> &picked) {
        // A cancel drops a picture chosen before; so does a picture too large
        // for the service to take.
        photo = picked;
        if (photo && photo->size > maxLogoBytes) {
            qInfo() << "logo not taken: larger than" << maxLogoBytes << "bytes";
            photo.reset();
        }
        rebuild();
        // The sheet is closed after every pick, cancelled or not.
        if (m_photoSheet) {
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(m_photoSheet);
            }
        }
    });
}

bool EditShop::validate()
{
    // All three checks run, so every error shows at once rather than only the first.
    const QString nom = nomError(m_nom->text());
    const QString telephone = AddeurC::telephoneError(m_telephone->text());
    showError(m_nomError, nom);
    showError(m_telephoneError, telephone);
    QString category;
    // A category is required only when the choice is on screen (no sales and a fetched list) and
    // nothing is selected. isVisibleTo asks about visibility within this editor, whether or not
    // the editor itself is shown.
    if (m_categoryPlace->isVisibleTo(this) && m_category->isVisibleTo(this) && m_category->currentIndex() < 0) {
        category = u"Veillez choisir une catégorie"_s;
    }
    showError(m_categoryError, category);
    // Each check gives a null string on success.
    return nom.isNull() && telephone.isNull() && category.isNull();
}

void EditShop::onMettreAJour()
{
    // Presses during a save and invalid forms stop here; validate has already shown the errors.
    if (isBusy || !validate()) {
        return;
    }
    // The typed values replace the stored ones only now; editShop sends these, not the fields.
    boutique = m_nom->text();
    ntel = m_telephone->text();
    adresseb = m_adresse->text();
    tva = m_tva->text();
    isBusy = true;
    // An earlier failure message is cleared, and rebuild turns the button busy.
    saveFailure.clear();
    rebuild();
    editShop();
}

void EditShop::editShop()
{
    const Session session = Session::read();
    // Holds the new photo's text only when a photo is chosen and still readable.
    std::optional<QString> chosenLogo;
    if (photo) {
        chosenLogo = pictureText(*photo);
    }
    // A shop without a stored logo keeps the "no picture" marker.
    const QString logoText = chosenLogo.value_or(storedLogo.value_or(u"default.png"_s));
    const QString nom = boutique.value_or(QString());
    const QString tel = ntel.value_or(QString());
    const QString adresse = adresseb.value_or(QString());
    const QString tvaText = tva.value_or(QString());
    const QString category = chosenCategory.value_or(QString());
    const QString shop = shopid.value_or(QString());
    // Without a stored caisse the text "null" is sent, and without a paper choice "80".
    const QString caisseText = caisse.value_or(u"null"_s);
    const QString paper = chosenPaper.value_or(u"80"_s);

    // The shop as one record, which the request also carries as data inside a one-element JSON
    // array.
    const RecordMap map = RecordMap()
                              .add(u"logo"_s, logoText)
                              .add(u"boutique"_s, nom)
                              .add(u"tel"_s, tel)
                              .add(u"adresse"_s, adresse)
                              .add(u"auteur"_s, session.uid)
                              .add(u"device"_s, session.device)
                              .add(u"tva"_s, tvaText)
                              .add(u"typebise"_s, category)
                              .add(u"shopid"_s, shop);
    Json list = Json::array();
    list.push_back(map.json());

    ChangeRequest request(upid, u"updateShop"_s);
    request.session = session;
    request.sending = ChangeRequest::Sending::Always;
    request.storeAck = false;
    request.dataText = JsonText::write(list);
    // The token goes first: it is what lets the service check who may change the shop.
    request.fields = {{u"token"_s, session.token},    {u"shopid"_s, shop},     {u"nom"_s, nom},
                      {u"telephone"_s, tel},          {u"adresse"_s, adresse}, {u"logo"_s, logoText},
                      {u"auteur"_s, session.uid},     {u"tva"_s, tvaText},     {u"caisse"_s, caisseText},
                      {u"typebise"_s, category}};
    // One change for the shop, keyed by the shop id and signed with the user's uid.
    ChangeRequest::Change change(u"shop"_s, u"update"_s, map, shop);
    change.auteur = Session::Author::Uid;
    request.changes = {change};

    // The preferences are written even when the editor was left meanwhile,
    // but only into the session the change was made in.
    const QPointer<EditShop> self(this);
    // The logo must stay first, because the save below passes the first entry separately from the
    // other seven.
    const PendingShopEdit::Entries values{{u"logo"_s, logoText},   {u"boutique"_s, nom},      {u"ntel"_s, tel},
                                          {u"tva"_s, tvaText},     {u"typebise"_s, category}, {u"adresseb"_s, adresse},
                                          {u"paperSize"_s, paper}, {u"caisse"_s, caisseText}};
    ChangeSender::send(
        std::move(request), QCoreApplication::instance(), [self, shop, values](const ChangeOutcome &outcome) {
            if (outcome.sessionChanged) {
                qInfo() << "shop editor: answered after a session change; nothing written";
                return;
            }
            // Noted first: should the disk refuse the preferences, the next
            // start or synchronisation writes them, and the computer shows the
            // shop the service has.
            QString error;
            const bool noted = PendingShopEdit::write({shop, values}, &error);
            if (!noted) {
                qWarning().noquote() << "shop editor: the values could not be noted:" << error;
            }
            // One replacement: the file, and so the shop, has all of them or none.
            if (!Utility::saveImage(values.constFirst().second, values.mid(1), &error)) {
                qWarning().noquote() << "shop editor: the preferences were not saved:" << error;
                if (!noted) {
                    PendingShopEdit::end(); // an older note must not come back over the service's shop
                }
                // The message tells whether the service has the change and whether the note will
                // restore it here.
                const QString text = unsavedText(outcome.result, noted, error);
                // With the editor gone, the reason is shown in an alert instead.
                if (!self) {
                    Alerts::Alert alert;
                    alert.text = text;
                    alert.buttons = {u"OK"_s};
                    alert.warningIcon = true;
                    Alerts::show(alert);
                    return;
                }
                // The editor stays, its form as typed, and says why.
                self->isBusy = false;
                self->saveFailure = text;
                self->rebuild();
                return;
            }
            // The preferences are now on disk, so the note is ended.
            if (QString why; !PendingShopEdit::end(&why)) {
                qWarning().noquote() << "shop editor: the note stays, holding what the file holds:" << why;
            }
            if (!self) {
                return;
            }
            // Reloads the state from the preferences just written, then closes the editor.
            self->getShop();
            if (Navigator *nav = Navigator::instance()) {
                nav->close(self);
            }
        });
}

QString EditShop::unsavedText(ChangeOutcome::Result result, bool noted, const QString &diskError)
{
    // Acknowledged and Delivered both count as sent; a queued change gets its own first sentence.
    const bool sent = result == ChangeOutcome::Result::Acknowledged || result == ChangeOutcome::Result::Delivered;
    QString text;
    // For example, Queued with the note written gives "La modification partira à la prochaine
    // synchronisation ; cet ordinateur l'affichera…", a line break and then the disk error text.
    // Any other result gives the disk error text alone.
    if (sent || result == ChangeOutcome::Result::Queued) {
        text = sent ? u"Le service a reçu la modification"_s
                    : u"La modification partira à la prochaine synchronisation"_s;
        text += noted ? u" ; cet ordinateur l'affichera à la prochaine synchronisation ou au prochain démarrage."_s
                      : u", mais cet ordinateur n'a pas pu l'enregistrer."_s;
        text += u"\n"_s;
    }
    return text + Startup::writeFailureText(diskError);
}
