/*
 * Schema and field table of the sales box "allsventttes". The member table follows the schema's
 * twelve names, vid first, not the order in which the members are declared, so the field numbers
 * stay those of the schema whatever the declaration order.
 */
#include "models/allvente.h"

const RecordSchema &AllVente::recordSchema()
{
    static const RecordSchema schema{3, QStringLiteral("allsventttes"),
        {QStringLiteral("vid"), QStringLiteral("date"), QStringLiteral("montant"), QStringLiteral("client"),
        QStringLiteral("type"), QStringLiteral("recu"), QStringLiteral("auteur"), QStringLiteral("mode"),
        QStringLiteral("tva"), QStringLiteral("cpar"), QStringLiteral("mtc"), QStringLiteral("motif")},
        QStringLiteral("AllVente")};
    return schema;
}

QString *AllVente::textField(int n)
{
    static QString AllVente::*const fields[] = {
        &AllVente::vid, &AllVente::date, &AllVente::montant, &AllVente::client, &AllVente::type,
        &AllVente::recu, &AllVente::auteur, &AllVente::mode, &AllVente::tva, &AllVente::cpar, &AllVente::mtc,
        &AllVente::motif};
    return fieldTable(this, fields, n);
}
