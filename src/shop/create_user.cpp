/*
 * Builds the form that adds a team member and records that member. The constructor lays out the
 * picture, role, phone, name, birth date, sex, salary and email fields, and wires the combos, the
 * read-only date field (through eventFilter) and the camera button into the form's state. Pressing
 * Ajouter checks the phone, copies the fields and calls createUser. createUser snapshots
 * everything into a NewMember and, once ChangeSender knows whether the computer is online, builds
 * an AllUser contact and an AllTeam account and hands both to one ChangeRequest with a store step.
 * The outcome then closes the dialog or re-enables the form; isBusy, toggled around that call, is
 * the only state rebuild shows.
 */
#include "shop/create_user.h"

#include "common/appfonts.h"
#include "common/commons.h"
#include "common/masktextinputformatter.h"
#include "common/roundpicture.h"
#include "common/viewkit.h"
#include "models/allteam.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "vente/addeur_client.h"
#include "vente/busyindicator.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The form's accent blue, used for the avatar ring, the camera glyph and the date picker's
// buttons.
const QColor kBlue(0xFF003FA2);

// What the form hands to the recording, which outlives the dialog.
struct NewMember {
    QString upid;
    // Filled from getRandomString; the account keeps its digest under password.
    QString tmpass;
    QString telephone; // without blanks
    QString nom;
    QString salaire;
    QString email;
    QString role;
    QString sexe;
    QString naissance; // "yyyy-MM-dd", or "" when none was picked
    // Copied from the form's last pick and only read later, inside pictureText, when the recording
    // runs.
    std::optional<PickedFile> picture;
};

// The picture as the records keep it: the file's bytes in base64 when it is
// small enough and still readable, else "default.png".
QString pictureText(const std::optional<PickedFile> &picture)
{
    // The size is checked twice. The first check uses the size the picker reported, so a file
    // known to be too large is never read. The second check uses the bytes actually read, since
    // the file may have changed or vanished since it was picked. A 20000-byte pick, above the
    // 15000 limit, gives "default.png" without being read.
    if (!picture || picture->size > AddeurUser::maxPictureBytes) {
        return u"default.png"_s;
    }
    const QByteArray bytes = picture->readAll();
    if (bytes.isEmpty() || bytes.size() > AddeurUser::maxPictureBytes) {
        return u"default.png"_s;
    }
    // Base64 output is plain ASCII, so converting it as Latin-1 loses nothing.
    return QString::fromLatin1(bytes.toBase64());
}

// Stores one record in a box and returns it as the box now holds it, cast back to T. A negative
// key means the box refused the record; that is logged with the box's reason and gives nullptr,
// which is what the store step in createUser tests.
template <typename T> std::shared_ptr<T> addAndReadBack(Box *box, std::shared_ptr<T> record)
{
    QString error;
    const qint64 key = box->add(BoxValue(BoxValue::Record(std::move(record))), &error);
    if (key < 0) {
        qWarning().noquote() << "new member not stored in" << box->name() << ":" << error;
        return nullptr;
    }
    return box->lastValue().as<T>();
}

