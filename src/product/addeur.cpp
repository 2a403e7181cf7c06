/*
 * Builds the stock-receipt form for one product and records the receipt. The constructor lays out
 * a date button that opens a wheel sheet, the quantity and price fields, and two supplier panels
 * (pick from the list, or create a new one); rebuild() re-applies the state to the view and
 * switches panels from providerMode. onCreer validates, copies the field texts into state, marks
 * the form busy and calls addStock. addStock captures everything by value and, once the online
 * state is known, builds a supplier-creation request (only for a new supplier not yet stored)
 * followed by the receipt request, and sends them in order. The final callback clears busy for a
 * retry or closes the dialog, and does nothing when the form is already gone.
 */
#include "product/addeur.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/dateur.h"
#include "common/masktextinputformatter.h"
#include "common/thousandsseparatorinputformatter.h"
#include "models/allproduct.h"
#include "models/allstock.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
#include "product/formfield.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"
#include "vente/addeur_client.h"
#include "vente/busyindicator.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t userPlusIcon = u'\uF234';
constexpr char16_t contactIcon = u'\uF2BB';
constexpr char16_t calendarIcon = u'\uF073';

// Builds a 40×40 borderless button showing one glyph in the icon font; the object name is how the
// style sheet and findChild reach it.
QPushButton *iconButton(char16_t glyph, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(QString(QChar(glyph)), parent);
    b->setObjectName(name);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(18);
    icon.setWeight(QFont::Black);
    b->setFont(icon);
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"color: #003FA2; border: none;"_s);
    return b;
}

// Adds `record`; false (and `error`) when refused.
template <typename T> bool addRecord(Box *box, std::shared_ptr<T> record, QString *error)
{
    // Wraps the record in a BoxValue; a negative result from Box::add counts as a refusal, so any
    // result of zero or above is success.
    return box->add(BoxValue(BoxValue::Record(std::move(record))), error) >= 0;
}

// Runs one store step of a receipt, logging what it refused.
bool storeStep(const QString &what, const std::function<bool(QString *error)> &write)
{
    // A BoxError thrown by the write ends in the same false-plus-message result as a plain
    // refusal, so callers have one failure path; the warning names the step, such as "supplier" or
    // "receipt".
    QString error;
    bool stored = false;
    try {
        stored = write(&error);
    } catch (const BoxError &e) {
        error = e.message();
    }
    if (!stored) {
        qWarning().noquote() << "stock receipt:" << what << "not stored:" << error;
    }
    return stored;
}

// A month wheel that shows French month names.
class MonthSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    // The wheel stores the month number 1 to 12 and only its display is the French month name.
    QString textFromValue(int value) const override { return QLocale(QLocale::French).monthName(value); }
    int valueFromText(const QString &text) const override
    {
        // Typed text is matched case-insensitively against the twelve names; text that matches
        // none leaves the current month unchanged.
        for (int m = 1; m <= 12; ++m) {
            if (QLocale(QLocale::French).monthName(m).compare(text, Qt::CaseInsensitive) == 0) {
                return m;
            }
        }
        return value();
    }
    // Any text counts as acceptable while typing, so partial names are never blocked;
    // valueFromText then falls back to the current month.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
};
} // namespace

