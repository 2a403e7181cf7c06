#include "httprequest.h"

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
    for (const auto &q : query) {
        if (q.first == name) {
            return true;
        }
    }
    return false;
}

QString HttpRequest::queryValue(const QString &name) const
{
    for (const auto &q : query) {
        if (q.first == name) {
            return q.second;
        }
    }
    return {};
}

bool HttpRequest::hasField(const QString &name) const
{
    for (const auto &f : fields) {
        if (f.first == name) {
            return true;
        }
    }
    return false;
}

QString HttpRequest::field(const QString &name) const
{
    for (const auto &f : fields) {
        if (f.first == name) {
            return f.second;
        }
    }
    return {};
}
