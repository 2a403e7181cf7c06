#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One file part of a multipart body.
struct HttpFilePart {
    QString name;
    QString filename;
    QString contentType;
    QByteArray data;
};

// A request as the parser hands it over: the query and the form fields keep
// the order in which the client wrote them, repeated names included.
class HttpRequest
{
public:
    QByteArray method;
    QByteArray target;
    QString path;
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Media type of the body, lower case, without its parameters ("" when none).
    QString contentType;
    QList<QPair<QString, QString>> fields;
    QList<HttpFilePart> files;

    // Header lookup ignores case; the first one of that name wins.
    QByteArray header(QByteArrayView name) const;
    bool hasQuery(const QString &name) const;
    QString queryValue(const QString &name) const;
    bool hasField(const QString &name) const;
    // The first field of that name, "" when absent.
    QString field(const QString &name) const;
};
