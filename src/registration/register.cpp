/*
 * Builds the login and sign-up screen and keeps its behaviour in a small set of state fields: each
 * handler (field edits, the two buttons, the connectivity answer, the preferences read) changes
 * that state and then calls rebuild, the one place that turns it into what is visible. Without a
 * stored shop id, "Conexion" validates the form and posts it to the sign-up service, writes the
 * answered profile to the preferences and pushes Opt. With one, it is a local login in steps: the
 * phone is looked up among the local team accounts, then the phone and password digest pick an
 * account whose contact and active flags decide between Home, CreatePass or a refusal.
 */
#include "registration/register.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/commons.h"
#include "common/masktextinputformatter.h"
#include "crm/busybutton.h"
#include "data/profile.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/prefs/preferences.h"
#include "registration/createpass.h"
#include "registration/opt.h"
#include "registration/signinchecks.h"
#include "registration/signinkit.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "vente/busyindicator.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A single character drawn with AppFonts::icons() on the offline card, so the label's whole text
// is this one QChar.
constexpr char16_t warningIcon = u'\uF071';

// The picture panel: the photo covering it under a translucent blue
// gradient; its children (logo, headline, badge) sit on top.
class PicturePanel : public QWidget
{
public:
    // The photo is loaded once from the resources; if it is missing the pixmap is null and
    // paintEvent draws the gradient alone.
    explicit PicturePanel(QWidget *parent)
        : QWidget(parent)
        , m_picture(u":/images/wpp.jpg"_s)
    {
        setObjectName(u"picturePanelWidget"_s);
    }

protected:
    // KeepAspectRatioByExpanding scales the photo to cover the whole panel, and the offsets centre
    // it, going negative so the overflow is cropped equally on both sides. For example a 1000x500
    // photo in an 800x600 panel scales by 1.2 to 1200x600 and is drawn at x = (800 - 1200) / 2 =
    // -200, y = 0.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!m_picture.isNull()) {
            const QPixmap scaled
                = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        }
        // A left-to-right gradient of one blue whose alpha falls from 220 to 120, so the photo
        // shows more on the right; it is painted even when there is no photo.
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(0, 63, 162, 220));
        gradient.setColorAt(1, QColor(0, 63, 162, 120));
        painter.fillRect(rect(), gradient);
    }

private:
    QPixmap m_picture;
};

// The account the local login found, with its contact.
struct Member {
    std::shared_ptr<AllTeam> account;
    std::shared_ptr<AllUser> contact;
};

// Scans the whole users box and keeps the first user whose uid matches; later matches are ignored
// through the !found test, values that are not users are skipped, and a null pointer comes back
// when none matches.
std::shared_ptr<AllUser> contactOf(const QString &uid)
{
    std::shared_ptr<AllUser> found;
    Boxes::getUsers()->forEachValue([&](const BoxValue &v) {
        if (auto user = v.as<AllUser>(); !found && user && user->uid == uid) {
            found = user;
        }
    });
    return found;
}

} // namespace