// The date picker of the birth date: a calendar between two dates, "OK"
// gives the date shown, "Annuler" or a tap outside gives nothing.
class BirthDatePicker : public QFrame
{
public:
    explicit BirthDatePicker(std::function<void(QDate)> chosen)
        : m_chosen(std::move(chosen))
    {
        setObjectName(u"birthDatePickerFrame"_s);
        setStyleSheet(u"#birthDatePickerFrame { background: white; border-radius: 10px; }"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 12);
        auto *calendar = new QCalendarWidget(this);
        calendar->setObjectName(u"naissanceCalendarWidget"_s);
        // French locale so the month and day names match the form; the range and the opening date
        // come from AddeurUser.
        calendar->setLocale(QLocale(QLocale::French, QLocale::France));
        calendar->setDateRange(AddeurUser::firstBirthDate(), AddeurUser::lastBirthDate());
        calendar->setSelectedDate(AddeurUser::initialBirthDate());
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        column->addWidget(calendar);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *annuler = new QPushButton(u"Annuler"_s, this);
        annuler->setObjectName(u"annulerButton"_s);
        auto *ok = new QPushButton(u"OK"_s, this);
        ok->setObjectName(u"okButton"_s);
        for (QPushButton *b : {annuler, ok}) {
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px;"
                             " font-weight: bold; }"_s.arg(kBlue.name()));
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        connect(annuler, &QPushButton::clicked, this, [this] { close(); });
        connect(ok, &QPushButton::clicked, this, [this, calendar] {
            const QDate date = calendar->selectedDate();
            // The callback is copied into a local before close(), so it can still be called if
            // closing the dialog destroys this frame along with m_chosen.
            auto chosen = m_chosen;
            close();
            chosen(date);
        });
    }

private:
    void close()
    {
        // Without a Navigator nothing happens and the picker stays open.
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(this);
        }
    }

    std::function<void(QDate)> m_chosen;
};

// A grey Poppins 13 medium caption placed above a field.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    label->setStyleSheet(u"color: #555555;"_s);
    return label;
}

// A line edit with an object name for lookup, a placeholder and Poppins 14 text.
QLineEdit *field(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFont(AppFonts::poppinsFont(14));
    return edit;
}

} // namespace

