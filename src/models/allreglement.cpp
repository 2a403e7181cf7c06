/*
 * Schema of the "reglments" box and its field table. The six member pointers follow the six names
 * in order, so a field number picks the member that carries that name.
 */
#include "models/allreglement.h"

const RecordSchema &AllReglement::recordSchema()
{
    static const RecordSchema schema{5, QStringLiteral("reglments"),
        {QStringLiteral("rid"), QStringLiteral("date"), QStringLiteral("montant"), QStringLiteral("client"),
        QStringLiteral("auteur"), QStringLiteral("regled")},
        QStringLiteral("AllReglement")};
    return schema;
}

QString *AllReglement::textField(int n)
{
    static QString AllReglement::*const fields[] = {
        &AllReglement::rid, &AllReglement::date, &AllReglement::montant, &AllReglement::client,
        &AllReglement::auteur, &AllReglement::regled};
    return fieldTable(this, fields, n);
}
