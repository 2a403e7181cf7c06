/*
 * Edits one stored product record in a dialog. The form starts from the record's fields and keeps
 * edited values in members, and rebuild() shows the picture and the selected choice from them. The
 * update button validates the fields, copies the texts into those members and calls
 * updateProduct(). That method waits until ChangeSender knows whether the device is online, writes
 * the values onto the shared record and sends a change request. A stored outcome closes the dialog
 * with the record; any other outcome lets the button work again.
 */
#include "product/editproduct.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "models/allproduct.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/session.h"
#include "platform/scanner/barcodescanner.h"
#include "product/barcodepanel.h"
#include "product/formfield.h"
#include "product/productpicture.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Fallback picture when neither a chosen file nor the record's image gives one.
const QString kDefaultAsset = u":/images/default.svg"_s;

// A flat tool button of the barcode sheet, with the icon glyph on one line and the text under it.
QToolButton *sheetButton(char16_t icon, const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QString(QChar(icon)) + u"\n"_s + text);
    button->setFont(AppFonts::poppinsFont(14, QFont::Medium));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"color: #003FA2;"_s);
    return button;
}
} // namespace

EditProduit::EditProduit(std::shared_ptr<AllProduct> productArg, QWidget *parent)
    : QFrame(parent)
    , product(std::move(productArg))
    , upcean(product->upcean)
    , tpd(product->tpd)
    , typec(product->typec)
    , upid(Clock::nowMs())
{
    setObjectName(u"editProduitDialog"_s);
    setStyleSheet(formStyleSheet(u"editCard"_s) + u" #editProduitDialog { background: #F4F6FB; }"_s);
    setMinimumWidth(560);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(12);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"editTitleBar"_s);
    ViewKit::fillBackground(bar, Qt::white);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    auto *back = TitleBar::backArrow(u"backButton"_s, bar);
    back->setStyleSheet(u"color: black;"_s);
    // The back arrow gives the record back as it was: nothing is written.
    connect(back, &QToolButton::clicked, this, [this] { closeWith(product); });
    barRow->addWidget(back);
    m_title = ViewKit::label(product->nom.toUpper(), AppFonts::poppinsFont(18, QFont::DemiBold), u"titleLabel"_s, bar);
    m_title->setStyleSheet(u"color: #003FA2;"_s);
    barRow->addWidget(m_title, 1);
    column->addWidget(bar);

    QPushButton *camera = nullptr;
    m_picture = pictureFrame(this, &camera);
    connect(camera, &QPushButton::clicked, this, &EditProduit::choosePicture);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);

    auto *card = new QFrame(this);
    card->setObjectName(u"editCard"_s);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(24, 20, 24, 20);
    form->setSpacing(10);

    // A record with a menu type is a menu item: it gets the menu-type choice and no barcode row.
    // Any other record gets the product-kind choice and the UPC/EAN row.
    const bool menuItem = !typec.isEmpty();
    QWidget *choiceBox = nullptr;
    if (!menuItem) {
        m_tpd = formChoice(u"Type Produit"_s, u"tpdComboBox"_s, {u"Produit"_s, u"Service"_s}, card, &choiceBox);
        // The chosen text goes into the member, and rebuild() shows it.
        connect(m_tpd, &QComboBox::activated, this, [this](int index) {
            tpd = m_tpd->itemText(index);
            rebuild();
        });
    } else {
        m_typec = formChoice(u"Type de menu"_s, u"typecComboBox"_s,
                             {u"Entrées"_s, u"Plats"_s, u"Désserts"_s, u"Boissons"_s, u"FastFood"_s}, card, &choiceBox);
        connect(m_typec, &QComboBox::activated, this, [this](int index) {
            typec = m_typec->itemText(index);
            rebuild();
        });
    }
    form->addWidget(choiceBox);

    if (!menuItem) {
        auto *row = new QWidget(card);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        m_upField = std::make_unique<FormField>(FormField::text(u"UPC/EAN"_s, u"upceanLineEdit"_s, row));
        // upController stays null for menu items, which is why every later use of it is checked.
        upController = m_upField->edit;
        upController->setText(product->upcean);
        upController->setInputMethodHints(Qt::ImhPreferNumbers);
        // The member follows every change of the text, including text set by a scan or by a
        // generated barcode.
        connect(upController, &QLineEdit::textChanged, this, [this](const QString &text) { upcean = text; });
        rowLayout->addWidget(m_upField->box, 1);
        // The scanner button opens the "Code barre" sheet; its result comes back through onScanned
        // or through the generated panel.
        auto *scanner = new QPushButton(QString(QChar(0xF02A)), row); // barcode
        scanner->setObjectName(u"scannerButton"_s);
        QFont scanIcon(AppFonts::icons());
        scanIcon.setPixelSize(24);
        scanIcon.setWeight(QFont::Black);
        scanner->setFont(scanIcon);
        scanner->setFlat(true);
        scanner->setFixedWidth(60);
        scanner->setCursor(Qt::PointingHandCursor);
        scanner->setStyleSheet(u"color: #003FA2; border: none;"_s);
        connect(scanner, &QPushButton::clicked, this, [this] {
            if (Navigator *nav = Navigator::instance()) {
                // Kept in a QPointer so later code closes the sheet only while it still exists.
                m_codeSheet = nav->showBottomSheet(bottonSheet2());
            }
        });
        rowLayout->addWidget(scanner);
        form->addWidget(row);
    }

    m_nomField = std::make_unique<FormField>(FormField::text(u"Nom produit"_s, u"nomLineEdit"_s, card));
    nomController = m_nomField->edit;
    nomController->setText(product->nom);
    form->addWidget(m_nomField->box);

    // Digits only, shown without the blanks an older form stored: a sale
    // reads the price back as a whole number of francs.
    m_prixField = std::make_unique<FormField>(FormField::text(u"Prix"_s, u"prixLineEdit"_s, card));
    prixController = m_prixField->edit;
    prixController->setInputMethodHints(Qt::ImhDigitsOnly);
    prixController->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), prixController));
    prixController->setText(amountDigits(product->prix));
    form->addWidget(m_prixField->box);

    form->addSpacing(6);
    auto *update = primaryButton(u"Mettre à jour"_s, u"updateButton"_s, card);
    connect(update, &QPushButton::clicked, this, &EditProduit::onUpdate);
    form->addWidget(update);

    auto *cardBox = new QHBoxLayout;
    cardBox->setContentsMargins(20, 0, 20, 0);
    cardBox->addWidget(card);
    column->addLayout(cardBox);
    column->addStretch(1);

    // Shows the record's picture and selects its current kind or menu type.
    rebuild();
}

