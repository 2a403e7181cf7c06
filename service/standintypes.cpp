#include "standintypes.h"

#include <QJsonDocument>
#include <QStringList>

QJsonArray StandinChange::rows() const
{
    return QJsonDocument::fromJson(data).array();
}

QStringList StandinRequest::fieldNames() const
{
    QStringList names;
    names.reserve(fields.size());
    for (const auto &f : fields) {
        names.append(f.first);
    }
    return names;
}

QString StandinRequest::field(const QString &name) const
{
    for (const auto &f : fields) {
        if (f.first == name) {
            return f.second;
        }
    }
    return {};
}

bool StandinRequest::hasField(const QString &name) const
{
    for (const auto &f : fields) {
        if (f.first == name) {
            return true;
        }
    }
    return false;
}

QString StandinRequest::queryValue(const QString &name) const
{
    for (const auto &q : query) {
        if (q.first == name) {
            return q.second;
        }
    }
    return {};
}

bool StandinRequest::hasQuery(const QString &name) const
{
    for (const auto &q : query) {
        if (q.first == name) {
            return true;
        }
    }
    return false;
}
