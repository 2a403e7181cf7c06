#include "standinservice.h"

#include "httpparser.h"
#include "standinbackend.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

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
    , m_server(new QTcpServer(this))
    , m_backend(std::make_unique<StandinBackend>())
{
    connect(m_server, &QTcpServer::newConnection, this, &StandinService::acceptConnections);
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
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
}

void StandinService::stop()
{
    m_server->close();
}

bool StandinService::isListening() const
{
    return m_server->isListening();
}

quint16 StandinService::port() const
{
    return m_server->serverPort();
}

QHostAddress StandinService::address() const
{
    return m_server->serverAddress();
}

QUrl StandinService::url() const
{
    return QUrl(u"http://127.0.0.1:%1/"_s.arg(port()));
}

QString StandinService::errorString() const
{
    return m_server->errorString();
}

void StandinService::setStrict(bool strict)
{
    m_backend->setStrict(strict);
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
    m_requests.clear();
    m_requestIds.clear();
}

StandinAccount StandinService::seedAccount(const QString &nom, const QString &telephone, const QString &token)
{
    return m_backend->addAccount(nom, telephone, token);
}

QString StandinService::seedShop(const StandinAccount &owner, const QString &nom, const QString &typebise)
{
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
    return m_otps.value(StandinBackend::phoneDigits(telephone));
}

void StandinService::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto parser = std::make_shared<HttpParser>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, parser] {
            const QByteArray bytes = socket->readAll();
            if (parser->status() != HttpParser::Status::NeedMore) {
                return; // answered already; whatever else comes is dropped
            }
            switch (parser->feed(bytes)) {
            case HttpParser::Status::NeedMore:
                break;
            case HttpParser::Status::Failed: {
                const QByteArray body
                    = QJsonDocument(QJsonObject{{u"error"_s, parser->error()}}).toJson(QJsonDocument::Compact);
                // The client may still be sending: closing now with its bytes
                // unread would reset the connection and could destroy the answer
                // before it is read. Keep draining until it closes, for a while.
                respond(socket, 400, "application/json; charset=utf-8", body, false);
                QTimer::singleShot(2000, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
                break;
            }
            case HttpParser::Status::Complete:
                onRequest(socket, parser->request());
                break;
            }
        });
    }
}

void StandinService::onRequest(QTcpSocket *socket, const HttpRequest &request)
{
    m_requests.append(logEntry(request));
    const quint64 requestId = ++m_lastRequestId;
    m_requestIds.append(requestId);

    StandinFault fault;
    const auto it = m_faults.find(m_requests.last().operation);
    if (it != m_faults.end()) {
        fault = *it;
        if (it->times > 0 && --it->times == 0) {
            m_faults.erase(it);
        }
    }
    if (fault.delayMs > 0) {
        QTimer::singleShot(fault.delayMs, socket,
                           [this, socket, requestId, request, fault] { finish(socket, requestId, request, fault); });
    } else {
        finish(socket, requestId, request, fault);
    }
}

void StandinService::finish(QTcpSocket *socket, quint64 requestId, const HttpRequest &request,
                            const StandinFault &fault)
{
    int status = 0;
    if (fault.closeWithoutAnswer) {
        socket->abort();
        socket->deleteLater();
    } else if (fault.status != 0) {
        status = fault.status;
        respond(socket, fault.status, fault.contentType, fault.body);
    } else {
        const StandinResponse response = m_backend->handle(request);
        status = response.status;
        respond(socket, response.status, response.contentType, response.body);
    }
    // The log may have been cleared while a delayed answer waited.
    const qsizetype index = m_requestIds.indexOf(requestId);
    if (index >= 0) {
        m_requests[index].status = status;
        emit requestHandled(m_requests[index]);
    }
}

void StandinService::respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                             bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty()) {
        head += "Content-Type: " + contentType + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    if (close) {
        socket->disconnectFromHost();
    }
}
