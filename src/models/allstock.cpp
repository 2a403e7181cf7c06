/*
 * Builds the "stocks" schema on first use and resolves field numbers through a member table in the
 * same order. Field 1, productkey, is what Boxes::getStock compares with a product's pid.
 */
#include "models/allstock.h"

const RecordSchema &AllStock::recordSchema()
{
    static const RecordSchema schema{1, QStringLiteral("stocks"),
        {QStringLiteral("sid"), QStringLiteral("productkey"), QStringLiteral("achat"),
        QStringLiteral("quant"), QStringLiteral("provider"), QStringLiteral("date"),
        QStringLiteral("auteur")},
        QStringLiteral("AllStock")};
    return schema;
}

QString *AllStock::textField(int n)
{
    static QString AllStock::*const fields[] = {
        &AllStock::sid, &AllStock::productkey, &AllStock::achat, &AllStock::quant, &AllStock::provider,
        &AllStock::date, &AllStock::auteur};
    return fieldTable(this, fields, n);
}