// The row gives the picture panel stretch 2 and the sign-in panel stretch 1. The constructor ends
// by asking for connectivity and reading the shop preferences; both end in rebuild, so the view
// follows whichever state was set last.
Register::Register(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"registerWidget"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The picture panel, two thirds of the width.
    auto *picture = new PicturePanel(this);
    auto *pictureColumn = new QVBoxLayout(picture);
    pictureColumn->addStretch(1);
    auto *logo = new QLabel(picture);
    logo->setObjectName(u"logoLabel"_s);
    const QPixmap logoPixmap(u":/images/logo.png"_s);
    if (!logoPixmap.isNull()) {
        logo->setPixmap(logoPixmap.scaledToWidth(240, Qt::SmoothTransformation));
    }
    pictureColumn->addWidget(logo, 0, Qt::AlignHCenter);
    auto *headline = new QLabel(u"La meilleure application \n de gestion de caisse"_s, picture);
    headline->setObjectName(u"headlineLabel"_s);
    headline->setFont(AppFonts::poppinsFont(40, QFont::DemiBold));
    headline->setStyleSheet(u"color: white;"_s);
    headline->setAlignment(Qt::AlignCenter);
    pictureColumn->addWidget(headline, 0, Qt::AlignHCenter);
    // Its text and visibility are set in rebuild from shopName: hidden when there is no name or it
    // is empty.
    m_boutiqueLabel = new QLabel(picture);
    m_boutiqueLabel->setObjectName(u"boutiqueLabel"_s);
    m_boutiqueLabel->setFont(AppFonts::poppinsFont(20, QFont::Bold));
    m_boutiqueLabel->setStyleSheet(u"color: white; background: #FFB300; border-radius: 8px; padding: 6px 18px;"_s);
    pictureColumn->addWidget(m_boutiqueLabel, 0, Qt::AlignHCenter);
    pictureColumn->addStretch(1);
    row->addWidget(picture, 2);

    // The sign-in panel, one third: the form or the offline card.
    auto *side = new QWidget(this);
    side->setObjectName(u"signInPanelWidget"_s);
    side->setStyleSheet(u"#signInPanelWidget { background: #0A2E6E; }"_s);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(32, 32, 32, 32);
    // Page 0 is the form and page 1 the offline card, in the order they are added below; rebuild
    // picks the page by that index.
    m_panel = new QStackedWidget(side);
    sideColumn->addWidget(m_panel, 1);
    row->addWidget(side, 1);

    m_form = new QWidget(m_panel);
    m_form->setObjectName(u"formWidget"_s);
    auto *formColumn = new QVBoxLayout(m_form);
    formColumn->addStretch(1);
    auto *title = new QLabel(u"Connexion"_s, m_form);
    title->setObjectName(u"titleLabel"_s);
    title->setFont(AppFonts::poppinsFont(28, QFont::Bold));
    title->setStyleSheet(u"color: white;"_s);
    formColumn->addWidget(title);
    auto *subtitle = new QLabel(u"Renseignez vos informations"_s, m_form);
    subtitle->setFont(AppFonts::poppinsFont(14));
    subtitle->setStyleSheet(u"color: white;"_s);
    formColumn->addWidget(subtitle);

    auto *card = new QFrame(m_form);
    card->setObjectName(u"formFrame"_s);
    card->setStyleSheet(u"#formFrame { background: rgba(255, 255, 255, 215); border-radius: 12px; }"_s);
    auto *fields = new QVBoxLayout(card);
    fields->setContentsMargins(20, 18, 20, 18);
    fields->setSpacing(6);

    // The name caption, field and error are grouped so rebuild can hide them together once a shop
    // exists, where only phone and password are asked.
    m_nomBox = new QWidget(card);
    auto *nomColumn = new QVBoxLayout(m_nomBox);
    nomColumn->setContentsMargins(0, 0, 0, 0);
    nomColumn->addWidget(SignInKit::caption(u"Prénom et Nom"_s, m_nomBox));
    m_nomLineEdit = new QLineEdit(m_nomBox);
    m_nomLineEdit->setObjectName(u"nomLineEdit"_s);
    m_nomLineEdit->setMinimumHeight(40);
    nomColumn->addWidget(m_nomLineEdit);
    m_nomErrorLabel = SignInKit::errorLabel(u"nomErrorLabel"_s, m_nomBox);
    nomColumn->addWidget(m_nomErrorLabel);
    fields->addWidget(m_nomBox);

    fields->addWidget(SignInKit::caption(u"Téléphone"_s, card));
    // phoneRow writes the created line edit through the pointer, so m_telephoneLineEdit is set
    // only after this call; the connections at the end rely on it.
    fields->addWidget(SignInKit::phoneRow(u"telephoneLineEdit"_s, &m_telephoneLineEdit, card));
    m_telephoneErrorLabel = SignInKit::errorLabel(u"telephoneErrorLabel"_s, card);
    fields->addWidget(m_telephoneErrorLabel);

    // Hidden until the login reaches step 1 (password asked) or 3 (wrong password).
    m_passBox = new QWidget(card);
    auto *passColumn = new QVBoxLayout(m_passBox);
    passColumn->setContentsMargins(0, 0, 0, 0);
    passColumn->addWidget(SignInKit::caption(u"Mot de passe"_s, m_passBox));
    m_passLineEdit = SignInKit::passwordEdit(u"passLineEdit"_s, m_passBox);
    passColumn->addWidget(m_passLineEdit);
    fields->addWidget(m_passBox);

    // One label for every message on the form; rebuild chooses its text by priority and shows it
    // only when one of those cases applies.
    m_messageLabel = new QLabel(card);
    m_messageLabel->setObjectName(u"messageLabel"_s);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    m_messageLabel->setStyleSheet(u"color: white; background: #EF9A9A; border-radius: 6px; padding: 8px;"_s);
    fields->addWidget(m_messageLabel);
    formColumn->addWidget(card);

    m_conexionButton = new BusyButton(u"Conexion"_s, u"conexionButton"_s, SignInKit::blue, m_form);
    formColumn->addWidget(m_conexionButton);
    formColumn->addStretch(1);
    // Added first, so the form is page 0 of m_panel.
    m_panel->addWidget(m_form);

    // The offline card.
    auto *offline = new QWidget(m_panel);
    auto *offlineColumn = new QVBoxLayout(offline);
    offlineColumn->addStretch(1);
    m_offlineCard = new QFrame(offline);
    m_offlineCard->setObjectName(u"offlineFrame"_s);
    m_offlineCard->setStyleSheet(u"#offlineFrame { background: #EEEEEE; border-radius: 12px; }"_s);
    m_offlineCard->setFixedHeight(190);
    auto *cardColumn = new QVBoxLayout(m_offlineCard);
    auto *notice = new QLabel(u"Le premier paramettrage! necessite une connexion internet."_s, m_offlineCard);
    notice->setObjectName(u"offlineLabel"_s);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setFixedWidth(270);
    notice->setFont(AppFonts::poppinsFont(14, QFont::Medium));
    cardColumn->addWidget(notice, 0, Qt::AlignHCenter);
    auto *warning = new QLabel(QString(QChar(warningIcon)), m_offlineCard);
    QFont iconFont(AppFonts::icons());
    iconFont.setPixelSize(28);
    iconFont.setWeight(QFont::Black);
    warning->setFont(iconFont);
    warning->setStyleSheet(u"color: #FFB300;"_s);
    cardColumn->addWidget(warning, 0, Qt::AlignHCenter);
    m_rafraichirButton = new QPushButton(m_offlineCard);
    m_rafraichirButton->setObjectName(u"rafraichirButton"_s);
    m_rafraichirButton->setFixedSize(150, 40);
    m_rafraichirButton->setCursor(Qt::PointingHandCursor);
    m_rafraichirButton->setStyleSheet(
        u"QPushButton { background: %1; border: none; border-radius: 8px; }"_s.arg(SignInKit::blue.name()));
    auto *buttonRow = new QHBoxLayout(m_rafraichirButton);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_rafraichirLabel = new QLabel(u"Rafraichir"_s, m_rafraichirButton);
    m_rafraichirLabel->setObjectName(u"rafraichirLabel"_s);
    m_rafraichirLabel->setStyleSheet(u"color: white;"_s);
    // Lets clicks on the text reach the button underneath it.
    m_rafraichirLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shown in place of the "Rafraichir" text while refresh is set, as the button's busy state.
    m_rafraichirBusy = new BusyIndicator(20, Qt::white, m_rafraichirButton);
    buttonRow->addWidget(m_rafraichirLabel, 0, Qt::AlignCenter);
    buttonRow->addWidget(m_rafraichirBusy, 0, Qt::AlignCenter);
    cardColumn->addWidget(m_rafraichirButton, 0, Qt::AlignHCenter);
    offlineColumn->addWidget(m_offlineCard);
    offlineColumn->addStretch(1);
    m_panel->addWidget(offline);

    // The mask formatter rewrites the field first; the handler reads the result.
    QObject::connect(m_telephoneLineEdit, &QLineEdit::textEdited, this, &Register::phoneEdited);
    QObject::connect(m_passLineEdit, &QLineEdit::textEdited, this, &Register::passwordEdited);
    QObject::connect(m_conexionButton, &QPushButton::clicked, this, &Register::pressConexion);
    // Return in either the password or the phone field acts like pressing "Conexion".
    QObject::connect(m_passLineEdit, &QLineEdit::returnPressed, this, &Register::pressConexion);
    QObject::connect(m_telephoneLineEdit, &QLineEdit::returnPressed, this, &Register::pressConexion);
    QObject::connect(m_rafraichirButton, &QPushButton::clicked, this, &Register::pressRafraichir);

    connexion();
    getShop();
}

