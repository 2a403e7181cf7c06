#include "registration/opt.h"

#include "common/appfonts.h"
#include "common/masktextinputformatter.h"
#include "crm/busybutton.h"
#include "models/boxes.h"
#include "models/records.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/device/deviceinfo.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/net/session.h"
#include "platform/prefs/keychaincredentialstore.h"
#include "platform/prefs/preferences.h"
#include "registration/createpass.h"
#include "registration/register.h"
#include "registration/signinchecks.h"
#include "registration/signinkit.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"
#include "sync/signupqueue.h"
#include "sync/syncboxes.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSvgWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t backIcon = u'\uF060';
const QStringList kShopKeys = {u"id"_s, u"logo"_s, u"nom"_s, u"telephone"_s, u"adresse"_s, u"typebise"_s};

// Compares in a time that does not depend on where the texts first differ.
bool sameCode(const QString &typed, const QString &expected)
{
    const QByteArray a = typed.toUtf8();
    const QByteArray b = expected.toUtf8();
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char x = i < a.size() ? a.at(i) : '\0';
        const char y = i < b.size() ? b.at(i) : '\0';
        diff |= unsigned(static_cast<unsigned char>(x ^ y));
    }
    return diff == 0 && !b.isEmpty();
}

QString textOf(const QString &value)
{
    return value.isNull() ? u""_s : value;
}

} // namespace

