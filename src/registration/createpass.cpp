#include "registration/createpass.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/commons.h"
#include "crm/busybutton.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/connectivity.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "registration/create_shop.h"
#include "registration/signinchecks.h"
#include "registration/signinkit.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "sync/queueupload.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QStringList kTeamMapKeys = {u"tid"_s,       u"uid"_s,  u"password"_s, u"lastpass"_s,  u"tmpass"_s, u"salaire"_s,
                                  u"telephone"_s, u"date"_s, u"actif"_s,    u"naissance"_s, u"sexe"_s,   u"role"_s};

QString textOf(const QString &value)
{
    return value.isNull() ? u""_s : value;
}

} // namespace

CreatePass::CreatePass(std::shared_ptr<AllTeam> team, QWidget *parent)
    : QWidget(parent)
    , team(std::move(team))
    , upid(RecordText::newId())
{
    setObjectName(u"createPassWidget"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFFF5F5F5));
    setPalette(palette);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->addStretch(1);

    auto *logo = new QLabel(content);
    logo->setObjectName(u"logoLabel"_s);
    const QPixmap logoPixmap(u":/images/logo.png"_s);
    if (!logoPixmap.isNull()) {
        logo->setPixmap(logoPixmap.scaledToHeight(100, Qt::SmoothTransformation));
    }
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto *form = new QWidget(content);
    form->setFixedWidth(450);
    auto *formColumn = new QVBoxLayout(form);
    auto *card = SignInKit::card(u"formFrame"_s, form);
    auto *fields = new QVBoxLayout(card);
    fields->setContentsMargins(20, 18, 20, 18);
    fields->addWidget(SignInKit::caption(u"Mot de passe"_s, card));
    m_passLineEdit = SignInKit::passwordEdit(u"passLineEdit"_s, card);
    m_passLineEdit->setMaxLength(12);
    fields->addWidget(m_passLineEdit);
    m_passErrorLabel = SignInKit::errorLabel(u"passErrorLabel"_s, card);
    fields->addWidget(m_passErrorLabel);
    fields->addWidget(SignInKit::caption(u"Confirmé mot de passe"_s, card));
    m_cpassLineEdit = SignInKit::passwordEdit(u"cpassLineEdit"_s, card);
    fields->addWidget(m_cpassLineEdit);
    m_cpassErrorLabel = SignInKit::errorLabel(u"cpassErrorLabel"_s, card);
    fields->addWidget(m_cpassErrorLabel);
    formColumn->addWidget(card);
    m_connexionButton = new BusyButton(u"Connexion"_s, u"connexionButton"_s, SignInKit::blue, form);
    formColumn->addWidget(m_connexionButton);
    column->addWidget(form, 0, Qt::AlignHCenter);
    column->addStretch(1);

    QObject::connect(m_passLineEdit, &QLineEdit::textEdited, this, [this](const QString &text) { passValue = text; });
    QObject::connect(m_cpassLineEdit, &QLineEdit::textEdited, this,
                     [this](const QString &text) { confirmValue = text; });
    QObject::connect(m_connexionButton, &QPushButton::clicked, this, &CreatePass::pressConnexion);
    QObject::connect(m_cpassLineEdit, &QLineEdit::returnPressed, this, &CreatePass::pressConnexion);
    rebuild();
}

bool CreatePass::validate()
{
    QString passError;
    QString cpassError;
    if (m_passLineEdit->text().isEmpty()) {
        passError = u"Veillez saisir un mot de passe"_s;
    }
    if (m_cpassLineEdit->text().isEmpty()) {
        cpassError = u"Veuillez confirmer votre mot de passe"_s;
    } else if (passValue.value_or(QString()) != confirmValue.value_or(QString())) {
        cpassError = u"Les 2 mots de passes ne sont pas identique"_s;
    }
    SignInKit::showError(m_passErrorLabel, passError);
    SignInKit::showError(m_cpassErrorLabel, cpassError);
    return passError.isNull() && cpassError.isNull();
}

void CreatePass::pressConnexion()
{
    if (busy || !validate()) {
        return;
    }
    busy = true;
    rebuild();
    connect();
}

void CreatePass::connect()
{
    // The check is asked as every writer does; the change is queued whatever it says.
    Connectivity::instance().check(this, [this](bool) { record(); });
}

