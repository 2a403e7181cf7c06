/*
 * Schema and field table of the damaged-goods record: the member list follows the schema's key
 * order, so index n names the same field in both.
 */
#include "models/allabime.h"

const RecordSchema &AllAbime::recordSchema()
{
    static const RecordSchema schema{11, QStringLiteral("abimes"),
        {QStringLiteral("aid"), QStringLiteral("productId"), QStringLiteral("qtt"), QStringLiteral("details"),
        QStringLiteral("date"), QStringLiteral("auteur")},
        QStringLiteral("AllAbime")};
    return schema;
}

QString *AllAbime::textField(int n)
{
    static QString AllAbime::*const fields[] = {
        &AllAbime::aid, &AllAbime::productId, &AllAbime::qtt, &AllAbime::details, &AllAbime::date,
        &AllAbime::auteur};
    return fieldTable(this, fields, n);
}
