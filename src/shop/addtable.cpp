/*
 * Builds the add-table dialog and records a new table from it. The constructor fixes the table's
 * id and date from the clock when the dialog opens. Both the chair field's Enter and the button
 * lead to onAjouter, which checks the text, sets the busy flag and calls addTable. addTable copies
 * what it needs and waits until ChangeSender knows whether the service is reachable. It then
 * builds the record and its change and hands both to ChangeSender::send, whose outcome either
 * clears the busy flag for another try or closes the dialog through the Navigator.
 */
#include "shop/addtable.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "models/alltabale.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/session.h"
#include "sync/changesender.h"
#include "vente/busyindicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// upid and date are taken once here, so a retry after a failed store sends the same id and date
// again.
AddTable::AddTable(QWidget *parent)
    : QFrame(parent)
    , upid(Clock::nowMs())
    , date(Clock::now())
{
    setObjectName(u"addTableDialog"_s);
    setFixedWidth(400);
    setStyleSheet(u"#addTableDialog { background: white; border-radius: 12px; }"
                  " QLineEdit { border: 1px solid #BDBDBD; border-radius: 6px; padding: 8px; font-size: 15px; }"
                  " QLineEdit:focus { border-color: #003FA2; }"
                  " #nbcMessageLabel { color: #D32F2F; font-size: 12px; }"
                  " #ajouterButton { background: #003FA2; border: none; border-radius: 6px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(6);

    auto *caption = new QLabel(u"Nobre de chaise"_s, this);
    caption->setObjectName(u"nbcCaptionLabel"_s);
    caption->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    caption->setStyleSheet(u"color: #555555;"_s);
    column->addWidget(caption);

    // Any text is a chair count: the field asks for digits, it filters nothing.
    nbcController = new QLineEdit(this);
    nbcController->setObjectName(u"nbcLineEdit"_s);
    nbcController->setInputMethodHints(Qt::ImhDigitsOnly);
    nbcController->setFont(AppFonts::poppinsFont(15));
    // Enter goes the same way as the button, so the busy check in onAjouter also covers a key
    // press while recording.
    connect(nbcController, &QLineEdit::returnPressed, this, &AddTable::onAjouter);
    column->addWidget(nbcController);

    m_message = new QLabel(this);
    m_message->setObjectName(u"nbcMessageLabel"_s);
    // Hidden until a press with an empty field; onAjouter shows and hides it.
    m_message->hide();
    column->addWidget(m_message);
    column->addSpacing(12);

    const ViewKit::BusyLabelButton ajouter
        = ViewKit::busyLabelButton(u"Ajouter une Table"_s, u"ajouterButton"_s, u"ajouterLabel"_s, 20, this);
    m_ajouter = ajouter.button;
    m_ajouterLabel = ajouter.label;
    m_busyIndicator = ajouter.busy;
    m_ajouter->setFixedHeight(44);
    connect(m_ajouter, &QPushButton::clicked, this, &AddTable::onAjouter);
    column->addWidget(m_ajouter);

    // Gives the button its first face, label shown and indicator hidden, since isBusy starts
    // false.
    rebuild();
}

QString AddTable::tabidText() const
{
    return RecordText::idText(upid);
}

void AddTable::rebuild()
{
    // The label and the indicator share the button, and isBusy decides which one shows.
    m_ajouterLabel->setVisible(!isBusy);
    m_busyIndicator->setVisible(isBusy);
}

void AddTable::onAjouter()
{
    // Only emptiness is checked, so a lone space passes on as a chair count.
    const bool empty = nbcController->text().isEmpty();
    m_message->setText(empty ? u"Veillez saisir le nombre de chaise"_s : QString());
    m_message->setVisible(empty);
    if (empty) {
        return;
    }
    // nbc is updated before the busy check, so a press while recording changes nbc but sends
    // nothing; the request in flight keeps the copy taken in addTable.
    nbc = nbcController->text();
    if (isBusy) {
        return;
    }
    // Set before addTable, so a second press or Enter while waiting returns just above.
    isBusy = true;
    rebuild();
    addTable();
}

void AddTable::addTable()
{
    // The recording belongs to no widget: a tap outside meanwhile closes
    // the dialog, but the table is still stored and sent or queued.
    const Session session = Session::read();
    const QString tabid = tabidText();
    const QString datec = RecordText::dateTimeText(date);
    const QString chairs = nbc;
    // The QPointer becomes null if the dialog is deleted before the answers come, so the callbacks
    // below can tell and leave it alone.
    QPointer<AddTable> dialog(this);
    // Everything the callback reads is copied into it by value, since this object may be gone by
    // the time reachability is known.
    ChangeSender::whenOnlineKnown(nullptr, [session, tabid, datec, chairs, dialog](bool online) {
        auto record = std::make_shared<AllTabale>();
        record->tabid = tabid;
        record->nbc = chairs;
        record->date = datec;
        // The record names its author by user id; the wire keeps the token.
        record->auteur = session.uid.isNull() ? u""_s : session.uid;

        // The change names the key the table is about to get; it is noted
        // before the table is stored.
        const qint64 key = Boxes::nextKey(&Boxes::getTabales);
        const RecordMap map = RecordMap()
                                  .add(u"tabid"_s, record->tabid)
                                  .add(u"key"_s, key)
                                  .add(u"nbc"_s, record->nbc)
                                  .add(u"date"_s, record->date)
                                  .add(u"auteur"_s, session.token);
        // The online flag from whenOnlineKnown travels with the request, so send can choose
        // between sending now and queueing.
        ChangeRequest request(tabid, u"tabales&create=yes"_s);
        request.session = session;
        request.online = online;
        request.printAnswer = true;
        // Worked example: if nextKey gives 4, the change is filed under key "4" and the service
        // gets numero "5".
        request.fields
            = {{u"tabid"_s, record->tabid},   {u"nbc"_s, record->nbc},     {u"numero"_s, QString::number(key + 1)},
               {u"shopid"_s, session.shopid}, {u"token"_s, session.token}, {u"device"_s, session.device}};
        request.changes = {ChangeRequest::Change(u"tabale"_s, u"create"_s, map, QString::number(key))};
        // A refused write is reported to the cashier by the store itself.
        request.store = [record] { return ChangeSender::store(&Boxes::getTabales, record) != nullptr; };
        ChangeSender::send(std::move(request), dialog, [dialog](const ChangeOutcome &outcome) {
            // Not stored: the busy flag and the button face are reset, so the cashier can press
            // again with the same id and date.
            if (!outcome.stored) {
                if (dialog) {
                    dialog->isBusy = false;
                    dialog->rebuild();
                }
                return;
            }
            // Stored: only then is the dialog closed, and only while both the dialog and the
            // Navigator still exist.
            if (Navigator *nav = Navigator::instance(); dialog && nav) {
                nav->closeDialog(dialog);
            }
        });
    });
}
