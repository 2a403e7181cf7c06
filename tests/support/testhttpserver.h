#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 responder on 127.0.0.1 for the transport tests: it keeps
// every request (with its form parts parsed) and answers as told, at once or
// a byte at a time.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Part
    {
        QString name;
        QString fileName;
        QByteArray contentType;
        QByteArray body;
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray contentType;
        QByteArray body;
        QList<Part> parts; // multipart bodies only

        QStringList partNames() const;
        QByteArray part(const QString &name) const;
    };

    enum class Mode {
        Answer, // status and body
        Hang,   // read the request, never answer
        Close,  // read the request, close without a byte
        Trickle, // the status line and headers at once, then one byte of the body every trickleMs
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        Mode mode = Mode::Answer;
        int trickleMs = 10000;
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const; // "http://<address>:<port>/"

    void setReply(const Reply &reply) { m_reply = reply; }
    // Sent as a Location header with every answer when not empty.
    void setLocation(const QByteArray &location) { m_location = location; }
    const QList<Request> &requests() const { return m_requests; }

signals:
    void requestReceived();

private:
    void onReadyRead(QTcpSocket *socket);
    static QList<Part> parseMultipart(const QByteArray &contentType, const QByteArray &body);

    QTcpServer m_server;
    Reply m_reply;
    QByteArray m_location;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
