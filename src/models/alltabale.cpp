/*
 * Schema and field table of the "tabales" box: tabid, nbc, date and auteur are fields 0 to 3 in
 * both lists.
 */
#include "models/alltabale.h"

const RecordSchema &AllTabale::recordSchema()
{
    static const RecordSchema schema{12, QStringLiteral("tabales"),
        {QStringLiteral("tabid"), QStringLiteral("nbc"), QStringLiteral("date"), QStringLiteral("auteur")},
        QStringLiteral("AllTabale")};
    return schema;
}

QString *AllTabale::textField(int n)
{
    static QString AllTabale::*const fields[] = {
        &AllTabale::tabid, &AllTabale::nbc, &AllTabale::date, &AllTabale::auteur};
    return fieldTable(this, fields, n);
}