// The id is made once per form, so the contact, the account, the request and both changes carry
// it, and every press of Ajouter on the same form reuses it.
AddeurUser::AddeurUser(QWidget *parent)
    : QWidget(parent)
    , upid(RecordText::newId())
{
    setObjectName(u"addeurUserWidget"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(500);
    setStyleSheet(u"#addeurUserWidget { background: white; border-top-left-radius: 16px; }"
                  " QLineEdit, QComboBox { border: 1px solid #BDBDBD; border-radius: 6px; padding: 7px; }"
                  " QLineEdit:focus { border-color: #003FA2; }"
                  " #telephoneErrorLabel { color: #D32F2F; font-size: 12px; }"
                  " #ajouterButton { background: #003FA2; border: none; border-radius: 8px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(6);

    // The picture always shows the avatar: a chosen file is only kept.
    auto *pictureBox = new QWidget(this);
    pictureBox->setFixedSize(100, 100);
    m_picture = new RoundPicture(100, 2, kBlue, u"images/avatar.svg"_s, pictureBox);
    m_picture->setObjectName(u"avatarPicture"_s);
    m_picture->setPicture(u"default.png"_s);
    // The camera button sits at 70,70 inside the 100-pixel box, over the avatar's lower right
    // edge.
    auto *camera = new QPushButton(QString(QChar(0xF030)), pictureBox); // camera
    camera->setObjectName(u"cameraButton"_s);
    camera->setCursor(Qt::PointingHandCursor);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(13);
    icon.setWeight(QFont::Black);
    camera->setFont(icon);
    camera->setGeometry(70, 70, 28, 28);
    camera->setStyleSheet(u"QPushButton { background: white; color: %1; border: 1px solid #BDBDBD;"
                          " border-radius: 14px; }"_s.arg(kBlue.name()));
    connect(camera, &QPushButton::clicked, this, &AddeurUser::pickPicture);
    column->addWidget(pictureBox, 0, Qt::AlignHCenter);

    column->addWidget(caption(u"Role"_s, this));
    m_roleComboBox = new QComboBox(this);
    m_roleComboBox->setObjectName(u"roleComboBox"_s);
    // The first item matches role's default "Vendeur", so the state is right before any signal
    // fires.
    ProviderList();
    column->addWidget(m_roleComboBox);

    column->addWidget(caption(u"Téléphone"_s, this));
    auto *phoneRow = new QHBoxLayout;
    auto *prefix = new QLabel(u"(+221)"_s, this);
    prefix->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
    phoneRow->addWidget(prefix);
    m_telephoneLineEdit = field(u"telephoneLineEdit"_s, u"77 000 00 00"_s, this);
    // Twelve characters fit the masked form "00 000 00 00": nine digits and three blanks.
    m_telephoneLineEdit->setMaxLength(12);
    m_telephoneLineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Groups the digits as they are typed; createUser removes the blanks again before storing.
    new MaskTextInputFormatter(u"00 000 00 00"_s, m_telephoneLineEdit);
    phoneRow->addWidget(m_telephoneLineEdit, 1);
    column->addLayout(phoneRow);
    m_telephoneErrorLabel = new QLabel(this);
    m_telephoneErrorLabel->setObjectName(u"telephoneErrorLabel"_s);
    // Hidden until ajouter finds a phone error.
    m_telephoneErrorLabel->hide();
    column->addWidget(m_telephoneErrorLabel);

    column->addWidget(caption(u"Prenom & nom"_s, this));
    prenomController = field(u"prenomLineEdit"_s, QString(), this);
    column->addWidget(prenomController);

    auto *dateRow = new QHBoxLayout;
    auto *dateColumn = new QVBoxLayout;
    dateColumn->addWidget(caption(u"Date de naissance"_s, this));
    naissanceController = field(u"naissanceLineEdit"_s, u"jj-mm-aaaa"_s, this);
    // Read-only so the date can only come from the picker; the event filter installed next turns a
    // click on the field into pickBirthDate.
    naissanceController->setReadOnly(true);
    naissanceController->setCursor(Qt::PointingHandCursor);
    naissanceController->installEventFilter(this);
    dateColumn->addWidget(naissanceController);
    dateRow->addLayout(dateColumn, 1);
    auto *sexeColumn = new QVBoxLayout;
    sexeColumn->addWidget(caption(u"Sexe"_s, this));
    m_sexeComboBox = new QComboBox(this);
    m_sexeComboBox->setObjectName(u"sexeComboBox"_s);
    // As with the role, the first item matches sexe's default "Homme".
    ProviderList2();
    sexeColumn->addWidget(m_sexeComboBox);
    dateRow->addLayout(sexeColumn, 1);
    column->addLayout(dateRow);

    column->addWidget(caption(u"Salaire"_s, this));
    salaireController = field(u"salaireLineEdit"_s, QString(), this);
    column->addWidget(salaireController);
    column->addWidget(caption(u"Email"_s, this));
    emailController = field(u"emailLineEdit"_s, QString(), this);
    column->addWidget(emailController);

    column->addSpacing(10);
    // One button holding both a label and a busy indicator; rebuild shows one or the other.
    const ViewKit::BusyLabelButton ajouter
        = ViewKit::busyLabelButton(u"Ajouter"_s, u"ajouterButton"_s, u"ajouterLabel"_s, 22, this);
    m_ajouterButton = ajouter.button;
    m_ajouterLabel = ajouter.label;
    m_busyIndicator = ajouter.busy;
    m_busyIndicator->setObjectName(u"ajouterBusyIndicator"_s);
    m_ajouterButton->setFixedHeight(46);
    connect(m_ajouterButton, &QPushButton::clicked, this, &AddeurUser::ajouter);
    column->addWidget(m_ajouterButton);

    // Shows the label, not the indicator, since isBusy starts false.
    rebuild();
}

void AddeurUser::ProviderList()
{
    m_roleComboBox->addItem(u"Vendeur"_s, u"Vendeur"_s);
    // The label has an accent but the stored value does not: choosing Gérant sets role to
    // "Gerant".
    m_roleComboBox->addItem(u"Gérant"_s, u"Gerant"_s);
    // currentIndexChanged fires only on a change, so role keeps its default until another item is
    // picked.
    connect(m_roleComboBox, &QComboBox::currentIndexChanged, this,
            [this](int) { role = m_roleComboBox->currentData().toString(); });
}

void AddeurUser::ProviderList2()
{
    m_sexeComboBox->addItem(u"Homme"_s, u"Homme"_s);
    m_sexeComboBox->addItem(u"Femme"_s, u"Femme"_s);
    connect(m_sexeComboBox, &QComboBox::currentIndexChanged, this,
            [this](int) { sexe = m_sexeComboBox->currentData().toString(); });
}

bool AddeurUser::eventFilter(QObject *watched, QEvent *event)
{
    // Only a mouse release on the date field is taken. It is consumed so the field does nothing
    // else with it; every other event goes on to QWidget.
    if (watched == naissanceController && event->type() == QEvent::MouseButtonRelease) {
        pickBirthDate();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AddeurUser::pickPicture()
{
    // A cancelled pick leaves the file chosen before in place. A chosen file is only kept for
    // createUser, since rebuild does not show it.
    FileChooser::pickImage(this, this, [this](const std::optional<PickedFile> &file) {
        if (file) {
            picture = file;
            rebuild();
        }
    });
}

void AddeurUser::pickBirthDate()
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    // The picker can outlive the form, so the callback goes through a QPointer and writes nothing
    // once the form is gone.
    QPointer<AddeurUser> form(this);
    nav->showDialog(new BirthDatePicker([form](QDate date) {
        if (form) {
            // The date is kept as a QDate so createUser can write it as yyyy-MM-dd; the field only
            // shows it day first.
            form->naissance = date;
            form->naissanceController->setText(date.toString(u"dd-MM-yyyy "_s));
        }
    }));
}

void AddeurUser::rebuild()
{
    m_ajouterLabel->setVisible(!isBusy);
    m_busyIndicator->setVisible(isBusy);
}

void AddeurUser::ajouter()
{
    // A press while a recording runs is ignored.
    if (isBusy) {
        return;
    }
    // A null error means the phone is valid; otherwise the error is shown under the field and the
    // press stops here.
    const QString error = AddeurC::telephoneError(m_telephoneLineEdit->text());
    m_telephoneErrorLabel->setText(error);
    m_telephoneErrorLabel->setVisible(!error.isNull());
    if (!error.isNull()) {
        return;
    }
    // The texts are copied into state with the phone still masked; createUser strips its blanks.
    telephone = m_telephoneLineEdit->text();
    prenom = prenomController->text();
    salaire = salaireController->text();
    email = emailController->text();
    createUser();
    isBusy = true;
    rebuild();
}

void AddeurUser::createUser()
{
    // The recording belongs to no widget: a dialog dismissed meanwhile does
    // not stop it, so the member is stored and sent or queued all the same.
    NewMember member;
    member.upid = upid;
    member.tmpass = getRandomString();
    // The mask's blanks are removed, so "77 123 45 67" becomes "771234567".
    member.telephone = QString(telephone).remove(u' ');
    member.nom = prenom;
    member.salaire = salaire;
    member.email = email;
    member.role = role;
    member.sexe = sexe;
    // With no date picked, an empty string is stored rather than a placeholder date.
    member.naissance = naissance ? naissance->toString(u"yyyy-MM-dd"_s) : u""_s;
    member.picture = picture;
    // The session is read now, so the records name the user signed in when Ajouter was pressed,
    // whenever the recording itself runs.
    const Session session = Session::read();
    QPointer<AddeurUser> form(this);

    // With a null context the lambda is tied to no object; only the QPointer form decides whether
    // the view is touched.
    ChangeSender::whenOnlineKnown(nullptr, [member, session, form](bool online) {
        // The picture file is read here, when the recording runs, not when it was picked.
        const QString avatar = pictureText(member.picture);
        auto user = std::make_shared<AllUser>();
        user->uid = member.upid;
        user->nom = member.nom;
        user->avatar = avatar;
        user->telephone = member.telephone;
        user->email = member.email;
        user->role = member.role;
        // The uid, never the token, goes into the box file; the map keeps the token.
        user->auteur = session.uid;
        user->actif = u"1"_s;
        auto team = std::make_shared<AllTeam>();
        team->tid = member.upid;
        team->uid = user->uid;
        team->password = passwordDigest(member.tmpass);
        team->lastpass = u"1"_s;
        team->salaire = member.salaire;
        team->date = RecordText::nowText();
        team->telephone = member.telephone;
        team->actif = u"1"_s;
        team->naissance = member.naissance;
        team->sexe = member.sexe;
        // The account's role is always "3"; the combo's choice goes only into the contact.
        team->role = u"3"_s;
        team->tmpass = member.tmpass;

        // Both changes carry the key the contact is about to get; they are
        // noted before the contact and the account are stored.
        const QString keyp = QString::number(Boxes::nextKey(&Boxes::getUsers));
        // These maps are what the two changes carry; the contact's name and phone travel under
        // "cin" and "cit".
        RecordMap userMap;
        userMap.add(u"uid"_s, user->uid)
            .add(u"avatar"_s, user->avatar)
            .add(u"role"_s, user->role)
            .add(u"email"_s, user->email)
            .add(u"cin"_s, user->nom)
            .add(u"cit"_s, user->telephone)
            .add(u"auteur"_s, session.token)
            .add(u"actif"_s, u"1"_s);
        RecordMap teamMap;
        teamMap.add(u"tid"_s, team->tid)
            .add(u"uid"_s, team->uid)
            .add(u"password"_s, team->password)
            .add(u"lastpass"_s, team->lastpass)
            .add(u"tmpass"_s, team->tmpass)
            .add(u"salaire"_s, team->salaire)
            .add(u"talephone"_s, team->telephone)
            .add(u"date"_s, team->date)
            .add(u"actif"_s, team->actif)
            .add(u"naissance"_s, team->naissance)
            .add(u"sexe"_s, team->sexe)
            .add(u"role"_s, team->role);

        // The member's id keys the request as it keys both records.
        ChangeRequest request(member.upid, u"users&create=yes&config=yes"_s);
        request.session = session;
        request.online = online;
        request.fields = {{u"token"_s, session.token}, {u"shopid"_s, session.shopid}, {u"avatar"_s, avatar},
                          {u"email"_s, member.email},  {u"role"_s, member.role},      {u"uid"_s, member.upid},
                          {u"cin"_s, user->nom},       {u"cit"_s, user->telephone},   {u"device"_s, session.device}};
        // The service files them together.
        request.changes = {{u"user"_s, u"create"_s, userMap, keyp}, {u"team"_s, u"create"_s, teamMap, keyp}};
        // The account is stored after its contact; an account the store
        // refuses leaves the contact stored and the change on its way.
        auto stored = std::make_shared<bool>(false);
        // The contact is stored first, and the account only when the contact was. stored reflects
        // the contact alone, so an account the store refuses still gives true. A BoxError leaves
        // stored as it was at the throw.
        request.store = [user, team, stored] {
            try {
                *stored = addAndReadBack(Boxes::getUsers(), user) != nullptr;
                if (*stored) {
                    addAndReadBack(Boxes::getTeams(), team);
                }
            } catch (const BoxError &e) {
                qWarning().noquote() << "new member not stored:" << e.message();
            }
            return *stored;
        };
        // form is both the context and checked inside. A failed store re-enables the button for
        // another try; a stored member closes the dialog.
        ChangeSender::send(std::move(request), form, [form](const ChangeOutcome &outcome) {
            if (!form) {
                return;
            }
            if (!outcome.stored) {
                form->isBusy = false;
                form->rebuild();
                return;
            }
            form->rebuild();
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(form);
            }
        });
        // stored is only set inside request.store, so this holds only when send ran the store step
        // before returning.
        if (*stored && form) {
            // The phone is emptied, so a further press fails its check.
            form->isBusy = false;
            form->m_telephoneLineEdit->clear();
            form->prenomController->clear();
            form->emailController->clear();
        }
    });
}
