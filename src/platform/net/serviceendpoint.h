#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The web service's address: a build setting that the environment variable
// VUNO_SERVICE_URL replaces at run time (tests and the local stand-in use an
// address on 127.0.0.1). Every call goes to the base address with a query
// that starts "?e=<operation>".
class ServiceEndpoint
{
public:
    // Parameters built from data (a shop id, a token): name and value are
    // percent-encoded. A null value writes the name alone ("&create").
    using Params = QList<QPair<QString, QString>>;

    static QUrl baseUrl();
    // `operation` is the program's own fixed text and goes in as written,
    // with any fixed parameters it carries: "createVente",
    // "products&create=yes", "users&create".
    static QUrl url(const QString &operation, const Params &params = {});

    static QString host();
    // The base address's port, or the scheme's default (443 for https, 80 otherwise).
    static quint16 port();
};
