/*
 * Builds the label screen for one product and turns its capture area into a picture file, then
 * into either a PDF sheet or an order posted to the service. onImprimer() and onCommander() both
 * record the quantity text and go through captureAndSharePng(), which writes the PNG through
 * PictureFolder. In Print mode it then renders a denser copy for PdfApi; in Order mode sendOrder()
 * posts the written bytes. isBusy and m_checking block a second order while one is in flight, and
 * rebuild() shows either the button's label or the busy indicator, according to isBusy.
 */
#include "common/flie.h"

#include "common/appfonts.h"
#include "common/barcodeview.h"
#include "common/pdf.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "models/allproduct.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/net/answerlog.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/net/session.h"
#include "platform/picker/picturefolder.h"
#include "startup.h"
#include "vente/busyindicator.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLabelWidth = 250;
constexpr int kLabelHeight = 100;
constexpr int kInset = 5 + 3; // inner margin and border
constexpr int kCaptureWidth = kLabelWidth - 2 * kInset;   // 234
constexpr int kCaptureHeight = kLabelHeight - 2 * kInset; // 84
// The barcode's height; the price takes the rest of the capture height, 84 - 60 = 24 pixels.
constexpr int kBarcodeHeight = 60;
// The sheet's picture: enough pixels for bars that scan once printed.
constexpr qreal kSheetRatio = 4;

// Encodes an image as PNG bytes in memory, for the PDF sheet.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool usableName(const QString &name)
{
    // Rejects a name that is empty or names the current or parent directory, and caps its length
    // at 100 characters.
    return !name.isEmpty() && name != u"." && name != u".." && name.size() <= 100;
}

QString safeName(const QString &text)
{
    // Every character outside ASCII digits, letters, dot, underscore and hyphen becomes an
    // underscore, one for one, so the length is unchanged and no path separator survives.
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
                          || u == u'.' || u == u'_' || u == u'-';
        if (!keep) {
            c = u'_';
        }
    }
    return out;
}
} // namespace

CreatFile::CreatFile(std::shared_ptr<AllProduct> product, QWidget *parent)
    : QWidget(parent)
    , m_product(std::move(product))
{
    setObjectName(u"creatFileWidget"_s);
    // A fixed 400 by 200 screen; the label frame inside it is 250 by 100.
    setFixedSize(400, 200);
    ViewKit::fillBackground(this, Qt::white);
    setStyleSheet(u"#labelFrame { border: 3px solid #003FA2; border-radius: 15px; background: white; }"
                  " #captureWidget { background: white; }"
                  " #quantLineEdit { border: 1px solid #BDBDBD; border-radius: 4px; }"
                  " #commanderButton { background: #FFC107; border: none; border-radius: 8px; }"
                  " #imprimerButton { background: #003FA2; color: white; border: none; border-radius: 8px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);

    auto *frame = new QFrame(this);
    frame->setObjectName(u"labelFrame"_s);
    frame->setFixedSize(kLabelWidth, kLabelHeight);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_label = new QWidget(frame);
    m_label->setObjectName(u"captureWidget"_s);
    // Lets the stylesheet's white background paint this plain QWidget, so that renders of it
    // include the background.
    m_label->setAttribute(Qt::WA_StyledBackground);
    // Inset by 8 on each side, the capture area is 234 by 84, and it is the only part rendered
    // into pictures.
    m_label->setFixedSize(kCaptureWidth, kCaptureHeight);
    frameLayout->addWidget(m_label);
    auto *labelColumn = new QVBoxLayout(m_label);
    labelColumn->setContentsMargins(0, 0, 0, 0);
    labelColumn->setSpacing(0);
    QFont prixFont = AppFonts::poppins();
    prixFont.setPixelSize(18);
    prixFont.setBold(true);
    m_prix = ViewKit::label(QString(), prixFont, u"prixLabel"_s, m_label);
    m_prix->setAlignment(Qt::AlignCenter);
    m_prix->setStyleSheet(u"color: black;"_s);
    // 24 pixels for the price, above the 60-pixel barcode, fill the 84-pixel capture height.
    m_prix->setFixedHeight(kCaptureHeight - kBarcodeHeight);
    labelColumn->addWidget(m_prix);
    auto *barcode = new BarcodeView(m_product->upcean, m_label);
    QFont small = AppFonts::poppins();
    small.setPixelSize(11);
    barcode->setFont(small);
    barcode->setFixedSize(kCaptureWidth, kBarcodeHeight);
    labelColumn->addWidget(barcode);
    column->addWidget(frame, 0, Qt::AlignHCenter);

    // The copy count is free text and is passed on as text, to the sheet and to the order.
    m_quant = new QLineEdit(u"50"_s, this);
    m_quant->setObjectName(u"quantLineEdit"_s);
    m_quant->setPlaceholderText(u"Qt."_s);
    m_quant->setAlignment(Qt::AlignCenter);
    m_quant->setFixedSize(90, 30);
    column->addWidget(m_quant, 0, Qt::AlignHCenter);

    auto *buttons = new QWidget(this);
    buttons->setFixedWidth(kLabelWidth);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_commander = new QPushButton(buttons);
    m_commander->setObjectName(u"commanderButton"_s);
    m_commander->setCursor(Qt::PointingHandCursor);
    m_commander->setMinimumHeight(32);
    auto *inner = new QHBoxLayout(m_commander);
    inner->setContentsMargins(0, 0, 0, 0);
    m_commanderLabel = ViewKit::label(u"Commander"_s, AppFonts::poppinsFont(13, QFont::DemiBold),
                                      u"commanderButtonLabel"_s, m_commander);
    m_commanderLabel->setStyleSheet(u"color: #003FA2;"_s);
    // Clicks pass through the label to the button under it.
    m_commanderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_commanderLabel, 0, Qt::AlignCenter);
    // The busy indicator shares the button with the label; rebuild() shows only one of them at a
    // time.
    m_busy = new BusyIndicator(15, QColor(0xFF003FA2), m_commander);
    m_busy->setObjectName(u"commanderBusyIndicator"_s);
    inner->addWidget(m_busy, 0, Qt::AlignCenter);
    auto *imprimer = new QPushButton(u"Imprimer"_s, buttons);
    imprimer->setObjectName(u"imprimerButton"_s);
    imprimer->setCursor(Qt::PointingHandCursor);
    imprimer->setMinimumHeight(32);
    imprimer->setFont(AppFonts::poppinsFont(13, QFont::DemiBold));
    row->addWidget(m_commander, 1);
    row->addWidget(imprimer, 1);
    column->addWidget(buttons, 0, Qt::AlignHCenter);

    connect(imprimer, &QPushButton::clicked, this, &CreatFile::onImprimer);
    connect(m_commander, &QPushButton::clicked, this, &CreatFile::onCommander);
    // Sets the price text and the busy-state visibility before the screen is first shown.
    rebuild();
}

