/*
 * Builds the contact editor's form and turns its two buttons into change requests. The constructor
 * lays out the title bar, the picture with its camera button, the role list, the name, phone and
 * e-mail fields and the two buttons, then fills the role list with ProviderList before the first
 * rebuild. rebuild repaints the title, picture, selected role and button texts from the shared
 * record, chosenRole, chosenPicture and busy. Either button validates, copies the field texts into
 * name, phone and email, changes the shared record in place and sends a ChangeRequest through
 * ChangeSender. The request's store step writes the record back into the users box, and the send's
 * callback closes the page with the record. busy is set after each send and not cleared in this
 * code, so later presses return early.
 */
#include "crm/edituser.h"

#include "common/appfonts.h"
#include "common/masktextinputformatter.h"
#include "common/viewkit.h"
#include "crm/contactpicture.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "vente/busyindicator.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor blue(0xFF003FA2);
const QString phoneMask = u"00 000 00 00"_s;
// The largest picture file a contact takes; a larger one is left out of the save.
constexpr qint64 maxPictureBytes = 100000;
// Side in pixels of the square picture; the camera button takes its bottom-right 30 by 30 corner.
constexpr int pictureSide = 100;
constexpr char16_t cameraIcon = u'\uF030';

// Caption above a field, with no object name of its own.
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return ViewKit::label(text, AppFonts::poppinsFont(13, QFont::Medium), QString(), parent);
}

// Starts hidden; showError reveals it only for a non-empty message.
QLabel *errorLabel(const QString &objectName, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setStyleSheet(u"color: #D32F2F;"_s);
    l->setWordWrap(true);
    l->hide();
    return l;
}

// An empty or null message hides the label, so validate can clear an earlier error by passing the
// null result of a passing check.
void showError(QLabel *label, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

// Filled button style; the update button always gets blue, while rebuild picks red or green for
// the block button from the record's actif.
QString buttonStyle(const QColor &colour)
{
    return u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; padding: 10px 24px; }"_s
        .arg(colour.name());
}

// Puts the changed record back under its key; the change is sent whatever
// happens here, so a refusal is only reported on the console.
void storeBack(const std::shared_ptr<AllUser> &client)
{
    QString error;
    try {
        // A record with a negative box key is not saved at all; a false return from save leaves
        // its reason in error for the warning.
        if (client->boxKey() < 0 || !Boxes::getUsers()->save(client, &error)) {
            qWarning().noquote() << "contact" << client->uid << "not written back:" << error;
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "contact" << client->uid << "not written back:" << e.message();
    }
}

// The change of `client`, put back under its key once the change is noted.
ChangeRequest userChange(const QString &upid, const QString &operation, const Session &session,
                         const std::shared_ptr<AllUser> &client, RecordMap map)
{
    // upid is made once per editor, so every send from one editor carries the same id.
    ChangeRequest request(upid, operation);
    request.session = session;
    // The service's answer is not waited on for the editor to close, but
    // an unacknowledged change is queued like every other writer's.
    request.sending = ChangeRequest::Sending::Always;
    request.storeAck = false;
    // One "update" of the "user" record carrying the whole map, keyed by the record's box key as
    // text.
    request.changes = {{u"user"_s, u"update"_s, std::move(map), QString::number(client->boxKey())}};
    // The lambda holds the shared record, so it stores whatever the record holds when the sender
    // runs it, and it reports true even when storeBack only warned.
    request.store = [client] {
        storeBack(client);
        return true;
    };
    return request;
}

// The six fields every change carries; bloquer adds "actif" to this map.
RecordMap userMap(const AllUser &client)
{
    return RecordMap()
        .add(u"uid"_s, client.uid)
        .add(u"avatar"_s, client.avatar)
        .add(u"role"_s, client.role)
        .add(u"email"_s, client.email)
        .add(u"nom"_s, client.nom)
        .add(u"telephone"_s, client.telephone);
}
} // namespace

