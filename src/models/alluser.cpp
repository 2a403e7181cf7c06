/*
 * Builds the "ussers" schema once and resolves field numbers through a member table in the
 * schema's order. Field 5, role, is the text that Boxes::getAllClients and getAllFournisseurs
 * compare with "1" and "2".
 */
#include "models/alluser.h"

const RecordSchema &AllUser::recordSchema()
{
    static const RecordSchema schema{2, QStringLiteral("ussers"),
        {QStringLiteral("uid"), QStringLiteral("nom"), QStringLiteral("avatar"), QStringLiteral("telephone"),
        QStringLiteral("email"), QStringLiteral("role"), QStringLiteral("auteur"), QStringLiteral("actif")},
        QStringLiteral("AllUser")};
    return schema;
}

QString *AllUser::textField(int n)
{
    static QString AllUser::*const fields[] = {
        &AllUser::uid, &AllUser::nom, &AllUser::avatar, &AllUser::telephone, &AllUser::email, &AllUser::role,
        &AllUser::auteur, &AllUser::actif};
    return fieldTable(this, fields, n);
}