QString CreatFile::pictureName(const AllProduct &product)
{
    const QString fromBarcode = safeName(product.upcean);
    // Example: the barcode text "12 34/5" becomes "12_34_5"; an empty barcode text leaves no
    // usable name, so the cleaned product id is used.
    return usableName(fromBarcode) ? fromBarcode : safeName(product.pid);
}

QImage CreatFile::labelImage(qreal ratio) const
{
    // The image is ratio times the logical size, with that ratio set, so a render in logical
    // coordinates fills it; at 4 the 234 by 84 area becomes 936 by 336 pixels.
    QImage image(m_label->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    // White under the render, so any transparent part comes out white in the picture.
    image.fill(Qt::white);
    m_label->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void CreatFile::rebuild()
{
    // The price as XalisFormat writes it, with the currency suffix appended.
    m_prix->setText(XalisFormat::format(m_product->prix) + u"f FCA"_s);
    m_commanderLabel->setVisible(!isBusy);
    m_busy->setVisible(isBusy);
}

void CreatFile::onImprimer()
{
    // Printing checks neither connectivity nor the busy state; each press writes a picture and
    // makes a sheet.
    quant = m_quant->text();
    captureAndSharePng(pictureName(*m_product), Mode::Print);
}

void CreatFile::onCommander()
{
    // One order at a time: a second press while one runs would order twice.
    if (isBusy || m_checking) {
        return;
    }
    // Set before the asynchronous check, so presses during the check are ignored; the callback
    // clears it whatever the answer.
    m_checking = true;
    Connectivity::instance().check(this, [this](bool reachable) {
        m_checking = false;
        if (!reachable) {
            alertC();
            return;
        }
        // The quantity is read when the check answers, not at the press.
        quant = m_quant->text();
        // Busy stays set until the picture fails or the service's answer arrives.
        isBusy = true;
        rebuild();
        captureAndSharePng(pictureName(*m_product), Mode::Order);
    });
}

void CreatFile::captureAndSharePng(const QString &name, Mode mode)
{
    QString error;
    PictureFolder::Written picture;
    // The picture file is always rendered at ratio 1; `picture` receives the bytes written and
    // whether the disk refused them.
    const QString file = PictureFolder::writePng(name, labelImage(1), &error, &picture);
    if (file.isNull()) {
        qDebug().noquote() << "label picture not written:" << error;
        // Only an order sets isBusy, so only an order clears it here.
        if (mode == Mode::Order) {
            isBusy = false;
            rebuild();
        }
        alertNotMade(error, picture.diskRefused);
        return;
    }
    if (mode == Mode::Order) {
        // The order ends here; the PDF sheet is made only for printing.
        sendOrder(file, picture.bytes);
        return;
    }
    bool diskRefused = false;
    // The sheet uses its own 4x render rather than the written file; an unset quantity goes as an
    // empty string.
    const QString sheet
        = PdfApi::generateTable(pngBytes(labelImage(kSheetRatio)), quant.value_or(QString()), &error, &diskRefused);
    if (sheet.isNull()) {
        qDebug().noquote() << "label sheet not made:" << error;
        alertNotMade(error, diskRefused);
        return;
    }
    // A sheet that was made but could not be opened is still on disk, and the alert gives its
    // path.
    if (!PdfApi::openFile(sheet)) {
        alertNotOpened(sheet);
    }
}

void CreatFile::sendOrder(const QString &file, const QByteArray &picture)
{
    // The bytes the disk was found to hold, whole: the file's content.
    HttpClient::FilePart part;
    // The multipart field is named "file" and carries the picture file's own name.
    part.name = u"file"_s;
    part.fileName = QFileInfo(file).fileName();
    part.bytes = picture;
    // The stored session's shop, token and device go as form fields, next to the quantity.
    const Session session = Session::read();
    const HttpClient::Fields fields{{u"shopid"_s, session.shopid},
                                    {u"token"_s, session.token},
                                    {u"device"_s, session.device},
                                    {u"quant"_s, quant.value_or(QString())}};
    // An order is only ever sent: nothing is stored or queued for it. A
    // repeat would be a second order, so a connection cut before the answer
    // ends it as a lost answer does.
    HttpClient::instance().postMultipart(
        ServiceEndpoint::url(u"createCode"_s), fields, {part}, this,
        [this, token = session.token](const HttpResponse &response) {
            // The token is redacted from the logged body.
            qDebug().noquote() << u"Result: "_s + AnswerLog::redacted(response.body, token);
            // Every answer ends the busy state before the alert is chosen.
            isBusy = false;
            rebuild();
            if (response.isServiceOk()) {
                alertS();
            } else if (response.failure == HttpResponse::Failure::Transport
                       || response.failure == HttpResponse::Failure::TimedOut) {
                // Sent, but no answer: the service may hold the order, and
                // a second press would be a second order.
                alertLost();
            } else if (response.failure == HttpResponse::Failure::Refused
                       || (response.status >= 400 && response.status < 500)) {
                // Never sent, or refused by the service: no order was taken.
                alertNotTaken();
            } else {
                // A 5xx may come after the service took the order (a front
                // server giving up on it), and a 200 holding a web page is
                // not the service's word at all: either may hold an order.
                alertUnconfirmed();
            }
        },
        // The whole answer within the client's deadline: a service that
        // trickles it never keeps the screen waiting.
        {}, HttpClient::Limit::Deadline, HttpClient::Resend::Never);
}

void CreatFile::alertS()
{
    Alerts::Alert alert;
    alert.text = u"Commande enregistré avec succée"_s;
    alert.buttons = {u"Sortir"_s};
    alert.buttonColour = QColor(0xFF4CAF50);
    Alerts::show(alert, this, [this](int button) {
        // Button 0, the only button, closes this screen's dialog through the navigator, when one
        // exists.
        if (button == 0) {
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(this);
            }
        }
    });
}

void CreatFile::alertWarning(const QString &text)
{
    Alerts::Alert alert;
    alert.text = text;
    alert.buttons = {u"Sortir"_s};
    alert.buttonColour = QColor(0xFFFFC107);
    // Shown without a callback, so dismissing the alert leaves the screen open.
    Alerts::show(alert, this);
}

void CreatFile::alertLost()
{
    alertWarning(u"La réponse du service n'est pas arrivée : la commande a peut-être été prise. "
                 "Vérifiez avant de commander à nouveau."_s);
}

void CreatFile::alertUnconfirmed()
{
    alertWarning(u"Le service n'a pas confirmé la commande : elle a peut-être été prise. "
                 "Vérifiez avant de commander à nouveau."_s);
}

void CreatFile::alertNotTaken()
{
    alertWarning(u"La commande n'a pas été prise : le service ne l'a pas acceptée. Réessayez plus tard."_s);
}

void CreatFile::alertNotMade(const QString &why, bool diskRefused)
{
    // A disk refusal gets the startup's write-failure text; any other failure quotes the error
    // itself.
    alertWarning(diskRefused ? u"L'étiquette n'a pas pu être préparée. "_s + Startup::writeFailureText(why)
                             : u"L'étiquette n'a pas pu être préparée : %1"_s.arg(why));
}

void CreatFile::alertNotOpened(const QString &sheet)
{
    // Without a PDF viewer the sheet would be written where nobody looks.
    Alerts::Alert alert;
    alert.text = u"La feuille d'étiquettes n'a pas pu être ouverte. Elle est enregistrée dans le fichier :\n%1\n"
                 "Ouvrez-la ou imprimez-la depuis ce fichier."_s.arg(QDir::toNativeSeparators(sheet));
    alert.buttons = {u"Sortir"_s};
    Alerts::show(alert, this);
}

void CreatFile::alertC()
{
    alertWarning(u"Oops! Vous n'êtes pas connectez à internet! "_s);
}