// chosenRole starts at the stored role, so validate passes the role check unless the record's role
// is empty. The body uses this->client because the parameter has been moved into the member.
EditUser::EditUser(std::shared_ptr<AllUser> client, QWidget *parent)
    : QWidget(parent)
    , client(std::move(client))
    , upid(RecordText::newId())
    , chosenRole(this->client->role)
{
    setObjectName(u"editUserWidget"_s);
    ViewKit::fillBackground(this, QColor(0xFFF5F5F5));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"titleBarWidget"_s);
    ViewKit::fillBackground(bar, Qt::white);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    auto *back = TitleBar::backArrow(u"backButton"_s, bar);
    back->setStyleSheet(u"color: black;"_s);
    barRow->addWidget(back);
    m_titleLabel = ViewKit::label(QString(), AppFonts::poppinsFont(18, QFont::DemiBold), u"titleLabel"_s, bar);
    m_titleLabel->setStyleSheet(u"color: %1;"_s.arg(blue.name()));
    barRow->addWidget(m_titleLabel, 1);
    column->addWidget(bar);

    // The form, a white box in the middle.
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(20, 20, 20, 20);
    auto *form = new QFrame(this);
    form->setObjectName(u"formFrame"_s);
    form->setStyleSheet(u"#formFrame { background: white; border-radius: 12px; }"_s);
    form->setMaximumWidth(640);
    middle->addWidget(form);
    // The stretches above and below centre the form vertically.
    column->addStretch(1);
    column->addLayout(middle);
    column->addStretch(1);

    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(24, 20, 24, 20);
    fields->setSpacing(6);

    auto *picture = new QWidget(form);
    picture->setFixedSize(pictureSide, pictureSide);
    m_pictureLabel = new QLabel(picture);
    m_pictureLabel->setObjectName(u"pictureLabel"_s);
    m_pictureLabel->setGeometry(0, 0, pictureSide, pictureSide);
    auto *camera = new QToolButton(picture);
    camera->setObjectName(u"cameraButton"_s);
    camera->setText(QString(QChar(cameraIcon)));
    QFont cameraFont(AppFonts::icons());
    cameraFont.setPixelSize(14);
    cameraFont.setWeight(QFont::Black);
    camera->setFont(cameraFont);
    camera->setStyleSheet(
        u"QToolButton { background: white; color: %1; border: 1px solid #DDDDDD; border-radius: 6px; }"_s.arg(
            blue.name()));
    camera->setCursor(Qt::PointingHandCursor);
    camera->setGeometry(pictureSide - 30, pictureSide - 30, 30, 30);
    fields->addWidget(picture, 0, Qt::AlignHCenter);

    fields->addWidget(fieldLabel(u"Fournisseur"_s, form));
    m_roleComboBox = new QComboBox(form);
    m_roleComboBox->setObjectName(u"roleComboBox"_s);
    fields->addWidget(m_roleComboBox);
    m_roleErrorLabel = errorLabel(u"roleErrorLabel"_s, form);
    fields->addWidget(m_roleErrorLabel);

    fields->addWidget(fieldLabel(u"Prenom"_s, form));
    m_nomLineEdit = new QLineEdit(this->client->nom, form);
    m_nomLineEdit->setObjectName(u"nomLineEdit"_s);
    fields->addWidget(m_nomLineEdit);

    fields->addWidget(fieldLabel(u"Téléphone"_s, form));
    auto *phoneRow = new QHBoxLayout;
    auto *prefix = new QLabel(u"(+221)"_s, form);
    prefix->setObjectName(u"prefixLabel"_s);
    // The stored phone is shown through the same mask used while typing. "00 000 00 00" is 12
    // characters, nine digits and three spaces, which is both the maximum length here and the
    // length telephoneError requires.
    m_telephoneLineEdit = new QLineEdit(MaskTextInputFormatter::apply(phoneMask, this->client->telephone), form);
    m_telephoneLineEdit->setObjectName(u"telephoneLineEdit"_s);
    m_telephoneLineEdit->setMaxLength(12);
    m_telephoneLineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    new MaskTextInputFormatter(phoneMask, m_telephoneLineEdit);
    phoneRow->addWidget(prefix);
    phoneRow->addWidget(m_telephoneLineEdit, 1);
    fields->addLayout(phoneRow);
    m_telephoneErrorLabel = errorLabel(u"telephoneErrorLabel"_s, form);
    fields->addWidget(m_telephoneErrorLabel);

    fields->addWidget(fieldLabel(u"Email"_s, form));
    m_emailLineEdit = new QLineEdit(this->client->email, form);
    m_emailLineEdit->setObjectName(u"emailLineEdit"_s);
    fields->addWidget(m_emailLineEdit);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 16, 0, 0);
    // Each button holds a 25-pixel white busy ring, hidden at first and centred in it. The ring's
    // pointer is written through busyRing into m_bloquerBusy or m_updateBusy, which rebuild shows
    // while busy.
    const auto makeButton = [form](const QString &objectName, QWidget **busyRing) {
        auto *button = new QPushButton(form);
        button->setObjectName(objectName);
        button->setFont(AppFonts::poppinsFont(16));
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        auto *inside = new QHBoxLayout(button);
        inside->setContentsMargins(0, 0, 0, 0);
        *busyRing = new BusyIndicator(25, Qt::white, button);
        (*busyRing)->hide();
        inside->addWidget(*busyRing, 0, Qt::AlignCenter);
        return button;
    };
    // Only the update button gets a fixed style here; the block button's colour depends on actif
    // and is set in rebuild.
    m_bloquerButton = makeButton(u"bloquerButton"_s, &m_bloquerBusy);
    m_updateButton = makeButton(u"updateButton"_s, &m_updateBusy);
    m_updateButton->setStyleSheet(buttonStyle(blue));
    buttons->addStretch(1);
    buttons->addWidget(m_bloquerButton);
    buttons->addStretch(1);
    buttons->addWidget(m_updateButton);
    buttons->addStretch(1);
    fields->addLayout(buttons);

    connect(back, &QToolButton::clicked, this, &EditUser::closeWithRecord);
    connect(camera, &QToolButton::clicked, this, &EditUser::choosePicture);
    // Stores the chosen item's data ("1" to "4") as the role, and rebuild then reselects it.
    connect(m_roleComboBox, &QComboBox::activated, this, [this](int index) {
        chosenRole = m_roleComboBox->itemData(index).toString();
        rebuild();
    });
    connect(m_updateButton, &QPushButton::clicked, this, &EditUser::mettreAJour);
    connect(m_bloquerButton, &QPushButton::clicked, this, &EditUser::pressBlock);

    // ProviderList must come first, because rebuild looks chosenRole up among the list's items.
    ProviderList();
    rebuild();
}

