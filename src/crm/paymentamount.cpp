#include "crm/paymentamount.h"

#include "common/amount.h"

using namespace Qt::StringLiterals;

namespace PaymentAmount {

QString message()
{
    return u"Veillez saisir un montant"_s;
}

std::optional<QString> digits(QStringView typed)
{
    const QString text = amountDigits(typed);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    // Beyond 18 digits it does not read as a number at all.
    const std::optional<qint64> value = readAmount(text);
    if (!value || *value < 1) {
        return std::nullopt;
    }
    return QString::number(*value);
}

} // namespace PaymentAmount