EditProduit::~EditProduit() = default;

QString EditProduit::upidText() const
{
    return RecordText::idText(upid);
}

void EditProduit::rebuild()
{
    // A picked file wins over the stored image; either is drawn through ProductPicture with the
    // default asset as fallback.
    if (imageFile) {
        m_picture->setPixmap(ProductPicture::ofFile(imageFile->path, 100, kDefaultAsset));
    } else {
        m_picture->setPixmap(ProductPicture::ofImage(product->image, 100, kDefaultAsset));
    }
    // Only one of the two combo boxes exists; the other pointer stays null.
    if (m_tpd) {
        m_tpd->setCurrentText(tpd);
    }
    if (m_typec) {
        m_typec->setCurrentText(typec);
    }
}

void EditProduit::choosePicture()
{
    FileChooser::pickImage(this, this, [this](const std::optional<PickedFile> &file) {
        // A cancelled pick, with no file, keeps the earlier choice.
        if (file) {
            imageFile = file;
            rebuild();
        }
    });
}

bool EditProduit::validate()
{
    bool ok = true;
    if (m_upField) {
        // Accepts one or more digits, blanks, dashes, dots and slashes: "978-2 07/03" passes,
        // while an empty field or letters fail.
        static const QRegularExpression number(u"^[-\\s\\./0-9]+$"_s);
        const bool upOk = number.match(upController->text()).hasMatch();
        m_upField->setMessage(upOk ? QString() : u"Veillez saisir un numéro"_s);
        ok = upOk;
    }
    // Each check runs before the &&, so every field shows its own message, not only the first bad
    // one.
    ok = m_nomField->requireText(u"Veillez saisir le nom du produit"_s) && ok;
    ok = m_prixField->requireText(u"Veillez saisir le prix"_s) && ok;
    return ok;
}

