/*
 * Works out a cart's VAT and total in whole-number integer arithmetic.
 */
#include "models/saletotals.h"

int SaleTotals::rateOf(const QString &tvaPreference)
{
    bool ok = false;
    const int rate = tvaPreference.trimmed().toInt(&ok);
    return ok && rate > 0 ? rate : 0;
}

qint64 SaleTotals::vatOf(qint64 montant, int rate)
{
    if (rate <= 0) {
        return 0;
    }
    const qint64 product = montant * rate;
    // Ceiling division that also holds for a negative product.
    qint64 quotient = product / 100;
    if (product % 100 != 0 && product > 0) {
        ++quotient;
    }
    return quotient;
}

SaleTotals SaleTotals::of(qint64 montant, int rate)
{
    SaleTotals totals;
    totals.montant = montant;
    totals.rate = rate > 0 ? rate : 0;
    totals.tva = vatOf(montant, totals.rate);
    totals.total = montant + totals.tva;
    return totals;
}
