/*
 * Builds a credit-sale form: the cashier picks a known customer from a list, or types a name and a
 * phone for a new one, then presses "Ajouter " to record the sale through SaleRecorder. rebuild()
 * picks which of three panels (choosing, creating, chosen) shows from creationMode and
 * newCustomer. The button follows the recorder's stage for this form's cart, refreshed on
 * cartChanged. createVente() builds the draft and two companions: `before` fixes the customer the
 * sale names and queues its creation, and `after` settles the table order when the form came from
 * one. The form's upid is the sale's id on every try.
 */
#include "vente/addeur_client.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/masktextinputformatter.h"
#include "common/viewkit.h"
#include "models/alluser.h"
#include "models/allventab.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "models/salewriter.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "vente/busyindicator.h"
#include "vente/salerecorder.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t userPlusIcon = u'\uF234';
constexpr char16_t userSlashIcon = u'\uF506';

QLabel *errorLabel(const QString &objectName, QWidget *parent)
{
    // Red and wrapping, and hidden until showError() gives it a non-empty message.
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setStyleSheet(u"color: #D32F2F;"_s);
    l->setWordWrap(true);
    l->hide();
    return l;
}

void showError(QLabel *label, const QString &message)
{
    label->setText(message);
    // An empty message hides the label, so passing QString() clears a shown error.
    label->setVisible(!message.isEmpty());
}

QPushButton *iconButton(char16_t glyph, const QString &objectName, QWidget *parent)
{
    // The glyph is drawn in the icon font set just below.
    auto *b = new QPushButton(QString(QChar(glyph)), parent);
    b->setObjectName(objectName);
    b->setFont(QFont(AppFonts::icons()));
    b->setFixedSize(40, 40);
    return b;
}

// The customer a credit sale names: the one stored under the sale's id by
// an earlier try of it, or a new one, not stored yet.
std::shared_ptr<AllUser> customerOf(const QString &upid, const QString &nom, const QString &telephone,
                                    const QString &auteur, bool *known)
{
    *known = false;
    // A new customer takes the sale's upid as its uid (newContact below), so a retry of the same
    // sale finds it here rather than making a second one. Example: sale U fails after customer U
    // was stored; the retry returns U with `known` true.
    for (const auto &user : Boxes::getUsers()->records<AllUser>()) {
        if (user->uid == upid) {
            *known = true;
            return user;
        }
    }
    // Not stored here: the caller decides whether a store step is queued.
    return AddeurC::newContact(upid, nom, telephone, u"1"_s, auteur);
}

ChangeRequest customerRequest(const AllUser &user, const QString &upid, const Session &session)
{
    // The customer goes out in two shapes: `fields` carries the full placeholder email, and the
    // queued record map carries the short one with the sale's id as provider.
    ChangeRequest request(upid, u"users&create"_s);
    request.session = session;
    request.fields = {
        {u"token"_s, session.token},
        {u"shopid"_s, session.shopid},
        {u"device"_s, session.device},
        {u"avatar"_s, user.avatar},
        {u"email"_s, AddeurC::placeholderEmail()},
        {u"role"_s, user.role},
        {u"uid"_s, user.uid},
        {u"cin"_s, user.nom},
        {u"cit"_s, user.telephone},
    };
    const RecordMap map = RecordMap()
                              .add(u"uid"_s, user.uid)
                              .add(u"avatar"_s, user.avatar)
                              .add(u"role"_s, user.role)
                              .add(u"email"_s, AddeurC::placeholderEmailShort())
                              .add(u"provider"_s, upid)
                              .add(u"cin"_s, user.nom)
                              .add(u"cit"_s, user.telephone)
                              .add(u"actif"_s, user.actif);
    // Queued under the customer's uid, as the service keys a new customer.
    request.changes = {{u"user"_s, u"create"_s, map, user.uid}};
    return request;
}

