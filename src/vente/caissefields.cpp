/*
 * Builds and reads the amount fields shared by the register opening and closing dialogs, styles
 * those dialogs, and turns typed amounts into an AllCaisse record. add appends each field to
 * m_fields, so the order of add calls fixes which field validate and amounts read at each
 * position. amounts maps positions 0 to 4 to first, om, wave, paypal and carte. dialogColumn,
 * buttonRow and record are static and depend only on their arguments.
 */
#include "vente/caissefields.h"

#include "common/appfonts.h"
#include "models/allcaisse.h"
#include "models/recordtext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CaisseFields::Field CaisseFields::add(const QString &name, const QString &messageName, QWidget *parent)
{
    Field field;
    field.edit = new QLineEdit(parent);
    field.edit->setObjectName(name);
    field.edit->setPlaceholderText(u"0.00"_s);
    field.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits only: an amount with blanks or letters would not read as a number.
    field.edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), field.edit));
    field.edit->setFont(AppFonts::poppinsFont(15));

    field.message = new QLabel(parent);
    field.message->setObjectName(messageName);
    field.message->setProperty("role", u"message"_s);
    // Stays hidden until validate finds this field empty.
    field.message->hide();
    m_fields.append(field);
    return field;
}

bool CaisseFields::validate() const
{
    bool ok = true;
    // Checks every field without stopping at the first empty one, so each empty field shows its
    // message at the same time.
    for (const Field &field : m_fields) {
        const bool empty = field.edit->text().isEmpty();
        field.message->setText(empty ? u"Renseignez montant d'abord !"_s : QString());
        field.message->setVisible(empty);
        ok = ok && !empty;
    }
    return ok;
}

CaisseFields::Amounts CaisseFields::amounts() const
{
    // Positions past the fields added read as empty text, so a dialog with fewer than five fields
    // still gets a full Amounts.
    const auto text = [this](int i) { return i < m_fields.size() ? m_fields.at(i).edit->text() : QString(); };
    return {text(0), text(1), text(2), text(3), text(4)};
}

std::shared_ptr<AllCaisse> CaisseFields::record(Kind kind, qint64 upid, const QDateTime &date, const Amounts &amounts,
                                                qint64 credit, qint64 depense, const QString &vcid)
{
    const bool closing = kind == Kind::Closing;
    auto record = std::make_shared<AllCaisse>();
    record->cid = RecordText::idText(upid);
    record->datec = RecordText::dateTimeText(date);
    // The first amount goes to cash on a closing and to fond on an opening; the other of the two
    // gets "0".
    record->cash = closing ? amounts.first : u"0"_s;
    record->om = amounts.om;
    record->wave = amounts.wave;
    record->paypal = amounts.paypal;
    record->carte = amounts.carte;
    // Stored as decimal text, e.g. 1500 becomes "1500".
    record->credit = QString::number(credit);
    record->depense = QString::number(depense);
    record->fond = closing ? u"0"_s : amounts.first;
    record->commentaire = u""_s;
    record->etat = closing ? u"1"_s : u"0"_s;
    // Passed through for both kinds; the closing dialog passes the opening's cid here.
    record->vcid = vcid;
    return record;
}

ViewKit::BusyLabelButton CaisseFields::buttonRow(QVBoxLayout *column, const QString &text, const QString &name,
                                                 const QString &labelName, QWidget *dialog)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(ViewKit::closeDialogButton(dialog));
    // 22 is the diameter of the busy ring that stands in for the label.
    const ViewKit::BusyLabelButton button = ViewKit::busyLabelButton(text, name, labelName, 22, dialog);
    button.button->setFixedSize(140, 42);
    buttons->addWidget(button.button);
    column->addLayout(buttons);
    return button;
}

QVBoxLayout *CaisseFields::dialogColumn(QFrame *dialog, const QString &title, const QString &titleName,
                                        const QString &recordButton, int fieldPadding, const QMargins &margins)
{
    dialog->setFixedWidth(500);
    // %1 is the dialog's object name, %2 the field padding and %3 the record button's name. The
    // dialog must be named before this call, or the card selector matches nothing.
    dialog->setStyleSheet(
        u"#%1 { background: white; border-radius: 12px; }"
        " QLineEdit { border: 1px solid #BDBDBD; border-radius: 6px; padding: %2px; font-size: 15px; }"
        " QLineEdit:focus { border-color: #003FA2; }"
        " QLabel[role=\"message\"] { color: #D32F2F; font-size: 12px; }"
        " #fermerButton { background: #E53935; color: white; border: none; border-radius: 6px; padding: 10px 22px; }"
        " #%3 { background: #003FA2; color: white; border: none; border-radius: 6px; }"_s.arg(dialog->objectName())
            .arg(fieldPadding)
            .arg(recordButton));

    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(margins);
    column->setSpacing(6);
    auto *caption = new QLabel(title, dialog);
    caption->setObjectName(titleName);
    caption->setFont(AppFonts::poppinsFont(20, QFont::Bold));
    column->addWidget(caption);
    return column;
}
