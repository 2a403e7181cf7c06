/*
 * Builds the add-product form and records a new product. The constructor lays out a scrollable
 * column with a picture, a barcode row, a kind choice, the name, the price and the "Ajouter"
 * button; rebuild() re-applies the kind, the picture and the busy state to the view. onAjouter
 * validates, copies the field texts, marks the form busy and calls addProduct, which, once the
 * online state is known, builds the product record (with the picture inlined as base64 when small
 * enough) and sends it through ProductCreation's request. The outcome either clears busy for a
 * retry or closes the dialog. The barcode button opens a BarcodePanel that fills the barcode field
 * with the text it creates.
 */
#include "product/addproduct.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/thousandsseparatorinputformatter.h"
#include "models/allproduct.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
#include "product/barcodepanel.h"
#include "product/formfield.h"
#include "product/productcreation.h"
#include "product/productpicture.h"
#include "sync/changesender.h"
#include "vente/busyindicator.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Width of the form's content; the frame is 20 pixels wider.
constexpr int kWidth = 500;

// What the recording needs from the form, taken when "Ajouter" is pressed.
struct NewProduct {
    QString pid;
    QString nom;
    QString upcean;
    QString prix;
    QString tpd;
    // Empty when no picture was picked; the product then keeps "default.png".
    std::optional<PickedFile> picture;
};
} // namespace

MyBottomSheet::MyBottomSheet(QWidget *parent)
    : QFrame(parent)
    , upid(Clock::nowMs())
{
    setObjectName(u"addProductDialog"_s);
    setFixedWidth(kWidth + 20);
    setStyleSheet(formStyleSheet(objectName()));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *form = new QWidget(scroll);
    form->setObjectName(u"addProductForm"_s);
    form->setStyleSheet(u"#addProductForm { background: white; }"_s);
    scroll->setWidget(form);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);

    QPushButton *camera = nullptr;
    m_picture = pictureFrame(form, &camera);
    connect(camera, &QPushButton::clicked, this, &MyBottomSheet::choosePicture);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);

    m_barcodeRow = new QWidget(form);
    auto *row = new QHBoxLayout(m_barcodeRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_upField = std::make_unique<FormField>(FormField::text(u"UPC/EAN"_s, u"upceanLineEdit"_s, m_barcodeRow));
    upController = m_upField->edit;
    upController->setInputMethodHints(Qt::ImhPreferNumbers);
    row->addWidget(m_upField->box, 1);
    auto *scanner = new QPushButton(QString(QChar(0xF02A)), m_barcodeRow); // barcode
    scanner->setObjectName(u"barcodeButton"_s);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(26);
    icon.setWeight(QFont::Black);
    scanner->setFont(icon);
    scanner->setFixedWidth(80);
    scanner->setFlat(true);
    scanner->setCursor(Qt::PointingHandCursor);
    scanner->setStyleSheet(u"color: #003FA2; border: none;"_s);
    // The dialog ShowdialogCreateCB returns is not needed here.
    connect(scanner, &QPushButton::clicked, this, [this] { ShowdialogCreateCB(); });
    row->addWidget(scanner);
    column->addWidget(m_barcodeRow);

    QWidget *tpdBox = nullptr;
    m_tpd = formChoice(u"Type Produit"_s, u"tpdComboBox"_s, {u"Produit"_s, u"Service"_s}, form, &tpdBox);
    connect(m_tpd, &QComboBox::activated, this, &MyBottomSheet::onTpdChosen);
    column->addWidget(tpdBox);

    m_nomField = std::make_unique<FormField>(FormField::text(u"Nom produit"_s, u"nomLineEdit"_s, form));
    nomController = m_nomField->edit;
    column->addWidget(m_nomField->box);

    m_prixField = std::make_unique<FormField>(FormField::text(u"Prix"_s, u"prixLineEdit"_s, form));
    prixController = m_prixField->edit;
    prixController->setInputMethodHints(Qt::ImhDigitsOnly);
    new ThousandsSeparatorInputFormatter(prixController);
    column->addWidget(m_prixField->box);

    column->addSpacing(6);
    m_ajouter = primaryButton(u"Ajouter"_s, u"ajouterButton"_s, form);
    m_ajouterLabel = m_ajouter->findChild<QLabel *>(u"ajouterButtonLabel"_s);
    m_busy = new BusyIndicator(22, Qt::white, m_ajouter);
    m_ajouter->layout()->addWidget(m_busy);
    m_ajouter->layout()->setAlignment(m_busy, Qt::AlignCenter);
    connect(m_ajouter, &QPushButton::clicked, this, &MyBottomSheet::onAjouter);
    column->addWidget(m_ajouter);
    column->addStretch(1);

    form->adjustSize();
    // The sheet asks for the form's natural height plus 4, capped at 700; a taller form scrolls
    // inside the scroll area.
    setMinimumHeight(qMin(form->sizeHint().height() + 4, 700));
    rebuild();
}

MyBottomSheet::~MyBottomSheet() = default;

QString MyBottomSheet::upidText() const
{
    return RecordText::idText(upid);
}