// The order settled by the sale `vid`.
ChangeRequest ventabRequest(const AllVentab &ventab, const QString &vid, const QString &upid, const Session &session)
{
    ChangeRequest request(upid, u"ventabs&update=yes"_s);
    request.session = session;
    request.fields = {
        {u"token"_s, session.token}, {u"shopid"_s, session.shopid}, {u"device"_s, session.device}, {u"vid"_s, vid},
        {u"vtid"_s, ventab.vtid},
    };
    const RecordMap map = RecordMap()
                              .add(u"vid"_s, vid)
                              .add(u"tabid"_s, ventab.tabid)
                              .add(u"selecteds"_s, ventab.selecteds)
                              .add(u"vtid"_s, ventab.vtid)
                              .add(u"date"_s, ventab.date)
                              .add(u"auteur"_s, session.uid);
    // Keyed by the order's box key as text, and authored by the session's uid rather than its
    // token.
    ChangeRequest::Change change(u"ventab"_s, u"update"_s, map, QString::number(ventab.boxKey()));
    change.auteur = Session::Author::Uid;
    request.changes = {change};
    return request;
}
} // namespace

decltype(SaleRecorder::Companions::after) AddeurC::settleVentab(const std::shared_ptr<AllVentab> &ventab,
                                                                const QString &upid)
{
    // Runs once the sale is written, so the request carries the vid the written sale got; it joins
    // the sale's outgoing changes.
    return [ventab, upid](const SaleWriter::Written &sale, const Session &session, QList<ChangeRequest> *changes) {
        const QString vid = sale.vente->vid;
        ChangeRequest request = ventabRequest(*ventab, vid, upid, session);
        // An order the store cannot update is still sent, as the service keeps it.
        request.store = [ventab, upid, vid] {
            // The vid is set on the shared order even when saving fails, so the order in memory
            // names the sale.
            ventab->vid = vid;
            try {
                QString message;
                // A negative box key means the order was never stored: it is not saved, only
                // logged.
                if (ventab->boxKey() < 0 || !Boxes::getVentabs()->save(ventab, &message)) {
                    qWarning().noquote() << "sale" << upid << "table order not updated:" << message;
                }
            } catch (const BoxError &e) {
                qWarning().noquote() << "sale" << upid << "table order not updated:" << e.message();
            }
            return true;
        };
        changes->append(std::move(request));
    };
}

std::shared_ptr<AllUser> AddeurC::newContact(const QString &uid, const QString &nom, const QString &telephone,
                                             const QString &role, const QString &auteur)
{
    // Every new contact starts active, with the default avatar and the placeholder email.
    auto user = std::make_shared<AllUser>();
    user->uid = uid;
    user->nom = nom;
    user->avatar = u"default.png"_s;
    user->telephone = telephone;
    user->email = placeholderEmail();
    user->role = role;
    user->auteur = auteur;
    user->actif = u"1"_s;
    return user;
}

QString AddeurC::placeholderEmailShort()
{
    const QString email = placeholderEmail();
    const qsizetype dot = email.lastIndexOf(u'.');
    return dot < 0 ? email : email.left(dot);
}

QString AddeurC::nomError(const QString &nom)
{
    // A null string means valid: ajouter() tests isNull(), and both error messages are non-null.
    return nom.isEmpty() ? u"Veillez saisir le nom du client"_s : QString();
}

QString AddeurC::telephoneError(const QString &telephone)
{
    // Any other character, letters included, fails before the length is tested.
    static const QString allowed = u"0123456789 -./"_s;
    if (telephone.isEmpty()
        || std::any_of(telephone.cbegin(), telephone.cend(), [](QChar c) { return !allowed.contains(c); })) {
        return u"Veillez saisir un numéro"_s;
    }
    // The length counts the mask's spaces: "77 123 45 67" is 12 characters and passes; "7712345
    // 67" is 10 and fails.
    if (telephone.size() != 12 || !telephone.startsWith(u'7')) {
        return u"Le numéro saisi est invalide"_s;
    }
    return QString();
}

