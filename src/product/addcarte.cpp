/*
 * A bottom-sheet form that adds a menu item: a picture with a photo button, a menu-type choice, a
 * name, a digits-only price, and an Ajouter button that shows a busy indicator instead of its
 * label while saving. The fields typec, photo, nom, prix and isBusy hold the state, and rebuild
 * pushes them back onto the widgets, so each change is followed by rebuild. A photo comes from a
 * second sheet shown through the Navigator and closed once the pick answers. Ajouter validates,
 * freezes the inputs into an AllProduct record under a creation-time upid and hands it to
 * ChangeSender; a stored change closes the sheet, a refused one re-enables the button.
 */
#include "product/addcarte.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "models/allproduct.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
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
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A copy of the form made when Ajouter is pressed, so the save works from fixed values even if the
// sheet changes or is destroyed meanwhile.
struct NewItem {
    QString pid;
    QString nom;
    QString prix;
    QString typec;
    std::optional<PickedFile> photo;
};

QToolButton *sourceButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QString(QChar(0xF030)) + u"\n"_s + text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(AppFonts::poppinsFont(14, QFont::Medium));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"color: #003FA2;"_s);
    return button;
}
} // namespace

MyBottomSheetCard::MyBottomSheetCard(QWidget *parent)
    : QFrame(parent)
    , upid(Clock::nowMs())
{
    setObjectName(u"addCarteSheet"_s);
    setStyleSheet(formStyleSheet(objectName())
                  + u" #addCarteSheet { border-bottom-left-radius: 0; border-bottom-right-radius: 0; }"_s);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *form = new QWidget(scroll);
    form->setObjectName(u"addCarteForm"_s);
    form->setStyleSheet(u"#addCarteForm { background: white; }"_s);
    scroll->setWidget(form);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(40, 20, 40, 20);
    column->setSpacing(10);

    QPushButton *camera = nullptr;
    m_picture = pictureFrame(form, &camera);
    connect(camera, &QPushButton::clicked, this, &MyBottomSheetCard::openPhotoSheet);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);

    QWidget *typecBox = nullptr;
    m_typec = formChoice(u"Type de menu"_s, u"typecComboBox"_s,
                         {u"Entrées"_s, u"Plats"_s, u"Désserts"_s, u"Boissons"_s, u"FastFood"_s}, form, &typecBox);
    // activated fires only on a user choice, not on the setCurrentText in rebuild, so rebuilding
    // cannot loop back here.
    connect(m_typec, &QComboBox::activated, this, [this](int index) {
        typec = m_typec->itemText(index);
        rebuild();
    });
    column->addWidget(typecBox);

    m_nomField = std::make_unique<FormField>(FormField::text(u"Nom du menu"_s, u"nomLineEdit"_s, form));
    nomController = m_nomField->edit;
    column->addWidget(m_nomField->box);

    // Digits only: a sale reads the price back as a whole number of francs.
    m_prixField = std::make_unique<FormField>(FormField::text(u"Prix"_s, u"prixLineEdit"_s, form));
    prixController = m_prixField->edit;
    prixController->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern also accepts an empty text, which validate then reports; a text such as 12a
    // cannot be typed.
    prixController->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), prixController));
    column->addWidget(m_prixField->box);

    column->addSpacing(6);
    m_ajouter = primaryButton(u"Ajouter"_s, u"ajouterButton"_s, form);
    // Kept so rebuild can hide the label while the busy indicator takes its place in the same
    // button.
    m_ajouterLabel = m_ajouter->findChild<QLabel *>(u"ajouterButtonLabel"_s);
    m_busy = new BusyIndicator(22, Qt::white, m_ajouter);
    m_ajouter->layout()->addWidget(m_busy);
    m_ajouter->layout()->setAlignment(m_busy, Qt::AlignCenter);
    connect(m_ajouter, &QPushButton::clicked, this, &MyBottomSheetCard::onAjouter);
    column->addWidget(m_ajouter);

    form->adjustSize();
    // The sheet asks for its form's height up to 700 pixels; a taller form scrolls inside the
    // scroll area.
    setMinimumHeight(qMin(form->sizeHint().height() + 4, 700));
    // The first rebuild syncs the combo box with typec and shows the default picture.
    rebuild();
}

MyBottomSheetCard::~MyBottomSheetCard() = default;

QString MyBottomSheetCard::upidText() const
{
    return RecordText::idText(upid);
}

