/*
 * Shows one product's count form and its count history, and records a count. The constructor
 * builds the title bar, the card with two digit-only fields and "Compter", and a scrolling history
 * column, then calls rebuild, which redraws the date and replaces the history widget with rows of
 * this product's AllInventory records. "Compter" validates, snapshots both fields and sets isBusy
 * before addInventory. addInventory waits for the online state, builds the record, the change and
 * a store callback, and hands them to ChangeSender. Its answer clears isBusy and rebuilds on a
 * failed store, or rebuilds and closes the dialog once the count is stored.
 */
#include "shop/inventor_page.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "models/allinventory.h"
#include "models/allproduct.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
#include "product/formfield.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/changesender.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
const QColor kAccent(0xFF003FA2);

// Counted quantities are whole numbers: digits only, and few enough that
// the difference cannot overflow.
void digitsOnly(QLineEdit *edit)
{
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    edit->setMaxLength(15);
}

// A fixed-size rounded label for one history figure; `tone` picks its colours from the page's
// style sheet.
QLabel *badge(const QString &text, const QString &name, const QString &tone, QWidget *parent)
{
    auto *label = ViewKit::label(text, AppFonts::poppinsFont(12, QFont::Bold), name, parent);
    // The value must match one of the QLabel[tone=…] rules in the constructor's style sheet
    // ("plain", "accent", "red", "green"); any other value gets only the generic rounded
    // white-text rule.
    label->setProperty("tone", tone);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(56, 28);
    return label;
}
} // namespace

