/*
 * Builds the "ventabs" schema on the first call and maps field numbers onto members in the order
 * of its six names, vtid through auteur, so field 3 is vid.
 */
#include "models/allventab.h"

const RecordSchema &AllVentab::recordSchema()
{
    static const RecordSchema schema{13, QStringLiteral("ventabs"),
        {QStringLiteral("vtid"), QStringLiteral("selecteds"), QStringLiteral("tabid"), QStringLiteral("vid"),
        QStringLiteral("date"), QStringLiteral("auteur")},
        QStringLiteral("AllVentab")};
    return schema;
}

QString *AllVentab::textField(int n)
{
    static QString AllVentab::*const fields[] = {
        &AllVentab::vtid, &AllVentab::selecteds, &AllVentab::tabid, &AllVentab::vid, &AllVentab::date,
        &AllVentab::auteur};
    return fieldTable(this, fields, n);
}
