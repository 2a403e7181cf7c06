#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The ordered name/value lists of a request (query parameters, form
// fields), repeated names included.
using NamedValues = QList<QPair<QString, QString>>;

// The first value of that name, "" when absent.
inline QString firstValue(const NamedValues &values, const QString &name)
{
    for (const auto &v : values) {
        if (v.first == name) {
            return v.second;
        }
    }
    return {};
}

inline bool containsName(const NamedValues &values, const QString &name)
{
    for (const auto &v : values) {
        if (v.first == name) {
            return true;
        }
    }
    return false;
}