void EditProduit::onUpdate()
{
    // One update at a time: a second press while it runs would send it twice.
    if (updating || !validate()) {
        return;
    }
    // nom and prix become set here; upcean is copied only when the UPC/EAN row exists.
    if (upController) {
        upcean = upController->text();
    }
    nom = nomController->text();
    prix = prixController->text();
    // Cleared only when the send reports the change as not stored; a stored change closes the
    // editor.
    updating = true;
    updateProduct();
}

// Builds the "Code barre" sheet with two choices: scan a code, or close this sheet and open a
// BarcodePanel that generates one.
QWidget *EditProduit::bottonSheet2()
{
    auto *sheet = new QFrame;
    sheet->setObjectName(u"codeBarreSheet"_s);
    sheet->setStyleSheet(u"#codeBarreSheet { background: white; }"_s);
    sheet->setFixedHeight(140);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    auto *title = new QLabel(u"Code barre"_s, sheet);
    title->setFont(AppFonts::poppinsFont(16, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    auto *scan = sheetButton(0xF030, u"Scanner"_s, u"scanButton"_s, sheet);   // camera
    auto *create = sheetButton(0x002B, u"Créer"_s, u"createButton"_s, sheet); // plus
    connect(scan, &QToolButton::clicked, this, &EditProduit::scanCodeBarre);
    connect(create, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            // The sheet may already be gone, in which case the QPointer is null.
            if (m_codeSheet) {
                nav->closeDialog(m_codeSheet);
            }
            nav->showBottomSheet(buildSheet2());
        }
    });
    row->addStretch(1);
    row->addWidget(scan);
    row->addStretch(1);
    row->addWidget(create);
    row->addStretch(1);
    column->addLayout(row);
    return sheet;
}

QWidget *EditProduit::buildSheet2()
{
    Navigator *nav = Navigator::instance();
    // The panel's button width is 60% of the navigator width less 40: at 800 pixels, (800 - 40) *
    // 0.6 = 456.
    const int width = nav ? nav->width() : 800;
    auto *panel = new BarcodePanel(upidText(), int((width - 40) * 0.6));
    connect(panel, &BarcodePanel::created, this, [this, panel](const QString &text) {
        if (upController) {
            // A generated code goes into the field before its picture is saved, and stays there
            // even if saving fails.
            upController->setText(text);
        }
        captureAndSharePng(panel, text);
    });
    return panel;
}

void EditProduit::captureAndSharePng(BarcodePanel *panel, const QString &name)
{
    QString error;
    // A null path means nothing was written; the panel then stays open and only a debug line is
    // logged.
    if (panel->capture(&error).isNull()) {
        qDebug().noquote() << "barcode picture not saved:" << name << error;
        return;
    }
    if (Navigator *nav = Navigator::instance()) {
        nav->closeDialog(panel, true);
    }
}

void EditProduit::scanCodeBarre()
{
    // The editor is the scan's context: closed meanwhile, the answer is dropped.
    BarcodeScanner::scan(this, this, [this](const ScanResult &result) { onScanned(result); });
}

void EditProduit::onScanned(const ScanResult &result)
{
    QString text;
    // Text and PlatformFailure fill the field. Nothing leaves text empty, so the field is cleared.
    // All three then close the sheet.
    switch (result.kind) {
    case ScanResult::Kind::Text:
        text = result.text;
        break;
    case ScanResult::Kind::Nothing:
        break;
    case ScanResult::Kind::PlatformFailure:
        qDebug().noquote() << "scan failed:" << result.error;
        text = scanFailureText();
        break;
    case ScanResult::Kind::OtherFailure:
        // Field and sheet stay as they are.
        qDebug().noquote() << "scan failed:" << result.error;
        return;
    case ScanResult::Kind::Cancelled:
        // A cancelled scan keeps what was typed; only the sheet goes.
        if (m_codeSheet) {
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(m_codeSheet);
            }
        }
        return;
    }
    rebuild();
    if (upController) {
        upController->setText(text);
    }
    if (m_codeSheet) {
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(m_codeSheet);
        }
    }
}