// The cart is the one given, else the table order's, else the screen's; upid is drawn once per
// form, so one form is one sale id.
AddeurC::AddeurC(const AddeurCArgs &args, QWidget *parent)
    : QWidget(parent)
    , args(args)
    , upid(RecordText::newId())
    , dateVente(Clock::now())
    , m_cart(!args.cart.isNull() ? args.cart
                 : args.ventab   ? SaleRecorder::Cart::ofOrder(args.ventab)
                                 : SaleRecorder::Cart::ofScreen())
{
    setObjectName(u"addeurCWidget"_s);
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);

    // Choosing a known customer.
    m_choosing = new QWidget(this);
    auto *choosing = new QVBoxLayout(m_choosing);
    choosing->setContentsMargins(0, 0, 0, 0);
    auto *choosingRow = new QHBoxLayout;
    m_clientsComboBox = new QComboBox(m_choosing);
    m_clientsComboBox->setObjectName(u"clientsComboBox"_s);
    m_clientsComboBox->setPlaceholderText(u"Clients"_s);
    QFont bold = m_clientsComboBox->font();
    bold.setBold(true);
    m_clientsComboBox->setFont(bold);
    auto *addClient = iconButton(userPlusIcon, u"addClientButton"_s, m_choosing);
    choosingRow->addWidget(m_clientsComboBox, 1);
    choosingRow->addWidget(addClient);
    choosing->addLayout(choosingRow);
    m_clientErrorLabel = errorLabel(u"clientErrorLabel"_s, m_choosing);
    choosing->addWidget(m_clientErrorLabel);
    layout->addWidget(m_choosing);

    // Typing in a new customer.
    m_creating = new QWidget(this);
    auto *creating = new QVBoxLayout(m_creating);
    creating->setContentsMargins(0, 0, 0, 0);
    m_nomLineEdit = new QLineEdit(m_creating);
    m_nomLineEdit->setObjectName(u"nomLineEdit"_s);
    m_nomLineEdit->setPlaceholderText(u"Prenom & nom du client"_s);
    creating->addWidget(m_nomLineEdit);
    m_nomErrorLabel = errorLabel(u"nomErrorLabel"_s, m_creating);
    creating->addWidget(m_nomErrorLabel);
    auto *phoneRow = new QHBoxLayout;
    auto *prefix = new QLabel(u"(+221)"_s, m_creating);
    prefix->setObjectName(u"prefixLabel"_s);
    m_telephoneLineEdit = new QLineEdit(m_creating);
    m_telephoneLineEdit->setObjectName(u"telephoneLineEdit"_s);
    m_telephoneLineEdit->setPlaceholderText(u"Téléphone du Client"_s);
    m_telephoneLineEdit->setMaxLength(12);
    m_telephoneLineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    // The mask groups nine digits 2-3-2-2 with three spaces, which is why the field takes 12
    // characters.
    new MaskTextInputFormatter(u"00 000 00 00"_s, m_telephoneLineEdit);
    phoneRow->addWidget(prefix);
    phoneRow->addWidget(m_telephoneLineEdit, 1);
    creating->addLayout(phoneRow);
    m_telephoneErrorLabel = errorLabel(u"telephoneErrorLabel"_s, m_creating);
    creating->addWidget(m_telephoneErrorLabel);
    layout->addWidget(m_creating);

    // After a press in the choosing form: an empty frame, and a way back to the list.
    m_chosen = new QWidget(this);
    auto *chosen = new QHBoxLayout(m_chosen);
    chosen->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(m_chosen);
    frame->setObjectName(u"chosenFrame"_s);
    frame->setFrameShape(QFrame::Box);
    frame->setMinimumHeight(40);
    auto *removeClient = iconButton(userSlashIcon, u"removeClientButton"_s, m_chosen);
    removeClient->setStyleSheet(u"QPushButton { background: #D32F2F; color: white; }"_s);
    chosen->addWidget(frame, 1);
    chosen->addWidget(removeClient);
    layout->addWidget(m_chosen);

    m_ajouterButton = new QPushButton(u"Ajouter "_s, this);
    m_ajouterButton->setObjectName(u"ajouterButton"_s);
    m_ajouterButton->setMinimumHeight(40);
    ViewKit::fadeWhenDisabled(m_ajouterButton);
    m_ajouterButton->setStyleSheet(u"QPushButton { background: #003FA2; color: white; font-weight: bold; }"_s);
    // The busy indicator sits inside the button, centred by this layout; rebuild() empties the
    // text while it shows.
    auto *busy = new QHBoxLayout(m_ajouterButton);
    busy->setContentsMargins(0, 0, 0, 0);
    m_busyIndicator = new BusyIndicator(22, Qt::white, m_ajouterButton);
    m_busyIndicator->setObjectName(u"busyIndicator"_s);
    busy->addWidget(m_busyIndicator, 0, Qt::AlignCenter);
    layout->addWidget(m_ajouterButton);

    // Only the chosen uid is kept; ProviderList() reselects the list from it.
    connect(m_clientsComboBox, &QComboBox::activated, this,
            [this](int index) { chosenCustomer = m_clientsComboBox->itemData(index).toString(); });
    connect(addClient, &QPushButton::clicked, this, &AddeurC::startCreation);
    connect(removeClient, &QPushButton::clicked, this, &AddeurC::clearNewCustomer);
    connect(m_nomLineEdit, &QLineEdit::textChanged, this, [this](const QString &text) { typedName = text; });
    connect(m_telephoneLineEdit, &QLineEdit::textChanged, this, [this](const QString &text) { typedPhone = text; });
    connect(m_ajouterButton, &QPushButton::clicked, this, &AddeurC::ajouter);
    // Changes to other carts are ignored; any change to this cart redraws the panels and the
    // button.
    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, [this](const QString &key) {
        if (key == m_cart.key) {
            rebuild();
        }
    });

    ProviderList();
    rebuild();
}