void CreatePass::record()
{
    const QString digest = passwordDigest(passValue.value_or(QString()));
    Preferences &prefs = Preferences::instance();
    if (QString refused; !prefs.setString(u"myshop"_s, u"active"_s, &refused)) {
        // Nothing recorded: the next press tries again once the disk takes it.
        qWarning().noquote() << "password: the preferences were not saved:" << refused;
        refuse(refused);
        return;
    }
    const QString uid = textOf(prefs.getString(u"uid"_s));
    const QString telephone = textOf(prefs.getString(u"telephone"_s));
    const Session session = Session::read();

    // Back from the shop creation with the password this screen recorded:
    // the account and its change are already there.
    if (recordedDigest == digest) {
        goOn();
        return;
    }
    // A later recording of this screen is a change of its own, under a writer
    // id above the last: the service drops a change whose writer id and
    // record it already holds.
    if (recordedDigest) {
        upid = RecordText::idText(qMax(Clock::nowMs(), upid.toLongLong() + 1));
    }

    // The change is noted, then the account stored, then the change queued
    // (ChangeSender), so that no cut leaves the account without its change.
    QString action;
    // One manager account per owner: a sign-up repeated before any shop
    // existed (the program quit half-way, or back from the shop creation)
    // finds the account it made and gives it the new password.
    std::shared_ptr<AllTeam> account = team ? team : ownAccount(uid);
    const bool create = !account;
    qint64 key = -1;
    std::pair<QString, QString> before; // the account's password and reset mark, put back if the store refuses
    if (create) {
        account = std::make_shared<AllTeam>();
        account->tid = upid;
        account->uid = uid;
        account->password = digest;
        account->lastpass = u"1"_s;
        account->salaire = u""_s;
        account->date = RecordText::nowText();
        // The local login looks the phone up without its blanks.
        account->telephone = SignInChecks::withoutBlanks(telephone);
        account->actif = u"1"_s;
        account->naissance = u""_s;
        account->sexe = u""_s;
        account->role = u"Gerant"_s;
        account->tmpass = u""_s;
        action = u"create"_s;
        key = Boxes::nextKey(&Boxes::getTeams);
    } else {
        before = {account->password, account->lastpass};
        account->password = digest;
        account->lastpass = u"1"_s;
        action = u"update"_s;
        key = account->boxKey();
    }

    ChangeRequest change(upid, u"updates"_s);
    change.session = session;
    change.sending = ChangeRequest::Sending::Never;
    change.changes = {{u"team"_s, action, RecordMap::ofFields(*account, kTeamMapKeys), QString::number(key)}};
    auto stored = std::make_shared<bool>(false);
    auto storeError = std::make_shared<QString>(); // why the store refused the account
    change.store = [account, create, before, stored, storeError] {
        QString &error = *storeError;
        try {
            Box *teams = Boxes::getTeams();
            *stored = create ? teams->add(BoxValue(std::static_pointer_cast<Record>(account)), &error) >= 0
                             : teams->save(account, &error);
        } catch (const BoxError &e) {
            error = e.message();
        }
        if (!*stored) {
            qWarning().noquote() << "password: the account could not be stored:" << error;
            if (!create) {
                // The box hands out its own object: it keeps what the file holds.
                std::tie(account->password, account->lastpass) = before;
            }
        }
        return *stored;
    };
    // The code check attached her shop: the account is that shop's, and goes
    // up to it once queued.
    const bool inShop = !team && !session.shopid.isEmpty();
    QPointer<CreatePass> screen(this);
    ChangeSender::send(std::move(change), nullptr, [screen, inShop](const ChangeOutcome &outcome) {
        if (outcome.stored && outcome.result == ChangeOutcome::Result::NotStored) {
            qWarning().noquote() << "password: the change could not be queued:" << outcome.error;
        }
        if (outcome.stored && inShop && screen) {
            screen->uploadToShop();
        }
    });
    if (!*stored) {
        refuse(*storeError);
        return;
    }
    recordedDigest = digest;
    if (!inShop) {
        goOn();
    }
}

void CreatePass::uploadToShop()
{
    // Sent now rather than at the next synchronisation, so that the next
    // computer to attach the shop finds her account; not taken, it stays
    // queued for that synchronisation.
    const Session session = Session::read();
    QueueUpload::run(session.shopid, upid, session, this, [this](const QueueUpload::Result &result) {
        if (!result.ok) {
            qInfo().noquote() << "password: the account stays queued (status" << result.response.status << ")";
        }
        goOn();
    });
}

std::shared_ptr<AllTeam> CreatePass::ownAccount(const QString &uid)
{
    if (uid.isEmpty()) {
        return nullptr;
    }
    try {
        const Boxes::Teams accounts = Boxes::getUserTeam(uid);
        return accounts.isEmpty() ? nullptr : accounts.constFirst();
    } catch (const BoxError &e) {
        // The store refuses the new account too, and says so.
        qWarning().noquote() << "password: the accounts cannot be read:" << e.message();
        return nullptr;
    }
}

void CreatePass::goOn()
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    if (team || !Session::read().shopid.isEmpty()) {
        // A reset, or an account made in the shop the code check attached:
        // on to the shell, not to creating a business.
        // Signed in only once the file says so: a refused write keeps the
        // screen and says why; the next press tries the write again.
        QString error;
        if (!Preferences::instance().setString(u"connect"_s, Startup::loggedInMarker(), &error)) {
            refuse(error);
            return;
        }
        nav->replaceWithHome();
        return;
    }
    // Back here from the shop creation, "Connexion" leads on again.
    auto *shop = new CreateShop;
    nav->push(shop);
    nav->whenClosed(shop, this, [this](const QVariant &) {
        busy = false;
        rebuild();
    });
}

void CreatePass::refuse(const QString &diskError)
{
    SignInKit::showError(m_cpassErrorLabel, Startup::writeFailureText(diskError));
    busy = false;
    rebuild();
}

void CreatePass::rebuild()
{
    m_connexionButton->setBusy(busy);
}
