/*
 * Schema and field table of the account record: seven keys, from cid to avatar, each matched by
 * index to the member at the same place in fields.
 */
#include "models/allconfig.h"

const RecordSchema &AllConfig::recordSchema()
{
    static const RecordSchema schema{9, QStringLiteral("configs"),
        {QStringLiteral("cid"), QStringLiteral("uid"), QStringLiteral("role"), QStringLiteral("pass"),
        QStringLiteral("telephone"), QStringLiteral("nom"), QStringLiteral("avatar")},
        QStringLiteral("AllConfig")};
    return schema;
}

QString *AllConfig::textField(int n)
{
    static QString AllConfig::*const fields[] = {
        &AllConfig::cid, &AllConfig::uid, &AllConfig::role, &AllConfig::pass, &AllConfig::telephone,
        &AllConfig::nom, &AllConfig::avatar};
    return fieldTable(this, fields, n);
}