InventorPage::InventorPage(std::shared_ptr<AllProduct> productArg, QWidget *parent)
    : QFrame(parent)
    , m_product(std::move(productArg))
    , countDate(Clock::now())
    , upid(Clock::nowMs())
{
    setObjectName(u"inventorPage"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(500);
    // The selectors name objects by objectName, so renaming inventorPage, titleBarWidget or
    // historyRowFrame drops their background.
    setStyleSheet(formStyleSheet(u"formCard"_s)
                  + u" #inventorPage { background: #F5F5F5; border-radius: 12px; }"
                    " #titleBarWidget { background: white; border-top-left-radius: 12px;"
                    " border-top-right-radius: 12px; }"
                    " QLabel[tone] { border-radius: 14px; color: white; }"
                    " QLabel[tone=\"plain\"] { background: #EEEEEE; color: black; }"
                    " QLabel[tone=\"accent\"] { background: #003FA2; }"
                    " QLabel[tone=\"red\"] { background: #D32F2F; }"
                    " QLabel[tone=\"green\"] { background: #2E7D32; }"
                    " #historyRowFrame { background: white; border-radius: 8px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);

    // Title bar: the back arrow closes the dialog without recording.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"titleBarWidget"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(u"backButton"_s);
    back->setText(QString(QChar(0xF060))); // arrow-left
    QFont icon(AppFonts::icons());
    icon.setPixelSize(18);
    icon.setWeight(QFont::Black);
    back->setFont(icon);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(this);
        }
    });
    barRow->addWidget(back);
    m_title
        = ViewKit::label(m_product->nom.toUpper(), AppFonts::poppinsFont(18, QFont::DemiBold), u"titleLabel"_s, bar);
    m_title->setStyleSheet(u"color: %1;"_s.arg(kAccent.name()));
    barRow->addWidget(m_title, 1);
    column->addWidget(bar);

    // The form's card.
    auto *card = new QFrame(this);
    card->setObjectName(u"formCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(10);
    m_date = ViewKit::label(QString(), AppFonts::poppinsFont(15, QFont::DemiBold), u"dateLabel"_s, card);
    form->addWidget(m_date);
    m_qtrField = std::make_unique<FormField>(FormField::text(u"Quantité Réelle"_s, u"qtrLineEdit"_s, card));
    m_qteField = std::make_unique<FormField>(FormField::text(u"Qt Endommagée"_s, u"qteLineEdit"_s, card));
    // Both fields start at "0", so a user who counts nothing damaged can press "Compter" without
    // typing in the second field.
    for (FormField *field : {m_qtrField.get(), m_qteField.get()}) {
        digitsOnly(field->edit);
        field->edit->setText(u"0"_s);
        form->addWidget(field->box);
    }
    // No progress indicator: a press while recording is simply ignored.
    m_compter = primaryButton(u"Compter"_s, u"compterButton"_s, card);
    connect(m_compter, &QPushButton::clicked, this, &InventorPage::onCompter);
    form->addWidget(m_compter);
    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(16, 0, 16, 0);
    cardRow->addWidget(card);
    column->addLayout(cardRow);

    // The history under the card.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"historyScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(u"QScrollArea, #historyWidget { background: transparent; }"_s);
    auto *holder = new QWidget(scroll);
    holder->setObjectName(u"historyWidget"_s);
    m_historyColumn = new QVBoxLayout(holder);
    m_historyColumn->setContentsMargins(16, 0, 16, 0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    rebuild();
}

InventorPage::~InventorPage() = default;

QString InventorPage::upidText() const
{
    return RecordText::idText(upid);
}

qint64 InventorPage::difference(const QString &qtrText, const QString &quant)
{
    // The stock is taken as an absolute value before subtracting. For example, found "12" against
    // a stock of "-5" gives 12 − 5 = 7, and found "3" against "10" gives −7.
    return amountValue(qtrText) - std::llabs(amountValue(quant));
}

void InventorPage::rebuild()
{
    const QDate day = countDate.date();
    const QLocale french(QLocale::French, QLocale::France);
    m_date->setText(u"Le: "_s + QString::number(day.day()) + u"  "_s + french.toString(day, u"MMMM"_s) + u" "_s
                    + QString::number(day.year()) + u"  "_s);

    QList<std::shared_ptr<AllInventory>> counts;
    // Every stored count is scanned and only those whose productId equals this product's pid are
    // kept, in the order records() returns them.
    for (const auto &count : Boxes::getInventors()->records<AllInventory>()) {
        if (count->productId == m_product->pid) {
            counts.append(count);
        }
    }
    // The old history widget is taken out of the layout and retired before its replacement is
    // added, so the column holds a single history widget.
    if (m_history) {
        m_historyColumn->removeWidget(m_history);
        ViewKit::retire(m_history);
    }
    m_history = buildContent(counts);
    m_historyColumn->addWidget(m_history);
}

QWidget *InventorPage::buildContent(const QList<std::shared_ptr<AllInventory>> &counts)
{
    auto *box = new QWidget;
    box->setObjectName(u"historyContentWidget"_s);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // With no counts, the list shows only the centred notice, pushed down by 40 pixels, above the
    // stretch.
    if (counts.isEmpty()) {
        auto *none = ViewKit::label(u"Pas d'inventaire!"_s, AppFonts::poppinsFont(16), u"emptyLabel"_s, box);
        none->setAlignment(Qt::AlignCenter);
        rows->addSpacing(40);
        rows->addWidget(none);
    }
    for (const auto &count : counts) {
        rows->addWidget(buildTransaction(*count));
    }
    rows->addStretch(1);
    return box;
}

QWidget *InventorPage::buildTransaction(const AllInventory &count)
{
    auto *row = new QFrame;
    row->setObjectName(u"historyRowFrame"_s);
    row->setAttribute(Qt::WA_StyledBackground);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    const QDateTime when = Dateur::parseRecord(count.date);
    // A record date that does not parse shows as an empty day rather than an invalid one.
    const QString day = when.isValid() ? Dateur::format(when, dateur.displayDayFormat) : QString();
    line->addWidget(ViewKit::label(day, AppFonts::poppinsFont(14, QFont::Medium), u"dateLabel"_s, row), 1);
    line->addWidget(badge(count.qtt, u"qttLabel"_s, u"plain"_s, row));
    line->addWidget(badge(count.qtr, u"qtrLabel"_s, u"accent"_s, row));
    // The difference badge is red only below zero; a difference of 0 shows green.
    line->addWidget(badge(count.ecr, u"ecrLabel"_s, amountValue(count.ecr) < 0 ? u"red"_s : u"green"_s, row));
    return row;
}

bool InventorPage::validate()
{
    bool ok = m_qtrField->requireText(u"Veillez saisir la quantité"_s);
    // The second check runs before `&& ok`, so both fields show their message even when the first
    // one already failed.
    ok = m_qteField->requireText(u"Veillez mettre 0 si aucun produit n'est endommagé !"_s) && ok;
    return ok;
}

void InventorPage::onCompter()
{
    // isBusy stays set from the press until a failed store clears it or the dialog closes, so
    // every press in between returns here.
    if (isBusy || !validate()) {
        return;
    }
    // The field texts are copied into members before recording, so edits made while the count is
    // in flight do not change what is stored or sent.
    qtr = m_qtrField->edit->text();
    qte = m_qteField->edit->text();
    isBusy = true;
    rebuild();
    addInventory();
}

void InventorPage::addInventory()
{
    // The recording belongs to no widget: a dialog closed meanwhile by a
    // tap outside still has its count stored and sent or queued.
    const Session session = Session::read();
    const QString id = upidText();
    const QString date = RecordText::dateTimeText(countDate);
    // Everything the deferred callback needs is copied into locals so the lambda captures values
    // and not `this`. Only `page` refers back to the dialog, as a guarded pointer.
    const QString found = qtr;
    const QString damaged = qte;
    const std::shared_ptr<AllProduct> product = m_product;
    QPointer<InventorPage> page(this);

    ChangeSender::whenOnlineKnown(nullptr, [=](bool online) {
        auto count = std::make_shared<AllInventory>();
        count->invid = id;
        count->productId = product->pid;
        count->qtt = product->quant;
        count->qtr = found;
        count->qte = damaged;
        // The difference is worked out from the stock the shared product holds when the online
        // state is known, not when the button was pressed.
        count->ecr = QString::number(difference(found, product->quant));
        count->date = date;
        // The record names its author by user id; the wire keeps the token.
        count->auteur = session.uid;

        // Noted under the key the count is about to get, then stored.
        const qint64 key = Boxes::nextKey(&Boxes::getInventors);
        // The map describes the change for the queue and the envelope, while request.fields is the
        // flat form posted for "createInventory&create=yes".
        RecordMap map;
        map.add(u"invid"_s, count->invid)
            .add(u"productId"_s, count->productId)
            .add(u"date"_s, count->date)
            .add(u"qtr"_s, count->qtr)
            .add(u"qtt"_s, count->qtt)
            .add(u"qte"_s, count->qte)
            .add(u"ecr"_s, count->ecr)
            .add(u"auteur"_s, session.token);
        ChangeRequest request(id, u"createInventory&create=yes"_s);
        request.session = session;
        request.online = online;
        request.fields = {{u"token"_s, session.token}, {u"shopid"_s, session.shopid},
                          {u"invid"_s, count->invid},  {u"productId"_s, count->productId},
                          {u"date"_s, count->date},    {u"qtr"_s, count->qtr},
                          {u"qtt"_s, count->qtt},      {u"qte"_s, count->qte},
                          {u"ecr"_s, count->ecr},      {u"device"_s, session.device}};
        // A count names itself by its box key, in the envelope as in the queue.
        ChangeRequest::Change change(u"inventory"_s, u"create"_s, map, QString::number(key));
        change.key = key;
        request.changes = {change};
        // The store callback reports success as a bool. A negative key from add and a thrown
        // BoxError both count as not stored, with the reason logged.
        request.store = [count] {
            bool stored = false;
            QString error;
            try {
                stored = Boxes::getInventors()->add(BoxValue(BoxValue::Record(count)), &error) >= 0;
            } catch (const BoxError &e) {
                error = e.message();
            }
            if (!stored) {
                qWarning().noquote() << "stock count not stored:" << error;
            }
            return stored;
        };
        ChangeSender::send(std::move(request), page, [page](const ChangeOutcome &outcome) {
            // The dialog may have been closed while the change was handled. Only its widgets are
            // skipped then; the record has already gone through `store`.
            if (!page) {
                return;
            }
            // A failed store frees the button and redraws so the user can try again. A stored
            // count redraws so the new row shows, then closes the dialog.
            if (!outcome.stored) {
                page->isBusy = false;
                page->rebuild();
                return;
            }
            page->rebuild();
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(page);
            }
        });
    });
}
