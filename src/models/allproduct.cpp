/*
 * Builds the "prodcts" schema once and maps field numbers 0 to 9 onto the product's members, in
 * the same order as its ten names. The field table holds only those ten members, from pid to
 * auteur.
 */
#include "models/allproduct.h"

const RecordSchema &AllProduct::recordSchema()
{
    static const RecordSchema schema{0, QStringLiteral("prodcts"),
        {QStringLiteral("pid"), QStringLiteral("nom"), QStringLiteral("upcean"), QStringLiteral("prix"),
        QStringLiteral("image"), QStringLiteral("shopid"), QStringLiteral("quant"), QStringLiteral("tpd"),
        QStringLiteral("typec"), QStringLiteral("auteur")},
        QStringLiteral("AllProduct")};
    return schema;
}

QString *AllProduct::textField(int n)
{
    static QString AllProduct::*const fields[] = {
        &AllProduct::pid, &AllProduct::nom, &AllProduct::upcean, &AllProduct::prix, &AllProduct::image,
        &AllProduct::shopid, &AllProduct::quant, &AllProduct::tpd, &AllProduct::typec, &AllProduct::auteur};
    return fieldTable(this, fields, n);
}