void MyBottomSheetCard::rebuild()
{
    // A text not among the items, such as an empty typec, leaves the combo box's current item
    // unchanged.
    m_typec->setCurrentText(typec);
    // A picked photo is shown from its file; otherwise default.png is shown, and the svg resource
    // is passed as the fallback in both cases.
    m_picture->setPixmap(photo ? ProductPicture::ofFile(photo->path, 100, u":/images/default.svg"_s)
                               : ProductPicture::ofImage(u"default.png"_s, 100, u":/images/default.svg"_s));
    m_ajouterLabel->setVisible(!isBusy);
    m_busy->setVisible(isBusy);
}

QWidget *MyBottomSheetCard::bottonSheet()
{
    auto *sheet = new QFrame;
    sheet->setObjectName(u"photoSourceSheet"_s);
    sheet->setStyleSheet(u"#photoSourceSheet { background: white; }"_s);
    sheet->setFixedHeight(140);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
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

// The shown sheet is kept in m_photoSheet so takePhoto can close it after the pick.
void MyBottomSheetCard::openPhotoSheet()
{
    if (Navigator *nav = Navigator::instance()) {
        m_photoSheet = nav->showBottomSheet(bottonSheet());
    }
}

void MyBottomSheetCard::takePhoto(PhotoSource source)
{
    PhotoPicker::pickPhoto(this, source, this, [this](const std::optional<PickedFile> &picked) {
        // A cancelled pick leaves no photo, also when one was picked before.
        photo = picked;
        rebuild();
        // The photo sheet is closed after every answer, a cancelled pick included.
        if (m_photoSheet) {
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(m_photoSheet);
            }
        }
    });
}

bool MyBottomSheetCard::validate()
{
    // Both fields are checked before combining, so both error messages appear at once rather than
    // stopping at the first.
    const bool nomOk = m_nomField->requireText(u"Veillez saisir le nom du produit"_s);
    const bool prixOk = m_prixField->requireText(u"Veillez saisir le prix"_s);
    return nomOk && prixOk;
}

void MyBottomSheetCard::onAjouter()
{
    // isBusy blocks a second press while a save is still running.
    if (isBusy || !validate()) {
        return;
    }
    nom = nomController->text();
    prix = prixController->text();
    // The busy indicator is shown before the save starts.
    isBusy = true;
    rebuild();
    addProduct();
}

void MyBottomSheetCard::addProduct()
{
    const Session session = Session::read();
    // The values are copied and the sheet is held through a QPointer, because the callbacks below
    // may run after it is gone.
    const NewItem entry{upidText(), nom, prix, typec, photo};
    QPointer<MyBottomSheetCard> sheet(this);
    ChangeSender::whenOnlineKnown(nullptr, [session, entry, sheet](bool online) {
        QString image = u"default.png"_s;
        if (entry.photo) {
            const QByteArray bytes = entry.photo->readAll();
            // The photo is read only now; an empty read keeps default.png, otherwise its bytes are
            // stored base64-encoded in the image field.
            if (!bytes.isEmpty()) {
                image = QString::fromLatin1(bytes.toBase64());
            }
        }

        auto record = std::make_shared<AllProduct>();
        record->pid = entry.pid;
        record->nom = entry.nom;
        // A menu item gets no barcode, a stock of 0 and the type Service.
        record->upcean = u""_s;
        record->prix = entry.prix;
        record->image = image;
        record->shopid = session.shopid;
        record->quant = u"0"_s;
        record->tpd = u"Service"_s;
        record->typec = entry.typec;
        record->auteur = session.uid;

        ChangeRequest request = ProductCreation::createRequest(record, session, online, "menu item");
        ChangeSender::send(std::move(request), sheet, [sheet](const ChangeOutcome &outcome) {
            // When the change was not stored, the busy state is cleared so the user can press
            // Ajouter again, if the sheet still exists.
            if (!outcome.stored) {
                if (sheet) {
                    sheet->isBusy = false;
                    sheet->rebuild();
                }
                return;
            }
            // The service upid is only logged.
            if (!outcome.serviceUpid.isEmpty()) {
                qDebug().noquote() << outcome.serviceUpid;
            }
            // On success the sheet is closed, and isBusy is left true.
            if (sheet) {
                if (Navigator *nav = Navigator::instance()) {
                    nav->closeDialog(sheet);
                }
            }
        });
    });
}
