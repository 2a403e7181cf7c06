/*
 * Serves the backend's operations over HTTP on loopback. The listener hands each accepted
 * descriptor to onAccepted, which either serves the socket or answers it 503 once maxConnections
 * are in use. serve feeds the bytes into a per-connection HttpParser under head, idle and
 * total-buffer limits, and passes a complete request to onRequest. onRequest logs the request and
 * picks any fault set for its operation; finish then calls the backend and writes the answer
 * through respond. The counts m_connections and m_refusing are shared by all sockets, and each
 * change to them is followed by holdWhenFull, which pauses accepting.
 */
#include "standinservice.h"

#include "httpparser.h"
#include "loopbacklistener.h"
#include "standinbackend.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Any code not listed here, for example 418, still gets a well-formed status line with the phrase
// "Status"; clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// Builds the record kept for each request. The operation is the query value e, the key that both
// faults and requests() match on, and file parts keep only their name, filename, type and size,
// never their data.
StandinRequest logEntry(const HttpRequest &r)
{
    StandinRequest entry;
    entry.method = QString::fromLatin1(r.method);
    entry.operation = r.queryValue(u"e"_s);
    entry.query = r.query;
    entry.contentType = r.contentType;
    entry.fields = r.fields;
    for (const HttpFilePart &f : r.files) {
        entry.files.append({f.name, f.filename, f.contentType, f.data.size()});
    }
    return entry;
}

} // namespace

StandinService::StandinService(QObject *parent)
    : QObject(parent)
    , m_listener(new LoopbackListener(this))
    , m_backend(std::make_unique<StandinBackend>())
{
    m_listener->setPauses(m_limits.acceptRetryMs, m_limits.acceptRetryMaxMs);
    connect(m_listener, &LoopbackListener::accepted, this, &StandinService::onAccepted);
    connect(m_listener, &LoopbackListener::acceptPaused, this, &StandinService::acceptPaused);
    // lastOtp looks codes up by phoneDigits of its argument, so a code is found only if the
    // backend reports the phone in that digits-only form.
    m_backend->setOtpHandler([this](const QString &telephone, const QString &otp) {
        m_otps.insert(telephone, otp);
        emit otpIssued(telephone, otp);
    });
}

StandinService::~StandinService() = default;

bool StandinService::openData(const QString &path, QString *error)
{
    return m_backend->openData(path, error);
}

bool StandinService::start(quint16 port)
{
    // Loopback only, by construction: there is no way to ask for another address.
    return m_listener->listen(port);
}

void StandinService::stop()
{
    m_listener->close();
}

bool StandinService::isListening() const
{
    return m_listener->isListening();
}

quint16 StandinService::port() const
{
    return m_listener->port();
}

QHostAddress StandinService::address() const
{
    return m_listener->isListening() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress();
}

QUrl StandinService::url() const
{
    // Built from port() whether or not the service is listening, unlike address(), which is null
    // when it is not.
    return QUrl(u"http://127.0.0.1:%1/"_s.arg(port()));
}

QString StandinService::errorString() const
{
    return m_listener->errorString();
}

void StandinService::setLimits(const Limits &limits)
{
    // Connections already open are kept. The hold is re-evaluated because a lower maxConnections
    // may already be reached by the current counts.
    m_limits = limits;
    m_listener->setPauses(limits.acceptRetryMs, limits.acceptRetryMaxMs);
    holdWhenFull();
}

void StandinService::setStrict(bool strict)
{
    m_backend->setStrict(strict);
}

void StandinService::setRowsAsSent(bool on)
{
    m_backend->setRowsAsSent(on);
}

bool StandinService::isStrict() const
{
    return m_backend->strict();
}

void StandinService::setNow(const QDateTime &now)
{
    m_backend->setNow(now);
}

void StandinService::setFault(const QString &operation, const StandinFault &fault)
{
    // One fault per operation: setting another replaces it. Its times field is counted down in
    // onRequest.
    m_faults.insert(operation, fault);
}

