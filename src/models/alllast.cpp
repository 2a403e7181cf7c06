/*
 * Schema for the "lasts" box and its two-entry field table; lastid is field 0 and auteur field 1,
 * matching the name list.
 */
#include "models/alllast.h"

const RecordSchema &AllLast::recordSchema()
{
    static const RecordSchema schema{14, QStringLiteral("lasts"),
        {QStringLiteral("lastid"), QStringLiteral("auteur")},
        QStringLiteral("AllLast")};
    return schema;
}

QString *AllLast::textField(int n)
{
    static QString AllLast::*const fields[] = {
        &AllLast::lastid, &AllLast::auteur};
    return fieldTable(this, fields, n);
}