void AddeurC::ProviderList()
{
    m_clientsComboBox->clear();
    Boxes::Users clients;
    try {
        // A read failure is logged and leaves the list empty rather than failing the form.
        clients = Boxes::getAllClients();
    } catch (const BoxError &e) {
        qWarning().noquote() << "credit form: customers not read:" << e.message();
    }
    for (const auto &client : clients) {
        m_clientsComboBox->addItem(client->nom.toUpper(), client->uid);
    }
    // Reselects the remembered customer by uid; with none remembered, or one no longer listed
    // (findData gives -1), nothing is selected.
    m_clientsComboBox->setCurrentIndex(chosenCustomer ? m_clientsComboBox->findData(*chosenCustomer) : -1);
}

void AddeurC::startCreation()
{
    // Entering creation forgets both the chosen and the pending customer, so only the typed values
    // name the sale.
    creationMode = true;
    chosenCustomer.reset();
    newCustomer.reset();
    rebuild();
}

void AddeurC::clearNewCustomer()
{
    // Only the pending customer goes: creationMode and the chosen uid are untouched, so the list
    // reselects the chosen one.
    newCustomer.reset();
    ProviderList();
    rebuild();
}

void AddeurC::ajouter()
{
    // The busy flag is the recorder's: a sale of this cart under way, from
    // this form or any other control, or the cart already paid.
    if (!SaleRecorder::instance().isOpen(m_cart)) {
        return;
    }
    if (creationMode) {
        // The typed texts stay unset until a key is pressed and then count as empty; both errors
        // are shown together before returning.
        const QString nom = nomError(typedName.value_or(QString()));
        const QString telephone = telephoneError(typedPhone.value_or(QString()));
        showError(m_nomErrorLabel, nom);
        showError(m_telephoneErrorLabel, telephone);
        if (!nom.isNull() || !telephone.isNull()) {
            return;
        }
    } else {
        // Outside creation, a chosen uid or an earlier pending customer is enough.
        const bool missing = !chosenCustomer && !newCustomer;
        showError(m_clientErrorLabel, missing ? u"Veillez choisir un client"_s : QString());
        if (missing) {
            return;
        }
    }
    // The typed pair becomes the pending customer even when a known one is chosen; createVente()
    // uses it only when no uid is chosen.
    newCustomer = std::make_pair(typedName, typedPhone);
    rebuild();
    // The tax is rounded up to a whole number: 12.2 gives "13", and 12.0 gives "12".
    createVente(args.mode, args.cpar, args.mtc, QString::number(qint64(std::ceil(args.ttva))));
}

