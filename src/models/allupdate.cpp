/*
 * Schema and field access for the queued changes in "updatess". Field 3, data, holds a list rather
 * than text, so its slot in the table is null and value, setValue and isSet answer for it
 * themselves; every other number goes to Record.
 */
#include "models/allupdate.h"

const RecordSchema &AllUpdate::recordSchema()
{
    static const RecordSchema schema{7, QStringLiteral("updatess"),
        {QStringLiteral("upid"), QStringLiteral("table"), QStringLiteral("keyp"), QStringLiteral("data"),
        QStringLiteral("auteur"), QStringLiteral("action")},
        QStringLiteral("AllUpdate")};
    return schema;
}

QString *AllUpdate::textField(int n)
{
    static QString AllUpdate::*const fields[] = {
        &AllUpdate::upid, &AllUpdate::table, &AllUpdate::keyp, nullptr, &AllUpdate::auteur,
        &AllUpdate::action};
    return fieldTable(this, fields, n);
}

namespace {
constexpr int kData = 3;
}

BoxValue AllUpdate::value(int n) const
{
    if (n == kData) {
        // An unset data reads as an empty BoxValue.
        return data ? BoxValue(*data) : BoxValue();
    }
    return Record::value(n);
}

bool AllUpdate::setValue(int n, const BoxValue &value)
{
    if (n == kData) {
        // A value that is not a list is refused, and data keeps what it held before.
        if (!value.isList()) {
            return false;
        }
        data = value.toList();
        return true;
    }
    return Record::setValue(n, value);
}

bool AllUpdate::isSet(int n) const
{
    return n == kData ? data.has_value() : Record::isSet(n);
}
