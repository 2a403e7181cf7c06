#pragma once

#include "platform/net/jsontext.h"

#include <QString>
#include <QStringList>

class Record;

// A changed record as the service gets it: its values under the wire keys,
// in the order the operation gives. Values are JSON strings unless added as
// a number or a JSON value (a sale's cart rows, a payment's settled sales).
class RecordMap
{
public:
    RecordMap() = default;

    // A null text is sent as "".
    RecordMap &add(const QString &key, const QString &text);
    RecordMap &add(const QString &key, qint64 number);
    RecordMap &add(const QString &key, const Json &value);

    // The record's fields under their own names, in the order listed, each
    // read back from the record as stored.
    static RecordMap ofFields(const Record &record, const QStringList &fields);

    const Json &json() const { return m_json; }
    // The stored form kept in a queued change (an ordered map).
    BoxValue toBox() const { return JsonText::toBox(m_json); }
    QByteArray text() const { return JsonText::write(m_json); }

private:
    Json m_json = Json::object();
};
