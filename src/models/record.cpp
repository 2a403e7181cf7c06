/*
 * Implements the base record's field access on top of the textField(n) lookup each derived class
 * supplies. It keeps the rule that an unset field is null and a set one, even empty, is not. Here
 * a number with no text member reads as null and unset, and writes to it are ignored or refused.
 */
#include "models/record.h"

QString Record::field(int n) const
{
    // textField is non-const, so it is reached through const_cast, and the member is only read.
    const QString *member = const_cast<Record *>(this)->textField(n);
    return member ? *member : QString();
}

void Record::setField(int n, const QString &value)
{
    if (QString *member = textField(n)) {
        *member = value;
    }
}

BoxValue Record::value(int n) const
{
    const QString *member = const_cast<Record *>(this)->textField(n);
    if (member == nullptr || member->isNull()) {
        return {};
    }
    return BoxValue(*member);
}

bool Record::setValue(int n, const BoxValue &value)
{
    QString *member = textField(n);
    if (member == nullptr || !value.isText()) {
        return false;
    }
    *member = value.toText();
    // A stored empty text must read back as set, never as unset.
    if (member->isNull()) {
        *member = QStringLiteral("");
    }
    return true;
}

bool Record::isSet(int n) const
{
    const QString *member = const_cast<Record *>(this)->textField(n);
    return member != nullptr && !member->isNull();
}

QString Record::firstUnsetField() const
{
    const QStringList &names = schema().fields;
    for (int n = 0; n < names.size(); ++n) {
        if (!isSet(n)) {
            return names.at(n);
        }
    }
    return {};
}