void MyBottomSheet::rebuild()
{
    // The barcode row shows only for "Produit", and the combo box is kept in step with tpd.
    m_barcodeRow->setVisible(tpd == u"Produit");
    m_tpd->setCurrentText(tpd);
    // A picked file is shown from its path; without one the default picture is shown.
    m_picture->setPixmap(imageFile ? ProductPicture::ofFile(imageFile->path, 100, u":/images/default.svg"_s)
                                   : ProductPicture::ofImage(u"default.png"_s, 100, u":/images/default.svg"_s));
    m_ajouterLabel->setVisible(!isBusy);
    m_busy->setVisible(isBusy);
}

void MyBottomSheet::choosePicture()
{
    FileChooser::pickImage(this, this, [this](const std::optional<PickedFile> &file) {
        // A cancel keeps the picture chosen before.
        if (file) {
            // The file is kept even when larger than kMaxPictureBytes; only the recording drops
            // it.
            imageFile = file;
            rebuild();
        }
    });
}

void MyBottomSheet::onTpdChosen(int index)
{
    tpd = m_tpd->itemText(index);
    rebuild();
}

bool MyBottomSheet::validate()
{
    bool ok = true;
    // The barcode is required only for "Produit".
    if (tpd == u"Produit") {
        ok = m_upField->requireText(u"Veillez saisir le code du produit"_s) && ok;
    }
    ok = m_nomField->requireText(u"Veillez saisir le nom du produit"_s) && ok;
    // The price must be one or more digits, spaces, hyphens, dots or slashes: "1 500" passes,
    // while "abc" or an empty field fails.
    static const QRegularExpression amount(u"^[0-9\\s\\-./]+$"_s);
    const bool prixOk = amount.match(prixController->text()).hasMatch();
    m_prixField->setMessage(prixOk ? QString() : u"Veillez saisir un montant"_s);
    return ok && prixOk;
}

void MyBottomSheet::onAjouter()
{
    if (isBusy || !validate()) {
        return;
    }
    // The barcode is read only while its row is part of the form.
    if (tpd == u"Produit") {
        // A "Service" leaves upcean unset, so addProduct records "1" as its barcode.
        upcean = upController->text();
    }
    nom = nomController->text();
    prix = prixController->text();
    isBusy = true;
    rebuild();
    addProduct();
}

QWidget *MyBottomSheet::ShowdialogCreateCB()
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    // The panel is sized to 60% of the navigator's width minus 40: a 1040-pixel navigator gives
    // 600.
    auto *panel = new BarcodePanel(upidText(), int((nav->width() - 40) * 0.6));
    connect(panel, &BarcodePanel::created, this, [this, panel](const QString &text) {
        upController->setText(text);
        // The field is filled before the capture, so it keeps the created text even when the
        // picture cannot be saved.
        captureAndSharePng(panel, text);
    });
    return nav->showDialog(panel);
}

void MyBottomSheet::captureAndSharePng(BarcodePanel *panel, const QString &name)
{
    QString error;
    if (panel->capture(&error).isNull()) {
        // The field keeps the generated id; the dialog stays open.
        qDebug().noquote() << "barcode picture not saved:" << name << error;
        return;
    }
    if (Navigator *nav = Navigator::instance()) {
        nav->closeDialog(panel, true);
    }
}

void MyBottomSheet::addProduct()
{
    // The recording belongs to no widget: closed meanwhile by a tap outside,
    // the form is gone but the product is still stored and sent or queued.
    const Session session = Session::read();
    // Everything the recording needs is copied into entry, so it does not depend on the form
    // living on.
    const NewProduct entry{upidText(), nom, upcean.value_or(u"1"_s), prix, tpd, imageFile};
    QPointer<MyBottomSheet> form(this);
    ChangeSender::whenOnlineKnown(nullptr, [session, entry, form](bool online) {
        QString image = u"default.png"_s;
        // A picture over kMaxPictureBytes, say 20000 bytes, or one that reads as empty keeps
        // "default.png".
        if (entry.picture && entry.picture->size <= kMaxPictureBytes) {
            const QByteArray bytes = entry.picture->readAll();
            if (!bytes.isEmpty()) {
                image = QString::fromLatin1(bytes.toBase64());
            }
        }

        auto record = std::make_shared<AllProduct>();
        record->pid = entry.pid;
        record->nom = entry.nom;
        record->upcean = entry.upcean;
        record->prix = entry.prix;
        record->image = image;
        record->shopid = session.shopid;
        // A new product starts with a quantity of "0" and an empty typec.
        record->quant = u"0"_s;
        record->tpd = entry.tpd;
        record->typec = u""_s;
        record->auteur = session.uid;

        ChangeRequest request = ProductCreation::createRequest(record, session, online, "product");
        request.printAnswer = true;
        ChangeSender::send(std::move(request), form, [form](const ChangeOutcome &outcome) {
            // A refused product clears busy so the user can press "Ajouter" again; the dialog
            // stays open.
            if (!outcome.stored) {
                if (form) {
                    form->isBusy = false;
                    form->rebuild();
                }
                return;
            }
            // The dialog closes only after a stored outcome and only if the form still exists.
            if (form) {
                if (Navigator *nav = Navigator::instance()) {
                    nav->closeDialog(form);
                }
            }
        });
    });
}
