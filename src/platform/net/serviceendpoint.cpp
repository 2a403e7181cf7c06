/*
 * Builds the service's URLs. The base address comes from VUNO_SERVICE_URL when it is set and
 * non-empty, else from the build's default, and it is read afresh on each call. url() appends a
 * query of "e=<operation>" and then each parameter, percent-encoded. host() and port() read the
 * same base for the connectivity check.
 */
#include "platform/net/serviceendpoint.h"

#include <QtGlobal>

#ifndef VUNO_SERVICE_URL_DEFAULT
#error "VUNO_SERVICE_URL_DEFAULT must be defined by the build"
#endif

using namespace Qt::StringLiterals;

QUrl ServiceEndpoint::baseUrl()
{
    const QString fromEnv = qEnvironmentVariable("VUNO_SERVICE_URL");
    return QUrl(fromEnv.isEmpty() ? QStringLiteral(VUNO_SERVICE_URL_DEFAULT) : fromEnv);
}

QUrl ServiceEndpoint::url(const QString &operation, const Params &params)
{
    QByteArray query = "e=" + operation.toUtf8();
    for (const auto &[name, value] : params) {
        query += '&' + QUrl::toPercentEncoding(name);
        if (!value.isNull()) {
            query += '=' + QUrl::toPercentEncoding(value);
        }
    }
    QUrl out = baseUrl();
    // Strict mode keeps the percent-encoding exactly as built here.
    out.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    out.setFragment(QString());
    return out;
}

QString ServiceEndpoint::host()
{
    return baseUrl().host();
}

quint16 ServiceEndpoint::port()
{
    const QUrl base = baseUrl();
    const int defaultPort = base.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80;
    return quint16(base.port(defaultPort));
}