// connectedFlag starts true, so the form shows until an answer says the service is unreachable;
// only then, and only without a shop, does rebuild switch to the offline card.
void Register::connexion()
{
    Connectivity::instance().check(this, [this](bool reachable) {
        connectedFlag = reachable;
        rebuild();
    });
}

// A null QString from the preferences becomes nullopt; any other value, an empty one included, is
// kept, so a non-null shopid puts the screen in login mode.
void Register::getShop()
{
    const Preferences &prefs = Preferences::instance();
    const QString id = prefs.getString(u"shopid"_s);
    const QString name = prefs.getString(u"boutique"_s);
    const QString ntel = prefs.getString(u"ntel"_s);
    shopId = id.isNull() ? std::nullopt : std::optional<QString>(id);
    shopName = name.isNull() ? std::nullopt : std::optional<QString>(name);
    phoneValue = ntel.isNull() ? std::nullopt : std::optional<QString>(ntel);
    rebuild();
}

// A full screen is built first, so the constructor's connectivity check and preferences read run
// as for any other. The phone is passed through the same mask the field uses, so it reads as if
// typed, and is stored in phoneValue too, since pressConexion reads that value rather than the
// field.
Register *Register::forMember(const QString &telephone)
{
    auto *screen = new Register;
    const QString typed = MaskTextInputFormatter::apply(SignInKit::phoneMask, telephone);
    screen->m_telephoneLineEdit->setText(typed);
    screen->phoneValue = typed;
    screen->member = true;
    screen->step = 1; // her account is here: the password is what is asked
    screen->rebuild();
    return screen;
}

