/*
 * Schema of the "validcaisse" box and its field table: vcid, auteur, datevc and cid are fields 0
 * to 3, in the order of the name list.
 */
#include "models/allvalidcaisse.h"

const RecordSchema &AllValidcaisse::recordSchema()
{
    static const RecordSchema schema{17, QStringLiteral("validcaisse"),
        {QStringLiteral("vcid"), QStringLiteral("auteur"), QStringLiteral("datevc"), QStringLiteral("cid")},
        QStringLiteral("AllValidcaisse")};
    return schema;
}

QString *AllValidcaisse::textField(int n)
{
    static QString AllValidcaisse::*const fields[] = {
        &AllValidcaisse::vcid, &AllValidcaisse::auteur, &AllValidcaisse::datevc, &AllValidcaisse::cid};
    return fieldTable(this, fields, n);
}
