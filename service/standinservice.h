#pragma once

#include "standintypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class LoopbackListener;
class QTcpSocket;
class StandinBackend;
class HttpRequest;

// The local stand-in of the web service, for tests (in process) and for the
// demo (the vuno-service program). It listens on 127.0.0.1 only and speaks
// the whole protocol: every request goes to "/?e=<operation>".
//
//     StandinService svc;
//     QVERIFY(svc.start());
//     const StandinAccount owner = svc.seedAccount(u"Awa"_s, u"77 123 45 67"_s);
//     const QString shopId = svc.seedShop(owner, u"Chez Awa"_s);
//     ... point the client at svc.url(), with owner.token and shopId ...
//     QTRY_COMPARE(svc.requests(u"createVente"_s).size(), 1);
//     QCOMPARE(svc.changeLog(shopId).size(), 1);
class StandinService : public QObject
{
    Q_OBJECT

public:
    // What one client may hold of the service. Past the connection or buffer
    // limit a request is answered 503 and its connection closed. As many
    // connections again may wait for their 503 at once; past those, new
    // connections wait in the kernel's queue until one of them closes.
    struct Limits
    {
        int headerTimeoutMs = 10000; // from accepting to the end of the head
        int idleTimeoutMs = 30000;   // without a byte either way
        int maxConnections = 256;
        qint64 maxBufferedBytes = qint64(256) * 1024 * 1024; // unfinished requests, all connections
        // After accepting failed (out of descriptors): the first pause, which
        // doubles while accepting keeps failing, up to the longest.
        int acceptRetryMs = 100;
        int acceptRetryMaxMs = 2000;
    };

    explicit StandinService(QObject *parent = nullptr);
    ~StandinService() override;

    // Keeps the state in this SQLite file and loads what it holds. Call before start().
    bool openData(const QString &path, QString *error = nullptr);

    // Listens on 127.0.0.1:port; 0 picks a free port.
    bool start(quint16 port = 0);
    void stop();
    bool isListening() const;
    quint16 port() const;
    QHostAddress address() const;
    // "http://127.0.0.1:<port>/"
    QUrl url() const;
    QString errorString() const;

    void setLimits(const Limits &limits);
    Limits limits() const { return m_limits; }
    // Open client connections (those answered 503 at once not counted).
    int connectionCount() const { return m_connections; }
    // Bytes held for requests not yet complete, all connections together.
    qint64 bufferedBytes() const { return m_bufferedBytes; }

    // Strict by default: unknown token / shop not usable -> 403, missing field -> 400.
    void setStrict(bool strict);
    bool isStrict() const;
    // Rows logged and downloaded exactly as they came: no `telephone` added
    // to team rows, no earlier payments closed by a settlement (off by default).
    void setRowsAsSent(bool on);
    // Time of the shop list's today / yesterday / week sums (invalid: the system time).
    void setNow(const QDateTime &now);

    // Fault injection, per operation (the "e" value, such as "createVente").
    void setFault(const QString &operation, const StandinFault &fault);
    void clearFault(const QString &operation);
    void clearFaults();

    // Request log: every request that parsed, in arrival order, faulted ones
    // included. Malformed requests (answered 400 by the parser) are not in it.
    QList<StandinRequest> requests() const { return m_requests; }
    QList<StandinRequest> requests(const QString &operation) const;
    void clearRequests();

    // Seeding. The account gets `token` (random when empty); the shop is owned
    // by the account and its id is returned.
    StandinAccount seedAccount(const QString &nom, const QString &telephone, const QString &token = {});
    QString seedShop(const StandinAccount &owner, const QString &nom = QStringLiteral("Boutique test"),
                     const QString &typebise = QStringLiteral("1"));
    QString seedShop(const StandinShop &shop);
    // A phone that may use the shop besides its owner.
    void seedMember(const QString &shopId, const QString &telephone, const QString &role = QStringLiteral("3"));
    // One logged change, as if a client had sent it; rowJson is one row object
    // (or an array of rows) as JSON text. Returns its service upid ("" on bad JSON).
    QString seedChange(const QString &shopId, const QString &table, const QString &action, const QByteArray &rowJson,
                       const QString &auteur, const QString &writerUpid = {});
    QString seedChange(const QString &shopId, const QString &table, const QString &action, const QJsonObject &row,
                       const QString &auteur, const QString &writerUpid = {});
    // Every download ("?e=indates") is answered 200 with this raw body.
    void setDownloadBody(const QByteArray &body);
    void clearDownloadBody();

    // Inspection.
    QList<StandinChange> changeLog(const QString &shopId) const;
    // The body "?e=indates" answers for the shop (ignores setDownloadBody).
    QByteArray downloadBody(const QString &shopId) const;
    QList<StandinShop> shops() const;
    std::optional<StandinAccount> account(const QString &telephone) const;
    // The last one-time code issued to that phone (digits or as typed); "" when none.
    QString lastOtp(const QString &telephone) const;

signals:
    // A request was answered (or closed unanswered by a fault).
    void requestHandled(const StandinRequest &request);
    // A sign-up issued a one-time code (the program prints it; there is no SMS).
    void otpIssued(const QString &telephone, const QString &otp);
    // Accepting failed (out of file descriptors, for one) and pauses, for a
    // little longer each time it fails again. Once per run of failures.
    void acceptPaused(const QString &error);

private:
    void onAccepted(int descriptor);
    // Stops accepting while both the served and the refused connections are
    // at their limit.
    void holdWhenFull();
    void serve(QTcpSocket *socket);
    // Answers a request that will not be served, ends the answer's stream
    // and closes once the client has had time to read it.
    static void refuse(QTcpSocket *socket, int status, const QString &error);
    void onRequest(QTcpSocket *socket, const HttpRequest &request);
    // `socket` is null once the client has gone: the request is still handled.
    void finish(QTcpSocket *socket, quint64 requestId, const HttpRequest &request, const StandinFault &fault);
    static void respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                        bool close = true);

    LoopbackListener *m_listener;
    std::unique_ptr<StandinBackend> m_backend;
    QHash<QString, StandinFault> m_faults;
    QList<StandinRequest> m_requests;
    QList<quint64> m_requestIds; // parallel to m_requests
    quint64 m_lastRequestId = 0;
    QHash<QString, QString> m_otps;
    Limits m_limits;
    int m_connections = 0;
    int m_refusing = 0; // answered 503 at once, not yet closed
    qint64 m_bufferedBytes = 0;
};