// Any change to the phone sends the login back to the phone step and drops the member line and a
// disk error; signUpLine is left as is.
void Register::phoneEdited()
{
    phoneValue = m_telephoneLineEdit->text();
    step = 0;
    member = false;
    diskFailure.clear();
    rebuild();
}

// Typing the password moves to step 1, so the "Mot de passe incorrect" line of step 3 goes away
// while the user corrects it.
void Register::passwordEdited()
{
    passwordValue = m_passLineEdit->text();
    step = 1;
    diskFailure.clear();
    rebuild();
}

// Both checks run and both error labels are updated even when the first fails, so every wrong
// field is marked at once; a null message means accepted.
bool Register::validate()
{
    const QString nomError = SignInChecks::nomError(m_nomLineEdit->text());
    const QString phoneError = SignInChecks::phoneError(m_telephoneLineEdit->text());
    SignInKit::showError(m_nomErrorLabel, nomError);
    SignInKit::showError(m_telephoneErrorLabel, phoneError);
    return nomError.isNull() && phoneError.isNull();
}

// In the password steps the check runs only when both values exist; passwordValue is set only by
// passwordEdited, so a press before any password is typed does nothing.
void Register::pressConexion()
{
    if (step == 1 || step == 3) {
        if (phoneValue && passwordValue) {
            connected(*phoneValue, *passwordValue);
        }
        return;
    }
    if (!shopId) {
        if (!validate()) {
            return;
        }
        nom = m_nomLineEdit->text();
        phoneValue = m_telephoneLineEdit->text();
        // Starts the button's ring; the request's callback clears it whatever the outcome.
        busy = true;
        signUpLine.clear();
        diskFailure.clear();
        rebuild();
        connect();
        return;
    }
    if (!phoneValue) {
        return;
    }
    // The phone is compared without blanks: "77 123 45 67" is looked up as "771234567", a local
    // team account with it gives step 1 (password), none gives step 2 (refused).
    step = Boxes::getTeam(SignInChecks::withoutBlanks(*phoneValue)) ? 1 : 2;
    rebuild();
}

