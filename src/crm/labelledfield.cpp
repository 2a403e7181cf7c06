/*
 * Builds a caption, a line edit with an optional suffix to its right, and a hidden red message
 * label. Every child name comes from `name` by replacing "LineEdit": "montantLineEdit" gives
 * "montantFieldWidget", "montantCaptionLabel", "montantSuffixLabel" and "montantMessageLabel". A
 * name without "LineEdit" leaves these names equal to `name`.
 */
#include "crm/labelledfield.h"

#include "common/appfonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LabelledField::LabelledField(const QString &label, const QString &name, const QString &suffix, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_message(new QLabel(this))
{
    setObjectName(QString(name).replace(u"LineEdit"_s, u"FieldWidget"_s));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto *caption = new QLabel(label, this);
    caption->setObjectName(QString(name).replace(u"LineEdit"_s, u"CaptionLabel"_s));
    caption->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    caption->setStyleSheet(u"color: #555555;"_s);
    column->addWidget(caption);

    m_edit->setObjectName(name);
    m_edit->setFont(AppFonts::poppinsFont(15));
    m_edit->setStyleSheet(u"QLineEdit { border: 1px solid #BDBDBD; border-radius: 6px; padding: 8px; }"
                          " QLineEdit:focus { border-color: #003FA2; }"_s);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_edit, 1);
    // An empty suffix adds no label, so the edit takes the whole row.
    if (!suffix.isEmpty()) {
        auto *after = new QLabel(suffix, this);
        after->setObjectName(QString(name).replace(u"LineEdit"_s, u"SuffixLabel"_s));
        after->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
        row->addWidget(after);
    }
    column->addLayout(row);

    m_message->setObjectName(QString(name).replace(u"LineEdit"_s, u"MessageLabel"_s));
    m_message->setFont(AppFonts::poppinsFont(12));
    m_message->setStyleSheet(u"color: #D32F2F;"_s);
    m_message->hide();
    column->addWidget(m_message);
}

QString LabelledField::text() const
{
    return m_edit->text();
}

void LabelledField::setMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

QString LabelledField::message() const
{
    // The message is read only while its label is visible, so a field whose window is not shown
    // returns an empty string even after setMessage.
    return m_message->isVisible() ? m_message->text() : QString();
}
