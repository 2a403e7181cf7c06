/*
 * Schema and field table of the cash-register session record. Its fourteen keys, from cid to vcid,
 * match by index the members in fields.
 */
#include "models/allcaisse.h"

const RecordSchema &AllCaisse::recordSchema()
{
    static const RecordSchema schema{16, QStringLiteral("caisse"),
        {QStringLiteral("cid"), QStringLiteral("auteur"), QStringLiteral("datec"), QStringLiteral("cash"),
        QStringLiteral("om"), QStringLiteral("wave"), QStringLiteral("paypal"), QStringLiteral("carte"),
        QStringLiteral("credit"), QStringLiteral("depense"), QStringLiteral("fond"),
        QStringLiteral("commentaire"), QStringLiteral("etat"), QStringLiteral("vcid")},
        QStringLiteral("AllCaisse")};
    return schema;
}

QString *AllCaisse::textField(int n)
{
    // Members in the schema's key order, cid at 0 through vcid at 13. A new key needs its member
    // at the same place in both lists.
    static QString AllCaisse::*const fields[] = {
        &AllCaisse::cid, &AllCaisse::auteur, &AllCaisse::datec, &AllCaisse::cash, &AllCaisse::om,
        &AllCaisse::wave, &AllCaisse::paypal, &AllCaisse::carte, &AllCaisse::credit, &AllCaisse::depense,
        &AllCaisse::fond, &AllCaisse::commentaire, &AllCaisse::etat, &AllCaisse::vcid};
    return fieldTable(this, fields, n);
}