// The receipt starts dated now, and upid is the creation time in milliseconds; that one id later
// names the receipt and, for a new supplier, his uid as well.
Addeur::Addeur(std::shared_ptr<AllProduct> productArg, QWidget *parent)
    : QWidget(parent)
    , m_product(std::move(productArg))
    , receiptDate(Clock::now())
    , upid(Clock::nowMs())
{
    setObjectName(u"addeurWidget"_s);
    setFixedWidth(500);
    setAttribute(Qt::WA_StyledBackground);
    // The extra rules style the date button and the "Liste" button by object name, so those names
    // must match the setObjectName calls below.
    setStyleSheet(formStyleSheet(objectName())
                  + u" #dateBox { border: 1px solid #BDBDBD; border-radius: 6px; }"
                    " #listeButton { border: 1px solid #003FA2; border-radius: 4px; color: #003FA2; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);

    column->addWidget(new QLabel(u"Date"_s, this));
    auto *dateBox = new QPushButton(this);
    dateBox->setObjectName(u"dateBox"_s);
    dateBox->setCursor(Qt::PointingHandCursor);
    dateBox->setMinimumHeight(40);
    auto *dateRow = new QHBoxLayout(dateBox);
    m_date = new QLabel(dateBox);
    m_date->setObjectName(u"dateLabel"_s);
    // The labels inside the date button ignore the mouse, so every click reaches the button and
    // opens the sheet.
    m_date->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *calendar = new QLabel(QString(QChar(calendarIcon)), dateBox);
    calendar->setFont(QFont(AppFonts::icons()));
    calendar->setAttribute(Qt::WA_TransparentForMouseEvents);
    dateRow->addWidget(m_date, 1);
    dateRow->addWidget(calendar);
    connect(dateBox, &QPushButton::clicked, this, &Addeur::showSheet);
    column->addWidget(dateBox);

    auto *amounts = new QHBoxLayout;
    m_quantField = std::make_unique<FormField>(FormField::text(u"Quantité"_s, u"quantLineEdit"_s, this));
    m_prixField = std::make_unique<FormField>(FormField::text(u"Prix"_s, u"prixLineEdit"_s, this));
    // Both amount fields take digits and get a thousands-separator formatter parented to the edit,
    // so the formatter lives and dies with that edit.
    for (FormField *field : {m_quantField.get(), m_prixField.get()}) {
        field->edit->setInputMethodHints(Qt::ImhDigitsOnly);
        new ThousandsSeparatorInputFormatter(field->edit);
    }
    m_prixField->box->setFixedWidth(150);
    amounts->addWidget(m_quantField->box, 1);
    amounts->addWidget(m_prixField->box);
    column->addLayout(amounts);

    // The supplier from the list.
    m_listForm = new QWidget(this);
    auto *listColumn = new QVBoxLayout(m_listForm);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto *listRow = new QHBoxLayout;
    m_providers = new QComboBox(m_listForm);
    m_providers->setObjectName(u"providerComboBox"_s);
    m_providers->setPlaceholderText(u"Fournisseur"_s);
    m_providers->setFont(AppFonts::poppinsFont(14, QFont::Bold));
    listRow->addWidget(m_providers, 1);
    auto *addPerson = iconButton(userPlusIcon, u"newProviderButton"_s, m_listForm);
    listRow->addWidget(addPerson);
    listColumn->addLayout(listRow);
    m_providerMessage = new QLabel(m_listForm);
    m_providerMessage->setObjectName(u"providerMessageLabel"_s);
    m_providerMessage->setProperty("role", u"message"_s);
    m_providerMessage->hide();
    listColumn->addWidget(m_providerMessage);
    column->addWidget(m_listForm);
    // activated fires only on a user choice, not on setCurrentIndex, so provider holds the picked
    // item's uid (its item data) only after a real pick.
    connect(m_providers, &QComboBox::activated, this,
            [this](int index) { provider = m_providers->itemData(index).toString(); });
    // Switching to a new supplier drops any picked one; rebuild then hides the list panel and
    // clears the combo box.
    connect(addPerson, &QPushButton::clicked, this, [this] {
        provider.reset();
        providerMode = u"create"_s;
        rebuild();
    });

    // A new supplier.
    m_createForm = new QWidget(this);
    auto *createColumn = new QVBoxLayout(m_createForm);
    createColumn->setContentsMargins(0, 0, 0, 0);
    m_nameField
        = std::make_unique<FormField>(FormField::text(u"Fournisseur"_s, u"providerNameLineEdit"_s, m_createForm));
    createColumn->addWidget(m_nameField->box);
    createColumn->addWidget(new QLabel(u"Téléphone Fournisseur"_s, m_createForm));
    auto *phoneRow = new QHBoxLayout;
    phoneRow->addWidget(new QLabel(u"(+221)"_s, m_createForm));
    phoneController = new QLineEdit(m_createForm);
    phoneController->setObjectName(u"phoneLineEdit"_s);
    phoneController->setPlaceholderText(u"Téléphone Fournisseur"_s);
    phoneController->setMaxLength(12);
    phoneController->setInputMethodHints(Qt::ImhDigitsOnly);
    new MaskTextInputFormatter(u"00 000 00 00"_s, phoneController);
    phoneRow->addWidget(phoneController, 1);
    createColumn->addLayout(phoneRow);
    m_phoneMessage = new QLabel(m_createForm);
    m_phoneMessage->setObjectName(u"phoneMessageLabel"_s);
    m_phoneMessage->setProperty("role", u"message"_s);
    m_phoneMessage->hide();
    createColumn->addWidget(m_phoneMessage);
    auto *liste = new QPushButton(QString(QChar(contactIcon)) + u" Liste"_s, m_createForm);
    liste->setObjectName(u"listeButton"_s);
    liste->setFixedWidth(80);
    liste->setCursor(Qt::PointingHandCursor);
    createColumn->addWidget(liste, 0, Qt::AlignRight);
    column->addWidget(m_createForm);
    // Going back to the list clears both the mode and the choice, so the user must pick a supplier
    // again.
    connect(liste, &QPushButton::clicked, this, [this] {
        providerMode.reset();
        provider.reset();
        rebuild();
    });

    m_creer = primaryButton(u"Créer"_s, u"creerButton"_s, this);
    // rebuild hides this label and shows the busy indicator in its place while a recording runs.
    m_creerLabel = m_creer->findChild<QLabel *>(u"creerButtonLabel"_s);
    m_busy = new BusyIndicator(22, Qt::white, m_creer);
    m_creer->layout()->addWidget(m_busy);
    m_creer->layout()->setAlignment(m_busy, Qt::AlignCenter);
    connect(m_creer, &QPushButton::clicked, this, &Addeur::onCreer);
    column->addWidget(m_creer);

    // The supplier list is filled once, before the first rebuild; a supplier created by this form
    // is not added to it.
    ProviderList();
    rebuild();
}

Addeur::~Addeur() = default;

QString Addeur::upidText() const
{
    return RecordText::idText(upid);
}

void Addeur::setReceiptDay(QDate day)
{
    // Only the day changes: a form opened at 14:30 stays at 14:30 on the picked day. rebuild then
    // shows the new date in the date button.
    receiptDate = QDateTime(day, receiptDate.time());
    rebuild();
}

void Addeur::ProviderList()
{
    // Each item shows the upper-cased name and carries the uid as its data; index -1 leaves
    // nothing selected, so the placeholder shows.
    m_providers->clear();
    for (const auto &user : Boxes::getAllFournisseurs()) {
        m_providers->addItem(user->nom.toUpper(), user->uid);
    }
    m_providers->setCurrentIndex(-1);
}

void Addeur::rebuild()
{
    m_date->setText(Dateur::format(receiptDate, Dateur().displayDayFormat));
    const bool creating = providerMode.has_value();
    m_listForm->setVisible(!creating);
    m_createForm->setVisible(creating);
    // With no picked supplier the combo box is cleared, which keeps the view in step after a mode
    // switch.
    if (!provider) {
        m_providers->setCurrentIndex(-1);
    }
    // The button's label and the busy indicator are shown in turn, never both.
    m_creerLabel->setVisible(!isBusy);
    m_busy->setVisible(isBusy);
}

QWidget *Addeur::buildDatePicker()
{
    // The wheel has no parent yet; showSheet adds it to the sheet's layout, which takes it over.
    auto *wheel = new QWidget;
    wheel->setObjectName(u"dateWheel"_s);
    wheel->setFixedHeight(180);
    auto *row = new QHBoxLayout(wheel);
    auto *day = new QSpinBox(wheel);
    day->setObjectName(u"daySpinBox"_s);
    auto *month = new MonthSpinBox(wheel);
    month->setObjectName(u"monthSpinBox"_s);
    month->setRange(1, 12);
    month->setWrapping(true);
    auto *year = new QSpinBox(wheel);
    year->setObjectName(u"yearSpinBox"_s);
    // Years run from 1 to the current year, so no future year can be picked.
    year->setRange(1, Clock::now().date().year());
    const QDate start = receiptDate.date();
    year->setValue(start.year());
    month->setValue(start.month());
    // The starting values are set before the connects below, so filling the wheel does not call
    // setReceiptDay.
    day->setRange(1, start.daysInMonth());
    day->setValue(start.day());
    for (QSpinBox *box : {day, static_cast<QSpinBox *>(month), year}) {
        box->setAlignment(Qt::AlignCenter);
        box->setMinimumHeight(60);
        row->addWidget(box, 1);
    }
    // Every turn sets the date at once; a shorter month takes its last day.
    auto turned = [this, day, month, year] {
        // Example: on day 31, turning the month to April shrinks the day range to 30; the spin box
        // clamps to 30, fires turned once more with the same result, and the receipt day becomes
        // the 30th.
        const int last = QDate(year->value(), month->value(), 1).daysInMonth();
        day->setRange(1, last);
        setReceiptDay(QDate(year->value(), month->value(), qMin(day->value(), last)));
    };
    connect(day, &QSpinBox::valueChanged, this, turned);
    connect(month, &QSpinBox::valueChanged, this, turned);
    connect(year, &QSpinBox::valueChanged, this, turned);
    return wheel;
}

void Addeur::showSheet()
{
    // Without a navigator nothing opens.
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    auto *sheet = new QWidget;
    sheet->setObjectName(u"dateSheet"_s);
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(u"#dateSheet { background: white; }"_s);
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(buildDatePicker());
    auto *valider = new QPushButton(u"Valider"_s, sheet);
    valider->setObjectName(u"validerButton"_s);
    // Each turn has already applied the date, so Valider only closes the sheet; the connection
    // uses the sheet as context, so it dies with it.
    connect(valider, &QPushButton::clicked, sheet, [sheet] {
        if (Navigator *n = Navigator::instance()) {
            n->closeDialog(sheet);
        }
    });
    column->addWidget(valider);
    nav->showBottomSheet(sheet);
}

bool Addeur::validate()
{
    // Each later check is called before the && with ok, so every check runs and all messages show
    // at once, not just the first failure.
    bool ok = m_quantField->requireText(u"Veillez saisir la quantité"_s);
    ok = m_prixField->requireText(u"Veillez saisir le prix du produit"_s) && ok;
    // In list mode a picked supplier is required and the new-supplier fields are not checked.
    if (!providerMode) {
        const bool chosen = provider.has_value();
        m_providerMessage->setText(chosen ? QString() : u"Veillez choisir un fournisseur"_s);
        m_providerMessage->setVisible(!chosen);
        return ok && chosen;
    }
    ok = m_nameField->requireText(u"Veillez saisir le nom du fournisseur"_s) && ok;
    // telephoneError gives the message to show; a null string means the number is accepted.
    const QString phone = AddeurC::telephoneError(phoneController->text());
    m_phoneMessage->setText(phone);
    m_phoneMessage->setVisible(!phone.isEmpty());
    return ok && phone.isNull();
}

void Addeur::onCreer()
{
    // A second tap while busy, or an invalid form, does nothing.
    if (isBusy || !validate()) {
        return;
    }
    // The texts are copied now, so the recording uses what was validated even if the fields change
    // while busy.
    quant = m_quantField->edit->text();
    prix = m_prixField->edit->text();
    if (providerMode) {
        providerName = m_nameField->edit->text();
        providerPhone = phoneController->text();
    }
    isBusy = true;
    rebuild();
    addStock();
}

void Addeur::addStock()
{
    // The recording belongs to no widget: a form closed meanwhile by a tap
    // outside still has its receipt stored and sent or queued.
    const Session session = Session::read();
    // The form's upid text names the receipt and, when a supplier is created, his uid and his
    // change too.
    const QString id = upidText();
    const bool fromList = provider.has_value();
    // A supplier stored by an earlier try of this form is not created again; his stored name and
    // phone are reused on the receipt.
    const bool newSupplier = !fromList && !storedSupplier;
    // A listed supplier is named by his uid; a new one by the form's id, which is the uid he is
    // stored under.
    const QString supplier = fromList ? *provider : id;
    // cin and cit are empty for a listed supplier and carry the new supplier's name and phone
    // otherwise.
    const QString cin = fromList ? u""_s : storedSupplier ? storedSupplier->nom : providerName;
    const QString cit = fromList ? u""_s : storedSupplier ? storedSupplier->telephone : providerPhone;
    const QString date = RecordText::dateTimeText(receiptDate);
    const QString received = quant;
    const QString price = prix;
    const std::shared_ptr<AllProduct> product = m_product;
    // The QPointer turns null if the form is destroyed, so every callback checks it before
    // touching the form.
    QPointer<Addeur> form(this);

    ChangeSender::whenOnlineKnown(nullptr, [=](bool online) {
        // Every change noted first, then every local write in order: the
        // supplier, the receipt with the quantity. The changes then go out
        // one after the other, so the service meets a supplier before the
        // receipt that names him.
        QList<ChangeRequest> requests;
        if (newSupplier) {
            // The contact's record is built here so the same avatar, role and active flag go into
            // the request fields, the queued change and the stored user.
            const std::shared_ptr<AllUser> user = AddeurC::newContact(id, cin, cit, u"2"_s, session.uid);
            ChangeRequest request(id, u"users&create=yes"_s);
            request.session = session;
            request.online = online;
            request.printAnswer = true;
            request.fields = {{u"token"_s, session.token},
                              {u"shopid"_s, session.shopid},
                              {u"avatar"_s, user->avatar},
                              {u"email"_s, AddeurC::placeholderEmail()},
                              {u"role"_s, user->role},
                              {u"uid"_s, id},
                              {u"cin"_s, cin},
                              {u"cit"_s, cit},
                              {u"device"_s, session.device}};
            RecordMap map;
            map.add(u"uid"_s, id)
                .add(u"cin"_s, cin)
                .add(u"avatar"_s, user->avatar)
                .add(u"cit"_s, cit)
                .add(u"email"_s, AddeurC::placeholderEmailShort())
                .add(u"role"_s, user->role)
                .add(u"auteur"_s, session.token)
                .add(u"actif"_s, user->actif);
            // Queued under the supplier's uid, as the service keys a new contact.
            request.changes = {ChangeRequest::Change(u"user"_s, u"create"_s, map, id)};
            // The supplier is stored first; only on success is storedSupplier set on the form, if
            // it still exists, so a retry after a refused receipt names him instead of adding a
            // second one.
            request.store = [user, form, cin, cit] {
                if (!storeStep(u"supplier"_s,
                               [&](QString *error) { return addRecord(Boxes::getUsers(), user, error); })) {
                    return false;
                }
                if (form) {
                    form->storedSupplier = StoredSupplier{cin, cit};
                }
                return true;
            };
            requests.append(std::move(request));
        }

        // The receipt shares the form's id as its sid and points at the product by pid and at the
        // supplier by uid.
        auto stock = std::make_shared<AllStock>();
        stock->sid = id;
        stock->productkey = product->pid;
        stock->achat = price;
        stock->quant = received;
        stock->provider = supplier;
        stock->date = date;
        stock->auteur = session.uid;
        ChangeRequest request(id, u"createStock&create=yes"_s);
        request.session = session;
        request.online = online;
        request.printAnswer = true;
        request.fields = {{u"token"_s, session.token},
                          {u"shopid"_s, session.shopid},
                          {u"pid"_s, product->pid},
                          {u"date"_s, date},
                          {u"quant"_s, received},
                          {u"prix"_s, price},
                          {u"provider"_s, supplier},
                          {u"cin"_s, cin},
                          {u"cit"_s, cit},
                          {u"device"_s, session.device}};
        RecordMap map;
        map.add(u"sid"_s, stock->sid)
            .add(u"pid"_s, product->pid)
            .add(u"date"_s, date)
            .add(u"quant"_s, received)
            .add(u"prix"_s, price)
            .add(u"provider"_s, supplier)
            .add(u"cin"_s, cin)
            .add(u"cit"_s, cit);
        // Named by the key the receipt is about to get.
        ChangeRequest::Change change(u"stock"_s, u"create"_s, map,
                                     QString::number(Boxes::nextKey(&Boxes::getStocks)));
        // The receipt's queued change goes to the "createStock" table.
        change.queueTable = u"createStock"_s;
        request.changes = {change};
        // The receipt is stored first; only then is the product's quantity raised, so a refused
        // receipt never changes the stock count.
        request.store = [stock, product, received] {
            if (!storeStep(u"receipt"_s, [&](QString *error) { return addRecord(Boxes::getStocks(), stock, error); })) {
                return false;
            }
            // Example: when amountValue reads the stored quantity as 12 and the received text as
            // 5, quant becomes "17"; the shared product is changed in memory even if the save
            // below fails.
            product->quant = QString::number(amountValue(product->quant) + amountValue(received));
            QString error;
            bool written = false;
            try {
                // The product is saved only when it already has a store key of zero or more;
                // otherwise nothing is written and the warning is logged.
                written = product->boxKey() >= 0 && Boxes::getProducts()->save(product, &error);
            } catch (const BoxError &e) {
                error = e.message();
            }
            if (!written) {
                qWarning().noquote() << "stock receipt: product quantity not written:" << error;
            }
            // A failed quantity write still counts as stored: the receipt is in the store, so its
            // change must still go out.
            return true;
        };
        requests.append(std::move(request));

        // What was stored before a refusal still goes out: a supplier
        // stored on this computer only would be lost to the others.
        ChangeSender::sendAll(std::move(requests), nullptr, [form](const QList<ChangeOutcome> &outcomes) {
            bool allStored = true;
            for (const ChangeOutcome &outcome : outcomes) {
                // The service's upid is logged only when an outcome carries one.
                if (!outcome.serviceUpid.isNull()) {
                    qDebug().noquote() << u"upid : "_s + outcome.serviceUpid;
                }
                if (!outcome.stored) {
                    allStored = false;
                }
            }
            if (!form) {
                return;
            }
            // Any step not stored clears busy so the user can retry; a supplier already stored is
            // remembered through storedSupplier and not created twice.
            if (!allStored) {
                form->isBusy = false;
                form->rebuild();
                return;
            }
            // The dialog closes only when every step was stored.
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(form);
            }
        });
    });
}