// Returns null and creates no editor when there is no navigator or no record. The editor has no
// parent and is handed to the navigator, and closed receives resultOf the dialog's result.
EditUser *EditUser::open(const std::shared_ptr<AllUser> &client, QObject *context,
                         std::function<void(const std::shared_ptr<AllUser> &)> closed)
{
    Navigator *nav = Navigator::instance();
    if (!nav || !client) {
        return nullptr;
    }
    auto *editor = new EditUser(client);
    nav->showPageDialog(editor);
    nav->whenClosed(editor, context, [closed = std::move(closed)](const QVariant &result) {
        if (closed) {
            closed(resultOf(result));
        }
    });
    return editor;
}

std::shared_ptr<AllUser> EditUser::resultOf(const QVariant &result)
{
    // Any result that does not hold a shared record, such as an empty QVariant, gives null.
    return result.canConvert<std::shared_ptr<AllUser>>() ? result.value<std::shared_ptr<AllUser>>() : nullptr;
}

// Only digits, spaces, '-', '.' and '/' are allowed, and a valid number has exactly 12 characters
// and starts with '7'. For example "77 123 45 67" returns a null string, "" or "77a" gives
// "Veillez saisir un numéro", and "33 123 45 67" or the 11-character "77-123-4567" gives "Le
// numéro saisi est invalide".
QString EditUser::telephoneError(const QString &telephone)
{
    const auto allowed = [](QChar c) { return c.isDigit() || c.isSpace() || c == u'-' || c == u'.' || c == u'/'; };
    if (telephone.isEmpty() || !std::all_of(telephone.cbegin(), telephone.cend(), allowed)) {
        return u"Veillez saisir un numéro"_s;
    }
    if (telephone.size() == 12 && telephone.startsWith(u'7')) {
        return QString();
    }
    return u"Le numéro saisi est invalide"_s;
}

QSize EditUser::sizeHint() const
{
    // The editor asks for at least 700 by 600, or more if its layout needs it.
    return QWidget::sizeHint().expandedTo(QSize(700, 600));
}

// The family comes from the stored role, not chosenRole. Roles "1" and "2" offer client and
// supplier, and any other role offers the two staff roles, so this list never moves a contact
// between the families.
void EditUser::ProviderList()
{
    m_roleComboBox->clear();
    if (client->role == u"1" || client->role == u"2") {
        m_roleComboBox->addItem(u"CLIENT"_s, u"1"_s);
        m_roleComboBox->addItem(u"FOURNISSEUR"_s, u"2"_s);
    } else {
        m_roleComboBox->addItem(u"VENDEUR"_s, u"3"_s);
        m_roleComboBox->addItem(u"GÉRANT"_s, u"4"_s);
    }
}

void EditUser::rebuild()
{
    m_titleLabel->setText(client->nom.toUpper());

    const QImage picture
        = chosenPicture ? ContactPicture::fileImage(chosenPicture->path) : ContactPicture::image(client->avatar);
    m_pictureLabel->setPixmap(
        ContactPicture::oval(picture, QSize(pictureSide, pictureSide), ContactPicture::Fit::Cover));

    // A stored role of neither entry ("Vendeur", "Gerant") shows none selected.
    m_roleComboBox->setCurrentIndex(m_roleComboBox->findData(chosenRole));

    // The same family test as ProviderList: only staff get the block button.
    const bool staff = client->role != u"1" && client->role != u"2";
    m_bloquerButton->setVisible(staff);
    const bool actif = client->actif == u"1";
    m_bloquerButton->setStyleSheet(buttonStyle(actif ? QColor(0xFFD32F2F) : QColor(0xFF039708)));
    // While busy, both buttons lose their text so only the busy rings show.
    m_bloquerButton->setText(busy ? QString() : (actif ? u"Bloquer"_s : u"Activer"_s));
    m_updateButton->setText(busy ? QString() : u"Mettre à jours"_s);
    m_bloquerBusy->setVisible(busy);
    m_updateBusy->setVisible(busy);
}

