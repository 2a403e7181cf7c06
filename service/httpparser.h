#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Incremental HTTP/1.1 request reader for one connection: feed it the bytes as
// they arrive until it says Complete or Failed. Bodies are framed by
// Content-Length only (the client never sends chunked bodies); urlencoded and
// multipart/form-data bodies are decoded into fields. It holds at most one
// head and one body, both bounded, and never throws.
class HttpParser
{
public:
    enum class Status { NeedMore, Complete, Failed };

    static constexpr qsizetype MaxHeadBytes = qsizetype(64) * 1024;
    static constexpr qint64 MaxBodyBytes = qint64(20) * 1024 * 1024;
    static constexpr int MaxHeaders = 100;

    Status feed(QByteArrayView bytes);
    Status status() const { return m_status; }
    const HttpRequest &request() const { return m_request; }
    // Why the request failed (for the 400 answer's body).
    QString error() const { return m_error; }
    // The whole head has arrived (and parsed).
    bool headComplete() const { return m_headDone; }
    // What the parser holds of an unfinished request.
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    // Whole request in one go (tests, fuzzing).
    static Status parse(QByteArrayView bytes, HttpRequest *request, QString *error);

private:
    Status failWith(const QString &error);
    bool parseHead(QByteArrayView head);
    bool parseTarget(QByteArrayView target);
    bool decodeBody();

    QByteArray m_buffer;
    HttpRequest m_request;
    QString m_error;
    Status m_status = Status::NeedMore;
    bool m_headDone = false;
    qsizetype m_bodyStart = 0;
    qsizetype m_scanFrom = 0;
    qint64 m_contentLength = 0;
};