void StandinService::clearFault(const QString &operation)
{
    m_faults.remove(operation);
}

void StandinService::clearFaults()
{
    m_faults.clear();
}

QList<StandinRequest> StandinService::requests(const QString &operation) const
{
    QList<StandinRequest> out;
    for (const StandinRequest &r : m_requests) {
        if (r.operation == operation) {
            out.append(r);
        }
    }
    return out;
}

void StandinService::clearRequests()
{
    // Both lists are cleared together so that their indexes stay aligned; finish finds a request's
    // log entry by looking up its id in m_requestIds.
    m_requests.clear();
    m_requestIds.clear();
}

StandinAccount StandinService::seedAccount(const QString &nom, const QString &telephone, const QString &token)
{
    return m_backend->addAccount(nom, telephone, token);
}

QString StandinService::seedShop(const StandinAccount &owner, const QString &nom, const QString &typebise)
{
    // Only the name, type and owner come from the caller; the other details are fixed values, and
    // the id is whatever the backend's addShop assigns.
    StandinShop shop;
    shop.nom = nom;
    shop.telephone = u"77 000 00 00"_s;
    shop.adresse = u"Dakar"_s;
    shop.typebise = typebise;
    shop.ville = u"1"_s;
    shop.logo = u"default.png"_s;
    shop.owner = owner.id;
    return m_backend->addShop(shop);
}

QString StandinService::seedShop(const StandinShop &shop)
{
    return m_backend->addShop(shop);
}

void StandinService::seedMember(const QString &shopId, const QString &telephone, const QString &role)
{
    m_backend->addMember({shopId, telephone, role});
}

QString StandinService::seedChange(const QString &shopId, const QString &table, const QString &action,
                                   const QByteArray &rowJson, const QString &auteur, const QString &writerUpid)
{
    return m_backend->addChange(shopId, table, action, rowJson, auteur, writerUpid);
}

QString StandinService::seedChange(const QString &shopId, const QString &table, const QString &action,
                                   const QJsonObject &row, const QString &auteur, const QString &writerUpid)
{
    return seedChange(shopId, table, action, QJsonDocument(row).toJson(QJsonDocument::Compact), auteur, writerUpid);
}

void StandinService::setDownloadBody(const QByteArray &body)
{
    m_backend->setDownloadBody(body);
}

void StandinService::clearDownloadBody()
{
    m_backend->setDownloadBody(std::nullopt);
}

QList<StandinChange> StandinService::changeLog(const QString &shopId) const
{
    return m_backend->changes(shopId);
}

QByteArray StandinService::downloadBody(const QString &shopId) const
{
    return m_backend->downloadAnswer(shopId);
}

QList<StandinShop> StandinService::shops() const
{
    return m_backend->shops();
}

std::optional<StandinAccount> StandinService::account(const QString &telephone) const
{
    return m_backend->accountByPhone(telephone);
}

QString StandinService::lastOtp(const QString &telephone) const
{
    // Normalising here means "77 123" and "77123" find the same code.
    return m_otps.value(StandinBackend::phoneDigits(telephone));
}

