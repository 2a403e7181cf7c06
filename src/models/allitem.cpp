/*
 * Builds the "items" schema once, on the first call, and resolves field numbers through a member
 * table kept in the same order as its six names, id through prix.
 */
#include "models/allitem.h"

const RecordSchema &AllItem::recordSchema()
{
    static const RecordSchema schema{4, QStringLiteral("items"),
        {QStringLiteral("id"), QStringLiteral("vid"), QStringLiteral("nom"), QStringLiteral("pid"),
        QStringLiteral("quant"), QStringLiteral("prix")},
        QStringLiteral("AllItem")};
    return schema;
}

QString *AllItem::textField(int n)
{
    static QString AllItem::*const fields[] = {
        &AllItem::id, &AllItem::vid, &AllItem::nom, &AllItem::pid, &AllItem::quant, &AllItem::prix};
    return fieldTable(this, fields, n);
}