void EditProduit::closeWith(const std::shared_ptr<AllProduct> &record)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->closeDialog(this, QVariant::fromValue(record));
    }
}

void EditProduit::updateProduct()
{
    // The session is read once, before waiting, and captured by value, so the request uses it as
    // it was when the button was pressed.
    const Session session = Session::read();
    // editor lets the answer callback check that the editor still exists before touching it.
    QPointer<EditProduit> editor(this);
    ChangeSender::whenOnlineKnown(this, [this, session, editor](bool online) {
        QString image = product->image;
        // A picture above kMaxPictureBytes, or one read as empty, keeps the record's current
        // image; an accepted one is stored as base64 Latin-1 text.
        if (imageFile && imageFile->size <= kMaxPictureBytes) {
            const QByteArray bytes = imageFile->readAll();
            if (!bytes.isEmpty()) {
                image = QString::fromLatin1(bytes.toBase64());
            }
        }

        // The stored record itself: the page and the list show the change.
        const QStringList before{product->upcean, product->nom,   product->image,
                                 product->prix,   product->typec, product->tpd};
        // Indexes 0 to 5 of before match the six fields set here, and the store callback restores
        // them in that order.
        product->upcean = upcean;
        // nom and prix keep the record's value if they were never set.
        product->nom = nom.value_or(product->nom);
        product->image = image;
        product->prix = prix.value_or(product->prix);
        product->typec = typec;
        product->tpd = tpd;

        // The record's box key, as text, is the key of the change, of the map and of the request
        // fields.
        const QString key = QString::number(product->boxKey());
        RecordMap map;
        map.add(u"ukey"_s, key)
            .add(u"upcean"_s, product->upcean)
            .add(u"pid"_s, product->pid)
            .add(u"nom"_s, product->nom)
            .add(u"prix"_s, product->prix)
            .add(u"tpd"_s, product->tpd)
            .add(u"typec"_s, product->typec)
            .add(u"quant"_s, product->quant)
            .add(u"image"_s, product->image)
            .add(u"auteur"_s, session.token);

        ChangeRequest request(upidText(), u"products&update=yes"_s);
        request.session = session;
        request.online = online;
        request.storeAck = false;
        request.printAnswer = true;
        request.fields = {{u"key"_s, key},
                          {u"upcean"_s, product->upcean},
                          {u"nom"_s, product->nom},
                          {u"prix"_s, product->prix},
                          {u"quant"_s, product->quant},
                          {u"typec"_s, product->typec},
                          {u"tpd"_s, product->tpd},
                          {u"image"_s, product->image},
                          {u"token"_s, session.token},
                          {u"shopid"_s, session.shopid},
                          {u"device"_s, session.device}};
        request.changes = {ChangeRequest::Change(u"product"_s, u"update"_s, map, key)};
        const std::shared_ptr<AllProduct> record = product;
        // store runs the local write. A negative box key or a failed or throwing save returns
        // false and puts the old values back on the shared record.
        request.store = [record, before] {
            bool saved = false;
            QString error;
            try {
                saved = record->boxKey() >= 0 && Boxes::getProducts()->save(record, &error);
            } catch (const BoxError &e) {
                error = e.message();
            }
            if (!saved) {
                // Nothing was written: the record goes back to what the box holds.
                qWarning().noquote() << "product not updated:" << error;
                record->upcean = before[0];
                record->nom = before[1];
                record->image = before[2];
                record->prix = before[3];
                record->typec = before[4];
                record->tpd = before[5];
            }
            return saved;
        };
        ChangeSender::send(std::move(request), editor, [editor, record](const ChangeOutcome &outcome) {
            // With the editor gone, the record keeps whatever store left on it.
            if (!editor) {
                return;
            }
            // A change that was not stored clears updating so the button can be pressed again; the
            // form keeps its texts.
            if (!outcome.stored) {
                editor->updating = false;
                return;
            }
            editor->closeWith(record);
        });
    });
}
