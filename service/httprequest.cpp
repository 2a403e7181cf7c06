/*
 * Lookups over the parsed request: headers match their name without regard to case, while query
 * parameters and form fields use the exact-match helpers. In every case the first occurrence wins.
 */
#include "httprequest.h"

#include "namedvalues.h"

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

bool HttpRequest::hasQuery(const QString &name) const
{
    return containsName(query, name);
}

QString HttpRequest::queryValue(const QString &name) const
{
    return firstValue(query, name);
}

bool HttpRequest::hasField(const QString &name) const
{
    return containsName(fields, name);
}

QString HttpRequest::field(const QString &name) const
{
    return firstValue(fields, name);
}
