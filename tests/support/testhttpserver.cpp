/*
 * Serves HTTP for tests. Each socket's bytes gather in its own buffer until a whole request is in:
 * the headers plus Content-Length bytes. The request is then parsed, stored with any multipart
 * parts, signalled, and answered as the current Reply says. Answers are JSON with Connection:
 * close, and the socket is closed after sending.
 */
#include "testhttpserver.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

QStringList TestHttpServer::Request::partNames() const
{
    QStringList names;
    for (const Part &p : parts) {
        names << p.name;
    }
    return names;
}

QByteArray TestHttpServer::Request::part(const QString &name) const
{
    // Returns the first part with that name, so a missing part and an empty body both give an
    // empty array.
    for (const Part &p : parts) {
        if (p.name == name) {
            return p.body;
        }
    }
    return QByteArray();
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Drops the socket's buffer and deletes the socket later, since this runs inside
                // the socket's own signal.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

TestHttpServer::~TestHttpServer()
{
    // The sockets die with m_server, after m_buffers is gone; a socket still
    // connected then says "disconnected", whose handler must not run.
    const auto sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
    }
}

bool TestHttpServer::listen(const QHostAddress &address)
{
    // Port 0 lets the system pick a free port, and port() reads back the one chosen.
    return m_server.listen(address, 0);
}

quint16 TestHttpServer::port() const
{
    return m_server.serverPort();
}

QString TestHttpServer::baseUrl() const
{
    return u"http://"_s + m_server.serverAddress().toString() + u":"_s + QString::number(port()) + u"/"_s;
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Bytes build up across reads until the blank line that ends the headers has arrived.
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    // Lines are split on LF and trimmed, which also strips the CR of each CRLF. Header names are
    // lowercased, so matching ignores case.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            length = value.toLongLong();
        } else if (name == "content-type") {
            request.contentType = value;
        }
    }
    // Waits for the whole body. With headers ending at 100 and Content-Length 20, the buffer needs
    // at least 124 bytes, the 4 being the blank line's CRLFs.
    if (buffer.size() < headerEnd + 4 + length) {
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    // The buffer is emptied, so any bytes past this body are discarded.
    buffer.clear();
    if (request.contentType.startsWith("multipart/form-data")) {
        request.parts = parseMultipart(request.contentType, request.body);
    }
    // The request is recorded and signalled before the mode is checked, so Hang and Close requests
    // are still kept.
    m_requests.append(request);
    emit requestReceived();

    switch (m_reply.mode) {
    case Mode::Hang:
        return;
    case Mode::Close:
        socket->abort();
        return;
    case Mode::Answer:
    case Mode::Trickle:
        break;
    }
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + " Status\r\n"
                            "Content-Type: application/json; charset=utf-8\r\n"
                            "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n"
                            + (m_location.isEmpty() ? QByteArray() : "Location: " + m_location + "\r\n")
                            + "Connection: close\r\n\r\n";
    if (m_reply.mode == Mode::Answer) {
        socket->write(head + m_reply.body);
        // disconnectFromHost lets the written bytes go out before the connection closes.
        socket->disconnectFromHost();
        return;
    }
    socket->write(head);
    // The timer is a child of the socket and the lambda uses the socket as its context, so both
    // end with the socket. The rest of the body lives in a shared array that each tick shortens.
    auto *timer = new QTimer(socket);
    auto left = std::make_shared<QByteArray>(m_reply.body);
    // Sends one byte per tick, then closes on one more tick. A 2-byte body at 10 ms sends at 10
    // and 20 ms and disconnects at 30 ms.
    connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
        if (left->isEmpty()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(left->left(1));
        left->remove(0, 1);
    });
    timer->start(m_reply.trickleMs);
}

QList<TestHttpServer::Part> TestHttpServer::parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    // Accepts the boundary quoted or bare, stopping at a quote or a semicolon.
    static const QRegularExpression boundaryPattern(u"boundary=\"?([^\";]+)\"?"_s);
    const auto match = boundaryPattern.match(QString::fromLatin1(contentType));
    if (!match.hasMatch()) {
        return {};
    }
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            break; // closing delimiter
        }
        pos += 2; // CRLF after the delimiter
        // A part ends at CRLF plus the next delimiter. Without one, the remaining text is dropped.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), pos);
        if (next < 0) {
            break;
        }
        const QByteArray raw = body.mid(pos, next - pos);
        const qsizetype split = raw.indexOf("\r\n\r\n");
        Part part;
        const QList<QByteArray> headers = raw.left(split).split('\n');
        for (const QByteArray &header : headers) {
            const QByteArray line = header.trimmed();
            if (line.toLower().startsWith("content-disposition:")) {
                // The leading semicolon or space keeps name= from matching inside filename=.
                static const QRegularExpression name(u"[; ]name=\"([^\"]*)\""_s);
                static const QRegularExpression file(u"filename=\"([^\"]*)\""_s);
                const QString text = QString::fromUtf8(line);
                part.name = name.match(text).captured(1);
                part.fileName = file.match(text).captured(1);
            } else if (line.toLower().startsWith("content-type:")) {
                // 13 is the length of "content-type:".
                part.contentType = line.mid(13).trimmed();
            }
        }
        part.body = raw.mid(split + 4);
        parts.append(part);
        // Skips the CRLF so pos sits on the next delimiter, whose length the loop adds next.
        pos = next + 2;
    }
    return parts;
}