// Runs the connectivity check again and switches the button to its busy indicator.
void Register::pressRafraichir()
{
    connexion();
    refresh = true;
    rebuild();
}

// nom and phoneValue are set by pressConexion just before this call. The uid field is the current
// time in milliseconds, as a decimal string.
void Register::connect()
{
    const HttpClient::Fields fields = {
        {u"nom"_s, nom.value_or(QString())},
        {u"tel"_s, phoneValue.value_or(QString())},
        {u"uid"_s, QString::number(Clock::nowMs())},
        {u"signature"_s, u""_s},
    };
    HttpClient::instance().postForm(
        ServiceEndpoint::url(u"connexions"_s), fields, this,
        [this](const HttpResponse &response) {
            // The press ends here, whatever came: the ring stops.
            busy = false;
            // The answer holds the token and the one-time code: only its status is printed.
            if (!response.isOk()) {
                qInfo().noquote() << u"connexions: no good answer (status %1)"_s.arg(response.status);
                // SignInKit::stopOf sorts a failed response: no answer at all, a 4xx other than
                // 429 as refused, and anything else (5xx, 429) as a service failure.
                switch (SignInKit::stopOf(response)) {
                case SignInKit::Stop::NoAnswer:
                    signUpLine = signUpLostText();
                    break;
                case SignInKit::Stop::Refused:
                    signUpLine = signUpRefusedText();
                    break;
                case SignInKit::Stop::ServiceFailed:
                    signUpLine = signUpFailedText();
                    break;
                }
                rebuild();
                return;
            }
            QString error;
            // A body that parses as no profile leaves the error text in `error`, which is only
            // logged.
            const auto profile = Profile::fromJson(response.body, &error);
            if (!profile) {
                // A front server's page or an error in place of the account: the service failed.
                qInfo().noquote() << u"connexions: the answer is not a profile (%1)"_s.arg(error);
                signUpLine = signUpFailedText();
                rebuild();
                return;
            }
            // The account in one write; the token stays in memory until the
            // code is proved (Opt writes it). Refused, the code screen would
            // go on with an account the file does not hold.
            QString refused;
            // When the preferences refuse the write, the reason in `refused` becomes the disk line
            // on the form and no code screen is pushed.
            if (!Preferences::instance().setStrings({{u"id"_s, profile->id},
                                                     {u"uid"_s, profile->uid},
                                                     {u"name"_s, profile->nom},
                                                     {u"telephone"_s, profile->telephone},
                                                     {u"avatar"_s, profile->avatar},
                                                     {u"lastpass"_s, profile->lastpass},
                                                     {u"role"_s, profile->role}},
                                                    &refused)) {
                qWarning().noquote() << "connexions: the account was not saved:" << refused;
                diskFailure = Startup::writeFailureText(refused);
                rebuild();
                return;
            }
            // Redrawn before the push, so the ring is already stopped when the user comes back to
            // this screen.
            rebuild();
            if (Navigator *nav = Navigator::instance()) {
                nav->push(new Opt(profile->token, profile->otp));
            }
        },
        // Each request sends a text message with a new code: never twice for
        // one press. The whole answer within the client's deadline, so the
        // press always ends.
        HttpClient::Limit::Deadline, HttpClient::Resend::Never);
}

QString Register::signUpRefusedText()
{
    return u"Le service a refusé l'inscription. Vérifiez vos informations puis appuyez sur « Conexion » "
           u"pour réessayer."_s;
}

QString Register::signUpFailedText()
{
    return u"Le service n'a pas pu traiter l'inscription pour le moment. Réessayez plus tard en appuyant sur "
           u"« Conexion »."_s;
}

// Shown by rebuild only while the member flag is set and no disk error, sign-up line or refused or
// wrong-password step takes priority over it.
QString Register::memberText()
{
    return u"Vous êtes membre de cette boutique : connectez-vous avec le mot de passe que votre gérant vous a "
           u"donné."_s;
}

QString Register::signUpLostText()
{
    return u"La réponse du service n'est pas arrivée. Vérifiez votre connexion internet puis appuyez sur "
           u"« Conexion » pour réessayer."_s;
}