void StandinService::onAccepted(int descriptor)
{
    auto *socket = new QTcpSocket(this);
    // When the socket cannot take the descriptor, nothing owns it yet, so it is closed here to
    // avoid leaking it.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Over the limit, the client still gets a 503 rather than silence. It counts in m_refusing
    // until its socket is destroyed, and whatever it sends is read and discarded so its bytes do
    // not pile up.
    if (m_connections < m_limits.maxConnections) {
        serve(socket);
    } else {
        ++m_refusing;
        connect(socket, &QObject::destroyed, this, [this] {
            --m_refusing;
            holdWhenFull();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        refuse(socket, 503, u"too many connections"_s);
    }
    holdWhenFull();
}

// With maxConnections 4: 4 served and 4 being refused holds the listener; the destroyed handlers
// in serve and onAccepted call this again, so one socket ending releases it.
void StandinService::holdWhenFull()
{
    // Past both limits a connection waits in the kernel's queue for a place
    // rather than being closed unanswered.
    m_listener->setHeld(m_connections >= m_limits.maxConnections && m_refusing >= m_limits.maxConnections);
}

void StandinService::serve(QTcpSocket *socket)
{
    // Shared through a shared_ptr by every handler below, so it lives as long as the socket's
    // connections do. The destroyed handler gives back this connection's share of m_bufferedBytes.
    struct Connection
    {
        HttpParser parser;
        qint64 counted = 0; // this connection's part of m_bufferedBytes
        bool refused = false;
    };
    auto state = std::make_shared<Connection>();
    ++m_connections;
    connect(socket, &QObject::destroyed, this, [this, state] {
        --m_connections;
        m_bufferedBytes -= state->counted;
        holdWhenFull();
    });
    // Only the bytes of an unfinished request count toward the total; once the parser is Complete
    // or Failed the share drops to 0. Example: counted 100, parser now holds 250, so the total
    // grows by 150 and counted becomes 250.
    const auto account = [this, state] {
        const qint64 held = state->parser.status() == HttpParser::Status::NeedMore ? state->parser.bufferedBytes() : 0;
        m_bufferedBytes += held - state->counted;
        state->counted = held;
    };

    // A client that never finishes its head, or goes quiet, must not hold a
    // connection for ever.
    auto *headerTimer = new QTimer(socket);
    // The head timer runs once and is stopped when the head is complete. The idle timer restarts
    // on each read and each write.
    auto *idleTimer = new QTimer(socket);
    headerTimer->setSingleShot(true);
    idleTimer->setSingleShot(true);
    // abort discards anything unwritten; deleting the socket fires the destroyed handler that
    // releases its counts.
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(headerTimer, &QTimer::timeout, socket, drop);
    connect(idleTimer, &QTimer::timeout, socket, drop);
    connect(socket, &QTcpSocket::bytesWritten, idleTimer, [idleTimer] { idleTimer->start(); });
    headerTimer->start(m_limits.headerTimeoutMs);
    idleTimer->start(m_limits.idleTimeoutMs);

    connect(socket, &QTcpSocket::readyRead, this, [this, socket, state, account, headerTimer, idleTimer] {
        const QByteArray bytes = socket->readAll();
        if (state->refused || state->parser.status() != HttpParser::Status::NeedMore) {
            return; // answered already; whatever else comes is dropped
        }
        idleTimer->start();
        // The check runs before feeding, against the total for all connections. With a 1 MiB
        // limit, 900 KiB held elsewhere and a 200 KiB chunk, this connection is refused even
        // though its own share is small. A fresh parser holds nothing, so account() takes this
        // connection's share back out.
        if (m_bufferedBytes + bytes.size() > m_limits.maxBufferedBytes) {
            state->refused = true;
            state->parser = HttpParser();
            account();
            headerTimer->stop();
            idleTimer->stop();
            refuse(socket, 503, u"too much data waiting"_s);
            return;
        }
        const HttpParser::Status status = state->parser.feed(bytes);
        account();
        // The head can complete in the same chunk that makes the request Complete or Failed; the
        // head timer is stopped in every case.
        if (state->parser.headComplete()) {
            headerTimer->stop();
        }
        switch (status) {
        case HttpParser::Status::NeedMore:
            break;
        case HttpParser::Status::Failed:
            headerTimer->stop();
            idleTimer->stop();
            refuse(socket, 400, state->parser.error());
            break;
        case HttpParser::Status::Complete:
            // The answer may be delayed on purpose; the idle time counts
            // again from its first byte written.
            idleTimer->stop();
            onRequest(socket, state->parser.request());
            break;
        }
    });
}

void StandinService::refuse(QTcpSocket *socket, int status, const QString &error)
{
    // Sent with close false, because this function ends the stream itself below.
    const QByteArray body = QJsonDocument(QJsonObject{{u"error"_s, error}}).toJson(QJsonDocument::Compact);
    // The client may still be sending: closing now with its bytes unread
    // would reset the connection and could destroy the answer before it is
    // read. End the answer's stream once it is written, so that the client
    // sees it whole and closes, and keep draining until then, for a while.
    respond(socket, status, "application/json; charset=utf-8", body, false);
    const auto endStream = [socket] {
        // The ConnectedState check covers a socket that has already gone. Shutting only the write
        // side lets the client keep sending, and the drain handler in onAccepted or the refused
        // flag in serve throws those bytes away.
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        }
    };
    if (socket->bytesToWrite() == 0) {
        endStream();
    } else {
        connect(socket, &QTcpSocket::bytesWritten, socket, endStream);
    }
    // Cap on the whole refusal: after two seconds the socket is aborted whether or not the client
    // has closed.
    QTimer::singleShot(2000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void StandinService::onRequest(QTcpSocket *socket, const HttpRequest &request)
{
    m_requests.append(logEntry(request));
    // The id, not the list index, ties this request to its later answer, because clearRequests may
    // empty the lists before a delayed finish runs.
    const quint64 requestId = ++m_lastRequestId;
    m_requestIds.append(requestId);

    StandinFault fault;
    const auto it = m_faults.find(m_requests.last().operation);
    if (it != m_faults.end()) {
        fault = *it;
        // A fault with times 2 applies twice and is then removed; times 0 or below keeps it until
        // it is cleared.
        if (it->times > 0 && --it->times == 0) {
            m_faults.erase(it);
        }
    }
    if (fault.delayMs > 0) {
        // A client that gives up meanwhile does not stop the service: what
        // it asked is still done; only its answer is lost.
        QTimer::singleShot(fault.delayMs, this,
                           [this, socket = QPointer<QTcpSocket>(socket), requestId, request, fault] {
                               finish(socket, requestId, request, fault);
                           });
    } else {
        finish(socket, requestId, request, fault);
    }
}

void StandinService::finish(QTcpSocket *socket, quint64 requestId, const HttpRequest &request,
                            const StandinFault &fault)
{
    // Priority: answerHeld, then closeWithoutAnswer, then a fault status, then the backend's own
    // answer. Status stays 0 in the first two cases, since no answer was sent.
    int status = 0;
    if (fault.answerHeld) {
        // Nothing is written. serve stopped the idle timer on Complete and restarts it only on
        // writes, so the connection stays open until the client closes it.
        m_backend->handle(request);
    } else if (fault.closeWithoutAnswer) {
        // handleFirst decides whether the backend acts on the request before the fault's answer
        // replaces its own.
        if (fault.handleFirst) {
            m_backend->handle(request);
        }
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    } else if (fault.status != 0) {
        if (fault.handleFirst) {
            m_backend->handle(request);
        }
        status = fault.status;
        if (socket) {
            respond(socket, fault.status, fault.contentType, fault.body);
        }
    } else {
        const StandinResponse response = m_backend->handle(request);
        status = response.status;
        if (socket) {
            respond(socket, response.status, response.contentType, response.body);
        }
    }
    // The log may have been cleared while a delayed answer waited.
    const qsizetype index = m_requestIds.indexOf(requestId);
    // Example: clearRequests called during a 500 ms delay leaves indexOf returning -1, so no
    // status is recorded and requestHandled is not emitted.
    if (index >= 0) {
        m_requests[index].status = status;
        emit requestHandled(m_requests[index]);
    }
}

void StandinService::respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                             bool close)
{
    // Every answer carries Content-Length, even 0, plus Connection: close, so each connection
    // carries one request and one answer.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty()) {
        head += "Content-Type: " + contentType + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    // Into the kernel now: when the client has half-closed, the end of its
    // stream closes the socket at once, and whatever was still buffered
    // here would be lost.
    socket->flush();
    if (close) {
        // Used for normal answers; refuse passes false and ends the stream itself so the client
        // can still send.
        socket->disconnectFromHost();
    }
}
