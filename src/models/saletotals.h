#pragma once

#include <QString>

// A cart's subtotal, VAT and total in whole francs. The VAT is the ceiling
// of subtotal × rate / 100 worked out in integers, so the total charged,
// the receipt and the reports all agree (a double product put 7 % of 100
// at 8).
struct SaleTotals {
    qint64 montant = 0; // the subtotal
    int rate = 0;       // percent; 0 without VAT
    qint64 tva = 0;
    qint64 total = 0;

    // The rate the preference `tva` holds: a whole number above 0, else 0
    // (unset, empty, "0", "abc", "7.5").
    static int rateOf(const QString &tvaPreference);
    static SaleTotals of(qint64 montant, int rate);
    static SaleTotals of(qint64 montant, const QString &tvaPreference) { return of(montant, rateOf(tvaPreference)); }
    // ceil(montant × rate / 100) in integers.
    static qint64 vatOf(qint64 montant, int rate);
};
