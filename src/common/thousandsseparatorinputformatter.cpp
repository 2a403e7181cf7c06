/*
 * Regroups an amount field's digits by three with blanks after each user edit. The edited text is
 * cut to its digits, with the caret moved back for each character dropped before it. It is then
 * regrouped against the previous text and written back while m_applying is set, so those writes
 * are not handled as edits. Program-set text becomes the previous text only while the field is
 * unmodified.
 */
#include "common/thousandsseparatorinputformatter.h"

#include <QLineEdit>

ThousandsSeparatorInputFormatter::ThousandsSeparatorInputFormatter(QLineEdit *field)
    : QObject(field)
    , m_field(field)
    , m_previous(field->text())
{
    // Only user edits arrive here: setText emits textChanged but not textEdited.
    connect(field, &QLineEdit::textEdited, this, &ThousandsSeparatorInputFormatter::onTextEdited);
    // Text set by the program (a cleared field, a record's price) becomes the
    // previous text of the next edit.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_applying && m_field && !m_field->isModified()) {
            m_previous = text;
        }
    });
}

// Example: "1 2a3" with the caret at 3 gives "123" with the caret at 2, since the blank before the
// caret is dropped.
ThousandsSeparatorInputFormatter::Value ThousandsSeparatorInputFormatter::digitsOnly(const Value &value)
{
    Value result;
    result.text.reserve(value.text.size());
    for (qsizetype i = 0; i < value.text.size(); ++i) {
        const QChar c = value.text.at(i);
        if (c >= u'0' && c <= u'9') {
            result.text.append(c);
            if (i < value.caret) {
                ++result.caret;
            }
        }
    }
    return result;
}

ThousandsSeparatorInputFormatter::Value ThousandsSeparatorInputFormatter::formatEditUpdate(const Value &oldValue,
                                                                                        const Value &newValue)
{
    if (newValue.text.isEmpty()) {
        return Value{QString(), 0};
    }
    QString bareOld = oldValue.text;
    bareOld.remove(u' ');
    QString bareNew = newValue.text;
    bareNew.remove(u' ');
    // Deleting a trailing blank also deletes the digit before it.
    if (oldValue.text.endsWith(u' ') && oldValue.text.size() == newValue.text.size() + 1 && !bareNew.isEmpty()) {
        bareNew.chop(1);
    }
    // When the digits are unchanged, for instance only a blank was deleted, the new value comes
    // back exactly as given, caret included.
    if (bareOld == bareNew) {
        return newValue;
    }
    QString rebuilt;
    rebuilt.reserve(bareNew.size() + bareNew.size() / 3);
    const qsizetype n = bareNew.size();
    // Walks back from the last digit and puts a blank before every third digit counted from the
    // right: "12345" gives "12 345".
    for (qsizetype k = n - 1; k >= 0; --k) {
        const qsizetype fromEnd = n - 1 - k;
        if (fromEnd != 0 && fromEnd % 3 == 0) {
            rebuilt.prepend(u' ');
        }
        rebuilt.prepend(bareNew.at(k));
    }
    // Keeps the caret as far from the end as it was: caret 2 in "12345" becomes 6 - 3 = 3 in "12
    // 345", just after the blank.
    const int caret = int(rebuilt.size()) - (int(newValue.text.size()) - newValue.caret);
    return Value{rebuilt, qBound(0, caret, int(rebuilt.size()))};
}

void ThousandsSeparatorInputFormatter::onTextEdited(const QString &text)
{
    if (m_applying || !m_field) {
        return;
    }
    const Value filtered = digitsOnly(Value{text, m_field->cursorPosition()});
    const Value result = formatEditUpdate(Value{m_previous, 0}, filtered);
    m_applying = true;
    if (m_field->text() != result.text) {
        m_field->setText(result.text);
    }
    m_field->setCursorPosition(result.caret);
    // Cleared so that the next program-set text passes the modified check in the textChanged
    // handler.
    m_field->setModified(false);
    m_applying = false;
    m_previous = result.text;
}
