/*
 * Builds the "teamse" schema once and maps the twelve field numbers onto members in name order,
 * from tid as 0 to tmpass as 11. The Boxes lookups compare the telephone, password and uid of
 * these records.
 */
#include "models/allteam.h"

const RecordSchema &AllTeam::recordSchema()
{
    static const RecordSchema schema{15, QStringLiteral("teamse"),
        {QStringLiteral("tid"), QStringLiteral("uid"), QStringLiteral("password"), QStringLiteral("lastpass"),
        QStringLiteral("salaire"), QStringLiteral("date"), QStringLiteral("telephone"),
        QStringLiteral("actif"), QStringLiteral("naissance"), QStringLiteral("sexe"), QStringLiteral("role"),
        QStringLiteral("tmpass")},
        QStringLiteral("AllTeam")};
    return schema;
}

QString *AllTeam::textField(int n)
{
    static QString AllTeam::*const fields[] = {
        &AllTeam::tid, &AllTeam::uid, &AllTeam::password, &AllTeam::lastpass, &AllTeam::salaire,
        &AllTeam::date, &AllTeam::telephone, &AllTeam::actif, &AllTeam::naissance, &AllTeam::sexe,
        &AllTeam::role, &AllTeam::tmpass};
    return fieldTable(this, fields, n);
}
