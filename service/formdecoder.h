#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decoders for the two body kinds the client sends, and for the query string.
// They work on complete bodies and never throw; a false result means the body
// is malformed and the request gets a 400.
class FormDecoder
{
public:
    // Enough for any form the client builds; a body split into more parts is
    // refused rather than kept in memory.
    static constexpr int MaxFields = 10000;

    // "a=1&b&c=%C3%A9": order kept; a name without "=" gets the empty value.
    // plusIsSpace: "+" stands for a blank in form bodies, not in the query.
    static bool decodeUrlEncoded(QByteArrayView text, bool plusIsSpace, QList<QPair<QString, QString>> &out);

    // contentType is the whole Content-Type header value (boundary included).
    static bool decodeMultipart(QByteArrayView body, QByteArrayView contentType, QList<QPair<QString, QString>> &fields,
                                QList<HttpFilePart> &files, QString *error);

    // %XX escapes decoded; a broken escape is kept as it came.
    static QByteArray percentDecode(QByteArrayView in, bool plusIsSpace);
    // Media type without parameters, lower case.
    static QString mediaType(QByteArrayView contentType);
    // A parameter of a header value ("boundary", "name"): quoted or bare; absent -> null.
    static QByteArray parameter(QByteArrayView headerValue, QByteArrayView name, bool *found);
};