Opt::Opt(const QString &token_, const QString &otp_, QWidget *parent)
    : QWidget(parent)
    , token(token_)
    , otp(otp_)
    , upid(RecordText::newId())
{
    setObjectName(u"optWidget"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFFF5F5F5));
    setPalette(palette);

    // The page scrolls when the window is too short for it (a long error line).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"optScrollArea"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // the screen's own background shows through

    auto *column = new QVBoxLayout(content);
    auto *back = new QToolButton(content);
    back->setObjectName(u"backButton"_s);
    back->setText(QString(QChar(backIcon)));
    QFont icon(AppFonts::icons());
    icon.setPixelSize(32);
    icon.setWeight(QFont::Black);
    back->setFont(icon);
    back->setStyleSheet(u"color: %1;"_s.arg(SignInKit::blue.name()));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    column->addWidget(back, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);

    auto *circle = new QFrame(content);
    circle->setObjectName(u"pictureFrame"_s);
    circle->setFixedSize(280, 280);
    circle->setStyleSheet(u"#pictureFrame { background: #E3ECFA; border-radius: 140px; }"_s);
    auto *circleLayout = new QVBoxLayout(circle);
    auto *picture = new QSvgWidget(u":/images/otp.svg"_s, circle);
    picture->setFixedSize(240, 240);
    circleLayout->addWidget(picture, 0, Qt::AlignCenter);
    column->addWidget(circle, 0, Qt::AlignHCenter);

    auto *title = new QLabel(u"Verification"_s, content);
    title->setObjectName(u"titleLabel"_s);
    title->setFont(AppFonts::poppinsFont(26, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new QLabel(u"Entrez le code que vous avez reçu"_s, content);
    line->setFont(AppFonts::poppinsFont(14));
    column->addWidget(line, 0, Qt::AlignHCenter);

    auto *card = SignInKit::card(u"formFrame"_s, content);
    card->setFixedWidth(300);
    auto *fields = new QVBoxLayout(card);
    fields->setContentsMargins(16, 14, 16, 14);
    m_errorLabel = SignInKit::errorLabel(u"errorLabel"_s, card);
    fields->addWidget(m_errorLabel);
    fields->addWidget(SignInKit::caption(u"Votre code"_s, card));
    m_codeLineEdit = new QLineEdit(card);
    m_codeLineEdit->setObjectName(u"codeLineEdit"_s);
    m_codeLineEdit->setMaxLength(8);
    m_codeLineEdit->setMinimumHeight(40);
    m_codeLineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    new MaskTextInputFormatter(u"00 00 00"_s, m_codeLineEdit);
    fields->addWidget(m_codeLineEdit);
    m_codeErrorLabel = SignInKit::errorLabel(u"codeErrorLabel"_s, card);
    fields->addWidget(m_codeErrorLabel);
    m_verifierButton = new BusyButton(u"Vérifier"_s, u"verifierButton"_s, SignInKit::blue, card);
    fields->addWidget(m_verifierButton);
    column->addWidget(card, 0, Qt::AlignHCenter);

    column->addWidget(new QLabel(u"Vous n'avez pas reçu de code ?"_s, content), 0, Qt::AlignHCenter);
    auto *resend = new QToolButton(content);
    resend->setObjectName(u"renvoyezButton"_s);
    resend->setText(u"Renvoyez le code"_s);
    resend->setFont(AppFonts::poppinsFont(14, QFont::Bold));
    resend->setStyleSheet(u"color: %1;"_s.arg(SignInKit::blue.name()));
    resend->setAutoRaise(true);
    resend->setCursor(Qt::PointingHandCursor);
    column->addWidget(resend, 0, Qt::AlignHCenter);
    column->addStretch(2);

    connect(back, &QToolButton::clicked, this, &Opt::back);
    connect(resend, &QToolButton::clicked, this, &Opt::back);
    connect(m_verifierButton, &QPushButton::clicked, this, &Opt::pressVerifier);
    connect(m_codeLineEdit, &QLineEdit::returnPressed, this, &Opt::pressVerifier);

    initPlatformState();
    rebuild();
}

void Opt::initPlatformState()
{
    // Read once the screen is up; a check before then stores "{}".
    QTimer::singleShot(0, this, [this] {
        deviceMap = DeviceInfo::read();
        rebuild();
    });
}

void Opt::back()
{
    if (Navigator *nav = Navigator::instance()) {
        nav->close(this);
    }
}

void Opt::pressVerifier()
{
    const QString error = SignInChecks::codeError(m_codeLineEdit->text());
    SignInKit::showError(m_codeErrorLabel, error);
    if (!error.isNull()) {
        return;
    }
    code = m_codeLineEdit->text();
    if (busy) {
        return;
    }
    busy = true;
    rebuild();
    verif();
}

void Opt::verif()
{
    Preferences &prefs = Preferences::instance();
    QString error;
    if (!prefs.setString(u"device"_s, JsonText::writeString(deviceMap), &error)) {
        errorLine = Startup::writeFailureText(error);
        fail("the device could not be saved");
        return;
    }
    if (sameCode(SignInChecks::withoutBlanks(code.value_or(QString())), otp)) {
        // Proved: the session is this computer's from now on, once its token is kept.
        if (!prefs.setString(Preferences::tokenKey(), token, &error)) {
            if (KeychainCredentialStore::isServiceRefusal(error)) {
                errorLine = error;
            } else if (!error.isEmpty()) {
                errorLine = Startup::writeFailureText(error);
            }
            fail("the session's token could not be kept");
            return;
        }
        if (shopHere) {
            finishRoad(this, upid);
        } else {
            getShop();
        }
        return;
    }
    ++wrongCodes;
    errorLine = u"Vérifié votre code"_s;
    busy = false;
    rebuild();
    if (wrongCodes >= maxWrongCodes) {
        // Unlimited tries would let anyone guess the code: a new sign-up asks for another.
        back();
    }
}

void Opt::fail(const char *why)
{
    qInfo().noquote() << "code check:" << why;
    busy = false;
    rebuild();
}

void Opt::stopped(const HttpResponse &response, const char *why)
{
    switch (SignInKit::stopOf(response)) {
    case SignInKit::Stop::NoAnswer:
        errorLine = noAnswerText();
        break;
    case SignInKit::Stop::Refused:
        errorLine = refusedText();
        break;
    case SignInKit::Stop::ServiceFailed:
        errorLine = serviceFailedText();
        break;
    }
    fail(qPrintable(u"%1 (status %2)"_s.arg(QString::fromUtf8(why)).arg(response.status)));
}

QString Opt::noAnswerText()
{
    return u"La réponse du service n'est pas arrivée. Vérifiez votre connexion internet puis appuyez sur "
           u"« Vérifier » pour réessayer."_s;
}

QString Opt::refusedText()
{
    return u"Le service a refusé la vérification. Revenez en arrière et inscrivez-vous à nouveau pour recevoir "
           u"un nouveau code."_s;
}

QString Opt::serviceFailedText()
{
    return u"Le service ne répond pas correctement pour le moment. Réessayez plus tard en appuyant sur "
           u"« Vérifier »."_s;
}

QString Opt::downloadFailedText()
{
    return u"Les données de votre boutique n'ont pas pu être téléchargées. Appuyez sur « Vérifier » pour "
           u"réessayer."_s;
}

void Opt::getShop()
{
    HttpClient::instance().postForm(
        ServiceEndpoint::url(u"getShop"_s), {{u"token"_s, token}}, this, [this](const HttpResponse &response) {
            if (!response.isOk()) {
                stopped(response, "getShop brought no shop");
                return;
            }
            // Only the shop's texts are kept, read without building the
            // rest of the answer.
            JsonText::KeyTexts texts;
            const bool read = JsonText::readKeyTexts(response.body, kShopKeys, false,
                                                     [&texts](const JsonText::KeyTexts &t) {
                                                         texts = t;
                                                         return false;
                                                     });
            // A front server's page, or an error in place of the shop: not the service's answer.
            if (!read || !texts) {
                errorLine = serviceFailedText();
                fail("the shop answer is not an object");
                return;
            }
            Json answer = Json::object();
            for (qsizetype i = 0; i < kShopKeys.size(); ++i) {
                if (texts->at(i).text.isNull()) {
                    errorLine = serviceFailedText();
                    fail(qPrintable(u"the shop answer's %1 is not text"_s.arg(kShopKeys[i])));
                    return;
                }
                answer[JsonText::key(kShopKeys[i])] = JsonText::key(texts->at(i).text);
            }
            const QString id = JsonText::stringAt(answer, u"id"_s);
            if (id == u"0") {
                if (Navigator *nav = Navigator::instance()) {
                    nav->push(new CreatePass);
                }
                return;
            }
            const Json shop = std::move(answer);
            HttpClient::instance().postForm(ServiceEndpoint::url(u"getShop"_s), {{u"shopid"_s, id}}, this,
                                            [this, shop](const HttpResponse &second) {
                                                // Its answer is not read, but a page standing in for
                                                // the service's is no answer of it.
                                                if (!second.answered() || (second.isOk() && !second.isServiceOk())) {
                                                    stopped(second, "the second shop request was not answered");
                                                    return;
                                                }
                                                sendWaitingChanges(shop);
                                            });
        });
}

void Opt::sendWaitingChanges(const Json &shop)
{
    // The queue may hold this user's changes made before any shop (the
    // account of a sign-up cut short after the service took its shop) and
    // what another person's sign-up left: the user's go to this shop, the
    // other's go, before the download.
    const QString shopid = JsonText::stringAt(shop, u"id"_s);
    SignUpQueue::run(SignUpQueue::Road::CodeCheck, shopid, upid, Session::read(), this,
                     [this, shop](const SignUpQueue::Result &result) {
                         if (result.refused) {
                             errorLine = Startup::writeFailureText(result.error);
                             fail("what waits in the queue could not be sorted");
                             return;
                         }
                         makeIndates(shop, result.accounts);
                     });
}

void Opt::makeIndates(const Json &shop, const QStringList &accounts)
{
    const QString shopid = JsonText::stringAt(shop, u"id"_s);
    ShopDownload::Request r;
    r.variant = SyncVariant::CodeCheck;
    r.upid = upid;
    r.session = Session::read();
    r.session.shopid = shopid;
    r.shopid = shopid;
    r.emptied = SyncBoxes::codeCheck();
    // The shop is this computer's only with its data: written with the boxes.
    r.preferences = {{u"valid"_s, u"1"_s},
                     {u"shopid"_s, shopid},
                     {u"logo"_s, JsonText::stringAt(shop, u"logo"_s)},
                     {u"boutique"_s, JsonText::stringAt(shop, u"nom"_s)},
                     {u"ntel"_s, JsonText::stringAt(shop, u"telephone"_s)},
                     {u"adresseb"_s, JsonText::stringAt(shop, u"adresse"_s)},
                     {u"typebise"_s, JsonText::stringAt(shop, u"typebise"_s)}};
    // Her accounts made here wait for the shop's data: where it holds one of
    // hers they stay out, decided before the shop is current.
    r.beforePreferences = [session = r.session, telephone = textOf(Preferences::instance().getString(u"telephone"_s)),
                           accounts](QString *error) {
        return SignUpQueue::keepOut(session, telephone, accounts, error) >= 0;
    };
    // Once sent, the download ends the road (the owner step) even when the
    // user has gone back from this screen meanwhile.
    QPointer<Opt> screen(this);
    const QString writer = upid;
    ShopDownload::instance().run(r, nullptr, [screen, writer](const ShopDownload::Result &result) {
        using Outcome = ShopDownload::Outcome;
        if (result.outcome != Outcome::Replaced) {
            if (screen) {
                const bool unanswered = result.outcome == Outcome::Offline
                    || (result.outcome == Outcome::Failed && !result.response.answered());
                screen->errorLine = !result.diskError.isEmpty() ? Startup::writeFailureText(result.diskError)
                    : unanswered                                ? noAnswerText()
                                                                : downloadFailedText();
                screen->fail(result.outcome == Outcome::Offline ? "offline at the download"
                                                                : "the download brought nothing");
            }
            return;
        }
        if (screen) {
            screen->shopHere = true; // the boxes hold the shop: a press from now on runs the owner step alone
        }
        // It signs the user in: not while other work of the session still runs.
        SessionWork::instance().whenIdle(nullptr, [screen, writer] { finishRoad(screen, writer); });
    });
}

void Opt::finishRoad(QPointer<Opt> screen, const QString &writer)
{
    // Her accounts the shop did not rule out go up first: not taken, they
    // stay queued for its next synchronisation.
    const Session session = Session::read();
    SignUpQueue::carry(session.shopid, writer, session, nullptr, [screen, writer](const SignUpQueue::Result &) {
        if (screen) {
            screen->runOwnerStep();
            return;
        }
        QString error;
        ownerStep(writer, &error);
    });
}

void Opt::runOwnerStep()
{
    QString error;
    if (ownerStep(upid, &error)) {
        errorLine.clear(); // the screen is covered (CreatePass) or replaced (Home)
        rebuild();
        return;
    }
    errorLine = Startup::writeFailureText(error);
    fail("the owner step was refused by the store");
}

bool Opt::ownerStep(const QString &writer, QString *error)
{
    Preferences &prefs = Preferences::instance();
    const QString uid = textOf(prefs.getString(u"uid"_s));
    const QString phone = textOf(prefs.getString(u"telephone"_s));
    bool known = false;
    bool account = false;
    Boxes::Teams ofPhone; // the accounts of her phone, compared as the login does
    try {
        Boxes::getUsers()->forEachValue([&](const BoxValue &v) {
            if (auto user = v.as<AllUser>(); user && user->uid == uid) {
                known = true;
            }
        });
        account = !uid.isEmpty() && !Boxes::getUserTeam(uid).isEmpty();
        ofPhone = Boxes::getPhoneTeam(phone);
    } catch (const BoxError &e) {
        qWarning().noquote() << "code check:" << e.message();
        *error = e.message();
        return false;
    }
    Navigator *nav = Navigator::instance();
    if (known && account) {
        // Signed in only once the file says so: a refused write keeps the screen, and says why.
        if (!prefs.setString(u"connect"_s, Startup::loggedInMarker(), error)) {
            return false;
        }
        if (nav) {
            nav->replaceWithHome();
        }
        return true;
    }
    if (!ofPhone.isEmpty() && !account) {
        // An account of her phone but none of her uid: one a manager made
        // for her. Whatever the service said, a member is no owner here:
        // nothing is made for her. That account decides at the shop's own
        // login (password, blocked, reset), as on any computer of the shop.
        qInfo() << "code check: a member of the shop, sent to its login";
        if (nav) {
            nav->replaceAll(Register::forMember(ofPhone.constFirst()->telephone));
        }
        return true;
    }
    if (known) {
        // Her contact without an account of hers: the computer that asked
        // for the shop lost it before it went up. Without one she could not
        // log in here after a logout: she makes it now, in this shop.
        if (nav) {
            nav->push(new CreatePass);
        }
        return true;
    }

    // The shop's data holds no contact for this user: make the owner's.
    const QString name = textOf(prefs.getString(u"name"_s));
    const QString telephone = textOf(prefs.getString(u"telephone"_s));
    const QString avatar = textOf(prefs.getString(u"avatar"_s));
    auto contact = std::make_shared<AllUser>();
    contact->uid = uid;
    contact->nom = name;
    contact->avatar = avatar;
    contact->telephone = telephone;
    contact->email = u""_s;
    contact->role = u"4"_s;
    contact->auteur = uid;
    contact->actif = u"1"_s;

    const Session session = Session::read();
    ChangeRequest request(writer, u"users&create"_s);
    request.session = session;
    request.sending = ChangeRequest::Sending::Always;
    request.fields = {{u"token"_s, session.token},
                      {u"shopid"_s, session.shopid},
                      {u"device"_s, session.device},
                      {u"avatar"_s, avatar},
                      {u"email"_s, contact->email},
                      {u"role"_s, u"1"_s},
                      {u"uid"_s, writer},
                      {u"cin"_s, name},
                      {u"cit"_s, telephone}};
    const RecordMap map = RecordMap()
                              .add(u"uid"_s, contact->uid)
                              .add(u"avatar"_s, avatar)
                              .add(u"role"_s, u"4"_s)
                              .add(u"email"_s, contact->email)
                              .add(u"provider"_s, writer)
                              .add(u"cin"_s, name)
                              .add(u"cit"_s, telephone)
                              .add(u"actif"_s, u"1"_s);
    // The change names the key the contact is about to get; it is noted
    // before the contact is stored.
    request.changes = {{u"user"_s, u"create"_s, map, QString::number(Boxes::nextKey(&Boxes::getUsers))}};
    auto stored = std::make_shared<bool>(false);
    auto refusal = std::make_shared<QString>(); // why the store refused the contact
    request.store = [contact, stored, refusal] {
        try {
            if (Boxes::getUsers()->add(BoxValue(std::static_pointer_cast<Record>(contact)), refusal.get()) < 0) {
                qWarning().noquote() << "code check: the owner's contact could not be stored:" << *refusal;
                return false;
            }
        } catch (const BoxError &e) {
            qWarning().noquote() << "code check:" << e.message();
            *refusal = e.message();
            return false;
        }
        // The same uid as the preferences hold (read above): a refusal here
        // changes nothing the file held, and the contact is stored.
        if (QString why; !Preferences::instance().setString(u"uid"_s, contact->uid, &why)) {
            qWarning().noquote() << "code check: the preferences were not saved:" << why;
        }
        *stored = true;
        return true;
    };
    ChangeSender::send(std::move(request), nullptr, [](const ChangeOutcome &outcome) {
        if (!outcome.stored) {
            return;
        }
        if (Navigator *nav = Navigator::instance(); nav && !outcome.sessionChanged) {
            nav->push(new CreatePass);
        }
    });
    if (!*stored) {
        *error = *refusal;
    }
    return *stored;
}

void Opt::rebuild()
{
    SignInKit::showError(m_errorLabel, errorLine);
    if (!errorLine.isEmpty()) {
        SignInKit::reveal(m_errorLabel);
    }
    m_verifierButton->setBusy(busy);
}
