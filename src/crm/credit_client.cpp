/*
 * Shows one customer's credit account and records his payments. The constructor lays out three
 * amount tiles (total, paid, remaining), a list of his credit sales, a list of his unsettled
 * payments, and a bottom bar that switches between a settled notice and a payment button; rebuild
 * reads the boxes and refills all of these. The payment button opens a bottom sheet whose amount
 * field and Régler button lead to onRegler, which checks the amount, marks the page busy and calls
 * createReg. createReg builds the payment record and a ChangeRequest and sends it through
 * ChangeSender; its store step writes the payment and, on a full settlement, marks the sales and
 * payments settled. recordingEnded, or the full-settlement path, then clears the busy state.
 */
#include "crm/credit_client.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "crm/achat.h"
#include "crm/busybutton.h"
#include "crm/labelledfield.h"
#include "crm/ledgerrow.h"
#include "crm/paymentamount.h"
#include "models/allreglement.h"
#include "models/allvente.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QColor red(0xFFE53935);
const QColor lightRed(0xFFFFEBEE);
const QColor green(0xFF43A047);
const QColor lightGreen(0xFFE8F5E9);
const QColor orange(0xFFFB8C00);
const QColor amber(0xFFFFC107);
const QChar paymentsIcon(0xF53A); // money-bill-wave

// The label has no parent because replaceList hands it to a scroll area, which takes ownership.
QLabel *centred(const QString &text, const QString &name)
{
    auto *label = ViewKit::label(text, AppFonts::poppinsFont(18), name, nullptr);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The avatar asset in a circle 50 wide with a border of 3.
QPixmap roundAvatar()
{
    constexpr int side = 50;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // The circle is inset by 1.5 so the 3-wide white border, which is centred on the path, stays
    // inside the 50×50 pixmap.
    circle.addEllipse(QRectF(1.5, 1.5, side - 3, side - 3));
    painter.save();
    painter.setClipPath(circle);
    // Grey is filled in first, so any part the SVG leaves transparent shows grey inside the
    // circle.
    painter.fillPath(circle, QColor(0xFFEEEEEE));
    QSvgRenderer(u":/images/avatar.svg"_s).render(&painter, QRectF(0, 0, side, side));
    // Restoring the saved state drops the clip, so the border is stroked over the circle's edge.
    painter.restore();
    painter.setPen(QPen(Qt::white, 3));
    painter.drawPath(circle);
    return pixmap;
}

// A coloured tile with its label in white bold above its amount.
QWidget *tile(const QString &caption, const QColor &colour, const QString &name, QLabel **amount, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name + u"Widget"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        u"#%1Widget { background: %2; border-radius: 10px; } QLabel { color: white; }"_s.arg(name, colour.name()));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(ViewKit::label(caption, AppFonts::poppinsFont(15, QFont::Bold), name + u"CaptionLabel"_s, box), 0,
                      Qt::AlignCenter);
    *amount = ViewKit::label(QString(), AppFonts::merriweatherFont(16), name + u"Label"_s, box);
    column->addWidget(*amount, 0, Qt::AlignCenter);
    return box;
}

// A list box with its coloured heading ("CRÉDITS", "RÈGLEMENTS").
QWidget *listBox(const QString &heading, const QColor &colour, const QColor &background, const QString &name,
                 QScrollArea **scroll, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name + u"BoxWidget"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(u"#%1BoxWidget { background: %2; border-radius: 10px; }"_s.arg(name, background.name()));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    auto *label = ViewKit::label(heading, AppFonts::poppinsFont(14, QFont::Bold), name + u"HeadingLabel"_s, box);
    label->setStyleSheet(u"background: %1; color: white; border-radius: 6px; padding: 4px 12px;"_s.arg(colour.name()));
    column->addWidget(label, 0, Qt::AlignLeft);
    *scroll = new QScrollArea(box);
    (*scroll)->setObjectName(name + u"ScrollArea"_s);
    (*scroll)->setFrameShape(QFrame::NoFrame);
    (*scroll)->setWidgetResizable(true);
    (*scroll)->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    column->addWidget(*scroll, 1);
    return box;
}

QString dayOf(const QString &date)
{
    const QDateTime read = Dateur::parseRecord(date);
    // A date that does not parse gives an empty string, which leaves that part of the row blank.
    return read.isValid() ? Dateur::format(read, u"dd-MM-yyyy "_s) : QString();
}

QString timeOf(const QString &date)
{
    const QDateTime read = Dateur::parseRecord(date);
    return read.isValid() ? Dateur::format(read, u"HH:mm"_s) : QString();
}

