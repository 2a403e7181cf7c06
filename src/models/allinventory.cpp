/*
 * Gives AllInventory its schema for the "inventors" box and maps field numbers to members. The
 * member table lists the members in the order of the schema's names, so field n of one is name n
 * of the other.
 */
#include "models/allinventory.h"

const RecordSchema &AllInventory::recordSchema()
{
    static const RecordSchema schema{10, QStringLiteral("inventors"),
        {QStringLiteral("invid"), QStringLiteral("productId"), QStringLiteral("qtt"), QStringLiteral("qtr"),
        QStringLiteral("qte"), QStringLiteral("ecr"), QStringLiteral("date"), QStringLiteral("auteur")},
        QStringLiteral("AllInventory")};
    return schema;
}

QString *AllInventory::textField(int n)
{
    static QString AllInventory::*const fields[] = {
        &AllInventory::invid, &AllInventory::productId, &AllInventory::qtt, &AllInventory::qtr,
        &AllInventory::qte, &AllInventory::ecr, &AllInventory::date, &AllInventory::auteur};
    return fieldTable(this, fields, n);
}