// Any earlier disk error is dropped first. Only the password's digest is compared with the team
// box, and the phone without blanks. No matching account gives step 3. With several matches the
// first one is used and its contact is found by uid.
void Register::connected(const QString &telephone, const QString &password)
{
    diskFailure.clear();
    const QString digest = passwordDigest(password);
    const QString phone = SignInChecks::withoutBlanks(telephone);
    Member member;
    try {
        const Boxes::Teams accounts = Boxes::getTeamPass(phone, digest);
        if (accounts.isEmpty()) {
            step = 3;
            rebuild();
            return;
        }
        member.account = accounts.first();
        member.contact = contactOf(member.account->uid);
    } catch (const BoxError &e) {
        // A store error is only logged: the step and the message stay as they were.
        qWarning().noquote() << "login:" << e.message();
        return;
    }
    // An account without a contact stops here with only a log line: nothing is written and the
    // screen does not change.
    if (!member.contact) {
        qInfo() << "login: the account has no contact record";
        return;
    }
    // A blocked member (account or contact) may not open this register.
    if (member.account->actif != u"1" || member.contact->actif != u"1") {
        step = 2;
        rebuild();
        return;
    }
    // Null strings from the records are written as empty strings.
    const auto text = [](const QString &value) { return value.isNull() ? u""_s : value; };
    Preferences &prefs = Preferences::instance();
    // The member in one write, then the sign-in only once the file names her.
    QString refused;
    // The member's fields go in one write. Only when lastpass is "1" is the signed-in marker
    // written too, and `&&` skips it when the first write failed; for any other lastpass the
    // marker is not written and `saved` holds the first write's result.
    const bool saved = prefs.setStrings({{u"uid"_s, text(member.contact->uid)},
                                         {u"name"_s, text(member.contact->nom)},
                                         {u"telephone"_s, text(member.contact->telephone)},
                                         {u"avatar"_s, text(member.contact->avatar)},
                                         {u"lastpass"_s, text(member.account->lastpass)},
                                         {u"role"_s, text(member.contact->role)}},
                                        &refused)
        && (member.account->lastpass != u"1" || prefs.setString(u"connect"_s, Startup::loggedInMarker(), &refused));
    Navigator *nav = Navigator::instance();
    if (!saved) {
        // Not signed in: the next start would not know who is.
        qWarning().noquote() << "login: the preferences were not saved:" << refused;
        diskFailure = Startup::writeFailureText(refused);
        rebuild();
        return;
    }
    // lastpass "1" opens Home; any other value goes to CreatePass with the account, which sets her
    // password.
    if (member.account->lastpass == u"1") {
        if (nav) {
            nav->replaceWithHome();
        }
        return;
    }
    if (nav) {
        nav->push(new CreatePass(member.account));
    }
}

// The form shows when the service is reachable or a shop exists, so the local login also works
// offline; the offline card shows only without a shop and while unreachable. The message's
// priority is disk error, sign-up line, step 2, step 3, member; when none applies the old text is
// kept but hidden, because the visibility test covers the same cases.
void Register::rebuild()
{
    m_boutiqueLabel->setText(shopName.value_or(QString()));
    m_boutiqueLabel->setVisible(shopName.has_value() && !shopName->isEmpty());
    m_panel->setCurrentIndex(connectedFlag || shopId ? 0 : 1);
    m_nomBox->setVisible(!shopId);
    m_passBox->setVisible(step == 1 || step == 3);
    if (!diskFailure.isEmpty()) {
        m_messageLabel->setText(diskFailure);
    } else if (!signUpLine.isEmpty()) {
        m_messageLabel->setText(signUpLine);
    } else if (step == 2) {
        m_messageLabel->setText(u"Vous n'avez pas accès a cette caisse!"_s);
    } else if (step == 3) {
        m_messageLabel->setText(u"Mot de passe incorrect"_s);
    } else if (member) {
        m_messageLabel->setText(memberText());
    }
    m_messageLabel->setVisible(step == 2 || step == 3 || member || !diskFailure.isEmpty() || !signUpLine.isEmpty());
    m_conexionButton->setBusy(busy);
    m_rafraichirLabel->setVisible(!refresh);
    m_rafraichirBusy->setVisible(refresh);
}