bool EditUser::validate()
{
    // validate returns true only when both messages are null. Both labels are updated on every
    // call, so errors from an earlier press disappear once fixed.
    const QString role = chosenRole.isEmpty() ? u"Veillez choisir un fournisseur"_s : QString();
    const QString telephone = telephoneError(m_telephoneLineEdit->text());
    showError(m_roleErrorLabel, role);
    showError(m_telephoneErrorLabel, telephone);
    return role.isNull() && telephone.isNull();
}

void EditUser::saveForm()
{
    // updateUser keeps the record's own value for any of these that is still empty.
    name = m_nomLineEdit->text();
    phone = m_telephoneLineEdit->text();
    email = m_emailLineEdit->text();
}

void EditUser::mettreAJour()
{
    // A press during a send, or with a failing form, does nothing.
    if (busy || !validate()) {
        return;
    }
    saveForm();
    updateUser();
    busy = true;
    rebuild();
}

void EditUser::pressBlock()
{
    if (busy || !validate()) {
        return;
    }
    saveForm();
    // An actif of "1" is turned into "0"; any other value is turned into "1". The form is
    // validated and saved here too, although bloquer sends the record's stored fields plus actif.
    bloquer(client->actif == u"1" ? u"0"_s : u"1"_s);
    busy = true;
    rebuild();
}

void EditUser::choosePicture()
{
    // The choice is kept only when a file comes back, so a cancelled pick leaves the earlier
    // picture.
    FileChooser::pickImage(this, this, [this](const std::optional<PickedFile> &file) {
        if (file) {
            chosenPicture = *file;
            rebuild();
        }
    });
}

void EditUser::updateUser()
{
    const Session session = Session::read();

    QString avatar = client->avatar;
    // The picked size is checked first, then the bytes are read again and checked. A 120000-byte
    // file, an empty read or an oversized read leaves the avatar unchanged; otherwise the avatar
    // becomes the bytes as Base64 text.
    if (chosenPicture && chosenPicture->size <= maxPictureBytes) {
        // Read now: the file may have changed since it was chosen.
        const QByteArray bytes = chosenPicture->readAll();
        if (!bytes.isEmpty() && bytes.size() <= maxPictureBytes) {
            avatar = QString::fromLatin1(bytes.toBase64());
        }
    }
    // These writes go into the shared record, so the caller's pointer sees them before any answer
    // arrives.
    client->telephone = phone.value_or(client->telephone);
    client->nom = name.value_or(client->nom);
    client->avatar = avatar;
    client->role = chosenRole;
    client->email = email.value_or(client->email);

    ChangeRequest request = userChange(upid, u"users&update=yes"_s, session, client, userMap(*client));
    request.fields = {
        {u"token"_s, session.token}, {u"shopid"_s, session.shopid},       {u"avatar"_s, client->avatar},
        {u"email"_s, client->email}, {u"role"_s, client->role},           {u"uid"_s, client->uid},
        {u"nom"_s, client->nom},     {u"telephone"_s, client->telephone}, {u"device"_s, session.device},
    };
    // The outcome is not inspected: the editor closes with the record whether the change was
    // acknowledged or queued.
    ChangeSender::send(std::move(request), this, [this](const ChangeOutcome &) { closeWithRecord(); });
}

void EditUser::bloquer(const QString &actif)
{
    const Session session = Session::read();
    // actif is set on the record before the map is built, so the map and the later rebuild both
    // see the new value.
    client->actif = actif;

    ChangeRequest request
        = userChange(upid, u"users&bloqued=yes"_s, session, client, userMap(*client).add(u"actif"_s, actif));
    request.fields = {
        {u"token"_s, session.token},
        {u"shopid"_s, session.shopid},
        {u"device"_s, session.device},
        {u"actif"_s, actif},
    };
    // rebuild runs first so the block button shows its new colour and text just before the page
    // closes.
    ChangeSender::send(std::move(request), this, [this](const ChangeOutcome &) {
        rebuild();
        closeWithRecord();
    });
}

// Both the back arrow and the end of each send close this way, so closed gets the record even when
// nothing was saved.
void EditUser::closeWithRecord()
{
    if (Navigator *nav = Navigator::instance()) {
        nav->close(this, QVariant::fromValue(client));
    }
}
