/*
 * Reformats a QLineEdit's text against a digit mask on each user edit: textEdited reaches
 * onTextEdited, which runs apply() and writes the result back with the caret placed by digit
 * count.
 */
#include "common/masktextinputformatter.h"

#include <QLineEdit>

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

MaskTextInputFormatter::MaskTextInputFormatter(const QString &mask, QLineEdit *field)
    : QObject(field)
    , m_mask(mask)
    , m_field(field)
{
    connect(field, &QLineEdit::textEdited, this, &MaskTextInputFormatter::onTextEdited);
}

QString MaskTextInputFormatter::apply(const QString &mask, const QString &text)
{
    QString result;
    qsizetype m = 0;
    for (const QChar c : text) {
        if (!isDigit(c)) {
            continue;
        }
        // Write the mask's own characters up to the next digit slot.
        while (m < mask.size() && mask.at(m) != u'0') {
            result.append(mask.at(m++));
        }
        // Mask characters are written only when another digit arrives, so "77" stays "77" rather
        // than "77 ", and deleting the last digit also drops the separator before it.
        if (m >= mask.size()) {
            break;
        }
        result.append(c);
        ++m;
    }
    return result;
}

void MaskTextInputFormatter::onTextEdited(const QString &text)
{
    if (!m_field) {
        return;
    }
    // Keep the caret after the same number of digits as in the edited text.
    const int caret = m_field->cursorPosition();
    qsizetype digitsBefore = 0;
    for (qsizetype i = 0; i < caret && i < text.size(); ++i) {
        digitsBefore += isDigit(text.at(i)) ? 1 : 0;
    }
    const QString masked = apply(m_mask, text);
    if (masked == text) {
        return;
    }
    int position = 0;
    // Example: for masked "77 1" with three digits before the caret, the walk stops at position 4,
    // just after the "1".
    for (qsizetype seen = 0; position < masked.size() && seen < digitsBefore; ++position) {
        seen += isDigit(masked.at(position)) ? 1 : 0;
    }
    m_field->setText(masked);
    m_field->setCursorPosition(position);
}
