/*
 * Puts points between thousands by walking an amount text against a mask picked by the text's
 * length. A formatter also keeps its last result for calls made without text.
 */
#include "common/xalisformat.h"

#include "common/amount.h"

namespace {
QStringView maskFor(qsizetype length)
{
    switch (length) {
    case 4:
        return u"0.000";
    case 5:
        return u"00.000";
    case 6:
        return u"000.000";
    case 7:
        return u"0.000.000";
    case 8:
        return u"00.000.000";
    case 9:
        return u"000.000.000";
    default:
        return {};
    }
}
} // namespace

QString XalisFormat::applyMask(QStringView text)
{
    const QStringView mask = maskFor(text.size());
    if (mask.isEmpty()) {
        return text.toString();
    }
    QString result;
    result.reserve(mask.size());
    qsizetype i = 0;
    qsizetype j = 0;
    // Text and mask advance together: a matching character is copied, a digit slot takes a digit,
    // and an unmatched mask point is inserted without using up text. "25000" on "00.000" gives 2,
    // 5, the point, then 0, 0, 0: "25.000".
    while (j < mask.size() && i < text.size()) {
        const QChar m = mask[j];
        const QChar c = text[i];
        if (m == c) {
            result.append(c);
            ++i;
            ++j;
        } else if (m == u'0') {
            // A digit slot: a non-digit here is dropped.
            if (c >= u'0' && c <= u'9') {
                result.append(c);
                ++j;
            }
            ++i;
        } else {
            result.append(m);
            ++j;
        }
    }
    return result;
}

std::optional<QString> XalisFormat::call(const std::optional<QString> &text)
{
    if (!text) {
        return lastResult;
    }
    // A negative amount keeps its sign: the mask is chosen for the digits
    // alone, so "-1500" reads "-1.500" rather than losing its sign in a slot.
    if (text->size() > 1 && text->startsWith(u'-')) {
        lastResult = QStringLiteral("-") + applyMask(QStringView(*text).mid(1));
    } else {
        lastResult = applyMask(*text);
    }
    return lastResult;
}

QString XalisFormat::operator()(const QString &text)
{
    // A present text always sets a result, so this never reads an absent one.
    return *call(text);
}

QString XalisFormat::format(QStringView amountText)
{
    XalisFormat formatter;
    return formatter(amountDigits(amountText));
}