void AddeurC::createVente(const QString &mode, const QString &cpar, const QString &mtc, const QString &tva)
{
    SaleWriter::Draft draft;
    draft.upid = upid;
    // Dated when the cashier validates the credit, like every sale.
    dateVente = Clock::now();
    draft.date = dateVente;
    draft.montant = args.montant;
    draft.items = args.items;
    draft.recu = args.recu;
    draft.type = u"2"_s;
    draft.mode = mode;
    draft.cpar = cpar;
    draft.mtc = mtc;
    draft.tva = tva;

    // Copied into the companions, which may run after the form is closed.
    const std::optional<QString> chosen = chosenCustomer;
    const QString name = newCustomer && newCustomer->first ? *newCustomer->first : u""_s;
    const QString phone = newCustomer && newCustomer->second ? *newCustomer->second : u""_s;
    const std::shared_ptr<AllVentab> ventab = args.ventab;

    // The recording belongs to the application (SaleRecorder): it runs to
    // its end even if this form is closed. Every local write comes first:
    // customer, sale with its lines and stock, table order.
    SaleRecorder::Companions companions;
    // The customer the sale names: chosen, or stored now.
    companions.before
        = [chosen, name, phone](SaleWriter::Draft &sale, const Session &session, QList<ChangeRequest> *changes) {
              // A chosen customer is named as it is: no user change is queued for it.
              if (chosen) {
                  sale.client = *chosen;
                  return true;
              }
              bool known = false;
              std::shared_ptr<AllUser> customer;
              try {
                  customer = customerOf(sale.upid, name, phone, session.uid, &known);
              } catch (const BoxError &e) {
                  qWarning().noquote() << "credit sale" << sale.upid << "customer not stored:" << e.message();
                  return false;
              }
              sale.client = customer->uid;
              ChangeRequest request = customerRequest(*customer, sale.upid, session);
              // A known customer is sent again without being stored a second time.
              if (!known) {
                  request.store = [customer, upid = sale.upid] {
                      if (!ChangeSender::store(&Boxes::getUsers, customer)) {
                          qWarning().noquote() << "credit sale" << upid << "customer not stored";
                          return false;
                      }
                      return true;
                  };
              }
              changes->append(std::move(request));
              return true;
          };
    // The table order the sale settles.
    if (ventab) {
        // Without an order, no `after` companion is set.
        companions.after = settleVentab(ventab, upid);
    }
    // The form follows the cart's stage (cartChanged): "Ajouter " comes
    // back after a failure; once recorded it stays off, under the receipt.
    SaleRecorder::instance().record(std::move(draft), m_cart, this, {}, companions);
}

void AddeurC::rebuild()
{
    // The chosen panel shows a pending customer outside creation, the list shows when there is
    // none, and creation shows only the typed form.
    const bool showChosen = !creationMode && newCustomer.has_value();
    m_choosing->setVisible(!creationMode && !showChosen);
    m_creating->setVisible(creationMode);
    m_chosen->setVisible(showChosen);
    const SaleRecorder::Stage stage = SaleRecorder::instance().stage(m_cart);
    const bool enCours = stage == SaleRecorder::Stage::Recording;
    // While recording, the text is emptied so the spinner shows alone; any stage but Recorded
    // leaves the button enabled.
    m_ajouterButton->setText(enCours ? QString() : u"Ajouter "_s);
    m_ajouterButton->setEnabled(stage != SaleRecorder::Stage::Recorded);
    m_busyIndicator->setVisible(enCours);
}
