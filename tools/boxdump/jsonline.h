#pragma once

#include "store/boxvalue.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

// Writes box values as compact JSON (UTF-8), keeping map order. Records
// whose type id has field names are written as an object of their fields by
// name; other records as {"typeId":N,"fields":{"0":...}}.
class JsonLine
{
public:
    explicit JsonLine(const QHash<int, QStringList> &fieldNames)
        : m_fieldNames(fieldNames)
    {
    }

    QByteArray entry(const QString &box, const BoxKey &key, const BoxValue &value) const;
    void value(QByteArray &out, const BoxValue &value) const;
    static void text(QByteArray &out, const QString &text);
    static void number(QByteArray &out, double d);

private:
    void key(QByteArray &out, const BoxKey &key) const;
    const QHash<int, QStringList> &m_fieldNames;
};
