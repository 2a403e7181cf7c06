#include "standintypes.h"

#include "namedvalues.h"

#include <QJsonDocument>
#include <QStringList>

QJsonArray StandinChange::rows() const
{
    // Data that is not valid JSON, or not a JSON array, gives an empty array.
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
    return firstValue(fields, name);
}

bool StandinRequest::hasField(const QString &name) const
{
    return containsName(fields, name);
}

QString StandinRequest::queryValue(const QString &name) const
{
    return firstValue(query, name);
}

bool StandinRequest::hasQuery(const QString &name) const
{
    return containsName(query, name);
}