// Writes a changed record back; on a refused write the record in memory is
// put back as it was, so the page never shows what the file does not hold.
template <typename T> bool writeBack(const std::shared_ptr<T> &record, QString T::*field, const QString &value)
{
    // The old value is kept so a refused write can be undone in memory.
    const QString before = (*record).*field;
    (*record).*field = value;
    bool saved = false;
    try {
        // A record with no box counts as not saved, and so does a save that throws BoxError.
        saved = record->box() && record->box()->save(record);
    } catch (const BoxError &e) {
        qWarning().noquote() << "settlement: record not written back:" << e.message();
    }
    if (!saved) {
        (*record).*field = before;
    }
    return saved;
}

} // namespace

CreditClient::CreditClient(const Boxes::Map &clientArg, QWidget *parent)
    : QWidget(parent)
    , client(clientArg)
{
    setObjectName(u"creditClientWidget"_s);
    ViewKit::fillBackground(this, Qt::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const QString nom = client.text(u"nom");
    const QString telephone = client.text(u"telephone");
    // When the name is "aucun", the title shows the phone number; otherwise it shows the name with
    // a leading space.
    column->addWidget(new TitleBar(nom == u"aucun"_s ? telephone : u" "_s + nom, true, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(10);
    body->addWidget(ViewKit::label(u"Tel: "_s + telephone, AppFonts::poppinsFont(15), u"telLabel"_s, this));

    auto *band = new QHBoxLayout;
    band->setSpacing(12);
    auto *avatar = new QLabel(this);
    avatar->setObjectName(u"avatarLabel"_s);
    avatar->setPixmap(roundAvatar());
    avatar->setAlignment(Qt::AlignCenter);
    band->addWidget(avatar, 1);
    band->addWidget(tile(u"Total"_s, red, u"total"_s, &m_totalLabel, this), 1);
    band->addWidget(tile(u"Versés"_s, green, u"verses"_s, &m_versesLabel, this), 1);
    band->addWidget(tile(u"Reste"_s, orange, u"reste"_s, &m_resteLabel, this), 1);
    body->addLayout(band);

    body->addWidget(listBox(u"CRÉDITS"_s, red, lightRed, u"credits"_s, &m_creditsScroll, this), 1);
    body->addWidget(listBox(u"RÈGLEMENTS"_s, green, lightGreen, u"reglements"_s, &m_reglementsScroll, this), 1);
    column->addLayout(body, 1);

    // The bottom bar: settled, or the way to pay.
    m_bottom = new QStackedWidget(this);
    m_bottom->setObjectName(u"bottomStackedWidget"_s);
    m_bottom->setFixedHeight(80);
    auto *settled = new QWidget(m_bottom);
    auto *settledRow = new QHBoxLayout(settled);
    auto *settledLabel = ViewKit::label(u"Crédit totalement remboussé"_s, AppFonts::poppinsFont(15, QFont::DemiBold),
                                        u"rembourseLabel"_s, settled);
    settledLabel->setStyleSheet(
        u"background: %1; color: white; border-radius: 10px; padding: 12px 28px;"_s.arg(green.name()));
    settledRow->addWidget(settledLabel, 0, Qt::AlignCenter);
    m_bottom->addWidget(settled);

    auto *paying = new QWidget(m_bottom);
    auto *payingRow = new QHBoxLayout(paying);
    // The button has no text of its own; its label and icon sit in an inner layout and ignore the
    // mouse, so clicks reach the button.
    auto *reglement = ViewKit::flatButton(QString(), u"reglementButton"_s, paying);
    reglement->setFixedHeight(50);
    reglement->setMinimumWidth(260);
    reglement->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 10px; }"_s.arg(amber.name()));
    auto *inner = new QHBoxLayout(reglement);
    inner->setContentsMargins(16, 0, 16, 0);
    auto *reglementLabel
        = ViewKit::label(u"Réglement "_s, AppFonts::poppinsFont(15, QFont::Bold), u"reglementLabel"_s, reglement);
    reglementLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont iconFont(AppFonts::icons());
    iconFont.setPixelSize(18);
    iconFont.setWeight(QFont::Black);
    auto *icon = ViewKit::label(QString(paymentsIcon), iconFont, u"reglementIconLabel"_s, reglement);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addStretch();
    inner->addWidget(reglementLabel);
    inner->addWidget(icon);
    inner->addStretch();
    payingRow->addWidget(reglement, 0, Qt::AlignCenter);
    m_bottom->addWidget(paying);
    connect(reglement, &QPushButton::clicked, this, &CreditClient::openSheet);
    column->addWidget(m_bottom);

    rebuild();
}

void CreditClient::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (auto *reglement = findChild<QPushButton *>(u"reglementButton"_s)) {
        // The button is half the page's width less 40, but never narrower than 260: a width of 800
        // gives 360, and a width of 500 gives 260.
        reglement->setFixedWidth(qMax(260, width() / 2 - 40));
    }
}

void CreditClient::rebuild()
{
    const QString uid = client.text(u"uid");
    // The total comes from the entry this page was opened with, not from the boxes, so rebuild
    // only refreshes the sales and payments against it.
    const qint64 total = client.value(u"total").toLongLong();

    Sales sales;
    Payments open;
    bool readable = true;
    try {
        // Only the customer's sales of type "2" are listed, the same type the history page badges
        // as credit.
        for (auto &sale : Boxes::getVentesOfClient(uid, u"2"_s)) {
            sales.push_back(std::move(sale));
        }
        for (auto &payment : Boxes::getReglements()->records<AllReglement>()) {
            // Only payments whose regled is exactly "0" are counted and listed here.
            if (payment->client == uid && payment->regled == u"0"_s) {
                open.push_back(std::move(payment));
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "credit account not read:" << e.message();
        readable = false;
    }
    // Both lists are shown in the reverse of the order the boxes return them.
    std::reverse(sales.begin(), sales.end());
    std::reverse(open.begin(), open.end());

    // paidSum is kept as a member because onRegler passes it on to createReg. Example: open
    // payments of 5000 and 2500 against a total of 20000 show 7500 paid and 12500 remaining.
    paidSum = 0;
    for (const auto &payment : open) {
        paidSum += amountValue(payment->montant);
    }
    m_totalLabel->setText(xalisFormat(QString::number(total)) + u"f"_s);
    m_versesLabel->setText(xalisFormat(QString::number(paidSum)) + u"f"_s);
    m_resteLabel->setText(xalisFormat(QString::number(total - paidSum)) + u"f"_s);

    if (readable) {
        replaceList(m_creditsScroll, buildContent(sales));
        replaceList(m_reglementsScroll, buildContent2(open));
    } else {
        replaceList(m_creditsScroll, centred(u"Error during fetching data"_s, u"errorLabel"_s));
        replaceList(m_reglementsScroll, centred(u"Error during fetching data"_s, u"errorLabel"_s));
    }
    // A total of zero or below shows the settled notice; any positive total shows the payment
    // button.
    m_bottom->setCurrentIndex(total < 1 ? 0 : 1);

    // When the sheet is open, its button takes on the current busy state.
    if (m_reglerButton) {
        m_reglerButton->setBusy(isBusy);
    }
}

void CreditClient::replaceList(QScrollArea *scroll, QWidget *content)
{
    if (QWidget *old = scroll->takeWidget()) {
        // Old content goes through ViewKit::retire instead of being deleted here.
        ViewKit::retire(old);
    }
    scroll->setWidget(content);
}

QWidget *CreditClient::buildContent(const Sales &sales)
{
    if (sales.empty()) {
        return centred(u"Pas d'informations!"_s, u"creditsEmptyLabel"_s);
    }
    auto *content = new QWidget;
    content->setObjectName(u"creditsListWidget"_s);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const auto &sale : sales) {
        rows->addWidget(buildTransaction(sale, content));
    }
    rows->addStretch();
    return content;
}

LedgerRow *CreditClient::buildTransaction(const std::shared_ptr<AllVente> &sale, QWidget *parent)
{
    // What the sale still owes, its VAT counted as in the account's total.
    const qint64 owed = amountValue(sale->montant) + amountValue(sale->tva) - amountValue(sale->recu);
    auto *row = new LedgerRow({u'C', red}, dayOf(sale->date), timeOf(sale->date),
                              xalisFormat(QString::number(owed)) + u"f"_s, parent);
    row->setObjectName(u"creditSaleRowButton"_s);
    row->setProperty("vid", sale->vid);
    row->setTappable(true);
    // Each sale row pushes that sale's Achat as a full page; the sale is captured by value.
    connect(row, &QPushButton::clicked, this, [sale] {
        if (Navigator *nav = Navigator::instance()) {
            nav->push(new Achat(sale, 0));
        }
    });
    return row;
}

QWidget *CreditClient::buildContent2(const Payments &payments)
{
    if (payments.empty()) {
        return centred(u"Pas d'informations!"_s, u"reglementsEmptyLabel"_s);
    }
    auto *content = new QWidget;
    content->setObjectName(u"reglementsListWidget"_s);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const auto &payment : payments) {
        rows->addWidget(buildTransaction2(*payment, content));
    }
    rows->addStretch();
    return content;
}

LedgerRow *CreditClient::buildTransaction2(const AllReglement &payment, QWidget *parent)
{
    LedgerRow::Badge badge{u'R', green, green, Qt::white};
    auto *row = new LedgerRow(badge, dayOf(payment.date), timeOf(payment.date),
                              xalisFormat(amountDigits(payment.montant)) + u"f"_s, parent);
    row->setObjectName(u"reglementRowButton"_s);
    row->setProperty("rid", payment.rid);
    return row;
}

void CreditClient::openSheet()
{
    Navigator *nav = Navigator::instance();
    // Only one sheet can be open at a time; a second tap while it is open does nothing.
    if (!nav || m_sheet) {
        return;
    }
    m_sheet = nav->showBottomSheet(bottonSheet3(), true);
    // Closed by hand, by a payment or by a tap outside: the next tap opens a new one.
    nav->whenClosed(m_sheet, this, [this](const QVariant &) {
        // The sheet's widgets go with it, so the pointers are cleared; onRegler checks
        // m_montantField for exactly this case.
        m_sheet = nullptr;
        m_montantField = nullptr;
        m_reglerButton = nullptr;
    });
}

QWidget *CreditClient::bottonSheet3()
{
    auto *sheet = new QFrame;
    sheet->setObjectName(u"reglementSheet"_s);
    sheet->setStyleSheet(u"#reglementSheet { background: white; border-top-left-radius: 20px;"
                         " border-top-right-radius: 20px; }"_s);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *form = new QWidget(sheet);
    form->setFixedHeight(200);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(ViewKit::label(u"Montant"_s, AppFonts::poppinsFont(18, QFont::Bold), u"sheetTitleLabel"_s, form));
    m_montantField = new LabelledField(u"Montant"_s, u"montantLineEdit"_s, u"F CFA"_s, form);
    m_montantField->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The last entered amount is filled back in, so after a failed recording the same amount
    // reappears when the sheet is reopened.
    m_montantField->edit()->setText(paymentAmount);
    column->addWidget(m_montantField);
    m_reglerButton = new BusyButton(u"Régler"_s, u"reglerButton"_s, QColor(0xFF003FA2), form);
    // If a recording is still running when the sheet is reopened, its button shows busy at once.
    m_reglerButton->setBusy(isBusy);
    column->addWidget(m_reglerButton);
    column->addStretch();
    outer->addWidget(form);
    connect(m_reglerButton, &QPushButton::clicked, this, &CreditClient::onRegler);
    // Pressing Enter in the field does the same as pressing Régler.
    connect(m_montantField->edit(), &QLineEdit::returnPressed, this, &CreditClient::onRegler);
    return sheet;
}

void CreditClient::onRegler()
{
    // The busy flag blocks a second submission while one is running; a null field means no sheet
    // is open.
    if (isBusy || !m_montantField) {
        return;
    }
    const std::optional<QString> amount = PaymentAmount::digits(m_montantField->text());
    // The error message is cleared on a valid amount and shown under the field on an invalid one.
    m_montantField->setMessage(amount ? QString() : PaymentAmount::message());
    if (!amount) {
        return;
    }
    paymentAmount = *amount;
    isBusy = true;
    // rebuild sets the sheet's button busy and refreshes paidSum just before it is passed on.
    rebuild();
    createReg(paidSum, client.value(u"total").toLongLong());
}

void CreditClient::createReg(qint64 paid, qint64 total)
{
    // A payment's id and date are taken at the press, each id above the
    // last one given here: two payments of one page never share an id.
    lastRid = qMax(Clock::nowMs(), lastRid + 1);
    const QString rid = RecordText::idText(lastRid);
    const QString date = RecordText::dateTimeText(Clock::now());
    const QString montant = paymentAmount;
    const QString uid = client.text(u"uid");
    // The QPointer becomes null if the page is destroyed, and every later use of the page checks
    // it first.
    QPointer<CreditClient> page(this);

    // The recording belongs to no widget: it runs to its end even when the
    // page is closed meanwhile.
    ChangeSender::whenOnlineKnown(nullptr, [=](bool online) {
        const Session session = Session::read();
        // A text that does not parse gives 0.
        const qint64 amount = montant.toLongLong();

        auto record = std::make_shared<AllReglement>();
        record->rid = rid;
        record->date = date;
        record->montant = montant;
        record->client = uid;
        record->auteur = session.uid;
        // The stored record starts unsettled; on a settlement, the write-back in the store step
        // changes it.
        record->regled = u"0"_s;

        // The change names the key the payment is about to get and, for a
        // full settlement, the sales it settles; it is noted before any of
        // them is written.
        const qint64 key = Boxes::nextKey(&Boxes::getReglements);
        // Example: with a total of 20000 and 7500 already paid, paying 12500 is a full settlement
        // and paying 12000 is not.
        const bool full = paid + amount >= total;
        // Unset when the credit sales cannot be read: nothing is settled.
        std::optional<Boxes::Ventes> settled;
        Json paie = Json::array();
        if (full) {
            try {
                settled = Boxes::getVentesOfClient(uid, u"2"_s);
            } catch (const BoxError &e) {
                qWarning().noquote() << "settlement not complete:" << e.message();
            }
        }
        // The change lists the vid of every credit sale only when those sales were read.
        if (settled) {
            for (const auto &sale : *settled) {
                Json sold = Json::object();
                sold["vid"] = JsonText::key(sale->vid);
                paie.push_back(std::move(sold));
            }
        }

        // A settlement writes the payment back as settled along with every
        // other payment of the customer.
        RecordMap map = RecordMap::ofFields(*record, {u"rid"_s, u"date"_s, u"client"_s, u"montant"_s});
        // The change says "1" on a full settlement, even though the record itself is stored as "0"
        // before the write-back.
        map.add(u"regled"_s, settled ? u"1"_s : record->regled);
        map.add(u"auteur"_s, session.token);
        map.add(u"paie"_s, paie);

        ChangeRequest request(rid, u"reglement"_s);
        request.session = session;
        request.online = online;
        request.printAnswer = true;
        request.fields = {{u"token"_s, session.token},
                          {u"shopid"_s, session.shopid},
                          {u"montant"_s, montant},
                          {u"client"_s, uid},
                          {u"total"_s, QString::number(paid + amount)},
                          {u"reste"_s, QString::number(total)},
                          {u"device"_s, session.device}};
        request.changes = {{u"reglement"_s, u"create"_s, map, QString::number(key)}};
        // The flag is shared with the store step, so the full-settlement path can check after send
        // whether the payment was written.
        auto stored = std::make_shared<bool>(false);
        request.store = [record, settled, uid, stored] {
            // A refused write is reported to the cashier by the store itself.
            if (!ChangeSender::store(&Boxes::getReglements, record)) {
                qWarning().noquote() << "payment not stored";
                return false;
            }
            *stored = true;
            if (settled) {
                try {
                    for (const auto &sale : *settled) {
                        // Each settled sale is set to type "1"; each write that is refused is
                        // undone in memory by writeBack.
                        writeBack(sale, &AllVente::type, u"1"_s);
                    }
                    // The boxes are read after the new payment was stored, so it is marked settled
                    // along with every other payment of the customer.
                    for (const auto &payment : Boxes::getReglements()->records<AllReglement>()) {
                        if (payment->client == uid) {
                            writeBack(payment, &AllReglement::regled, u"1"_s);
                        }
                    }
                } catch (const BoxError &e) {
                    qWarning().noquote() << "settlement not complete:" << e.message();
                }
            }
            return true;
        };

        if (full) {
            // Settled: back to the accounts list at once; the change goes on
            // its own.
            ChangeSender::send(std::move(request), nullptr, [page](const ChangeOutcome &outcome) {
                if (!outcome.stored && page) {
                    page->recordingEnded(false);
                }
            });
            // The page resets and closes only when the store step has already succeeded by the
            // time send returns.
            if (*stored && page) {
                page->isBusy = false;
                page->paymentAmount.clear();
                page->rebuild();
                if (Navigator *nav = Navigator::instance()) {
                    if (page->m_sheet) {
                        nav->closeDialog(page->m_sheet);
                    }
                    // Closing the page lets the Credit list's close handler rebuild with the new
                    // amounts.
                    nav->close(page);
                }
            }
            return;
        }
        // Here the page is the context, and the outcome always comes back through recordingEnded.
        ChangeSender::send(std::move(request), page, [page](const ChangeOutcome &outcome) {
            const bool refused = !outcome.stored;
            if (page) {
                page->recordingEnded(!refused);
            }
        });
    });
}

// On failure, the amount and the sheet are kept so the payment can be retried; rebuild then shows
// the button as no longer busy.
void CreditClient::recordingEnded(bool recorded)
{
    isBusy = false;
    if (recorded) {
        paymentAmount.clear();
        if (m_sheet) {
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(m_sheet);
            }
        }
    }
    rebuild();
}
