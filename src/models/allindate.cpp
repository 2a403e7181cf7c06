/*
 * Schema and field table of the acknowledgement record: index 0 is upid and index 1 is inid, as in
 * the schema's key list.
 */
#include "models/allindate.h"

const RecordSchema &AllIndate::recordSchema()
{
    static const RecordSchema schema{8, QStringLiteral("indates"),
        {QStringLiteral("upid"), QStringLiteral("inid")},
        QStringLiteral("AllIndate")};
    return schema;
}

QString *AllIndate::textField(int n)
{
    static QString AllIndate::*const fields[] = {
        &AllIndate::upid, &AllIndate::inid};
    return fieldTable(this, fields, n);
}
