/*
 * Builds the JSON object sent for a changed record, one key per add() call; each overload returns
 * the map so calls chain, and ofFields() fills it from a Record's named fields.
 */
#include "platform/net/recordmap.h"

#include "models/record.h"

using namespace Qt::StringLiterals;

RecordMap &RecordMap::add(const QString &key, const QString &text)
{
    m_json[JsonText::key(key)] = JsonText::key(text.isNull() ? u""_s : text);
    return *this;
}

RecordMap &RecordMap::add(const QString &key, qint64 number)
{
    m_json[JsonText::key(key)] = number;
    return *this;
}

RecordMap &RecordMap::add(const QString &key, const Json &value)
{
    m_json[JsonText::key(key)] = value;
    return *this;
}

RecordMap RecordMap::ofFields(const Record &record, const QStringList &fields)
{
    RecordMap map;
    for (const QString &name : fields) {
        // Q_ASSERT_X checks only in debug builds; in a release build an unknown name still goes to
        // add() with whatever field() returns.
        Q_ASSERT_X(record.fieldNumber(name) >= 0, "RecordMap::ofFields", "not a field of the record");
        map.add(name, record.field(name));
    }
    return map;
}
