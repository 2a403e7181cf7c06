#pragma once

#include "platform/net/httpresponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The program's HTTP transport. Requests run on the event loop; the handler
// gets the whole answer once, unless its context object died first. No
// header is added beyond what QNetworkAccessManager sets itself.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    // Text form fields, sent in exactly this order.
    using Fields = QList<QPair<QString, QString>>;
    using Handler = std::function<void(const HttpResponse &)>;
    // Bytes of the answer's body received so far, and its announced length (-1: none).
    using Progress = std::function<void(qint64 received, qint64 length)>;

    struct FilePart
    {
        QString name;
        QString fileName;
        QByteArray contentType = QByteArrayLiteral("application/octet-stream");
        QByteArray bytes;
    };

    static constexpr int defaultTransferTimeoutMs = 30000;
    static constexpr int defaultDeadlineMs = 30000;
    static constexpr int defaultStallWindowMs = 30000;
    static constexpr qint64 stallBytes = 1024;

    // What ends a request besides its answer. Every request is abandoned
    // (TimedOut) after the transfer time-out of silence; an answer that
    // trickles in a byte at a time never meets it, so work that something
    // waits for asks for one of the others.
    enum class Limit {
        Silence,  // the transfer time-out only
        Deadline, // also: the whole request within deadlineMs() of its start
        Stall,    // also: fewer than stallBytes moved, either way, in any stallWindowMs()
    };

    // Qt sends a request again by itself, once or twice, when its
    // connection drops before the answer, whatever the request did at the
    // service. A request whose repeat would make a second thing asks for
    // Never: such a drop then ends it unanswered (Transport), sent once.
    enum class Resend { Allowed, Never };

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // The program's client (created on first use); tests may install their own.
    static HttpClient &instance();
    static void setInstance(HttpClient *client); // nullptr: back to the program's own

    // A request that moves no byte for this long is abandoned (TimedOut).
    void setTransferTimeout(int ms);
    int transferTimeout() const;
    void setDeadlineMs(int ms);
    int deadlineMs() const;
    void setStallWindowMs(int ms);
    int stallWindowMs() const;

    void get(const QUrl &url, QObject *context, Handler handler, Limit limit = Limit::Silence);
    // application/x-www-form-urlencoded, UTF-8.
    void postForm(const QUrl &url, const Fields &fields, QObject *context, Handler handler,
                  Limit limit = Limit::Silence, Resend resend = Resend::Allowed);
    // multipart/form-data: one part per text field in order, then the files.
    // `progress`, when given, runs as the answer comes in (while `context` lives).
    void postMultipart(const QUrl &url, const Fields &fields, const QList<FilePart> &files, QObject *context,
                       Handler handler, Progress progress = {}, Limit limit = Limit::Silence,
                       Resend resend = Resend::Allowed);

    // Abandons every request still out whose handler is tied to `context`:
    // each handler then gets Failure::Stopped, before this returns.
    void abort(QObject *context);

    // Blocking forms for tools and tests: run a local event loop until the answer is in.
    HttpResponse getAndWait(const QUrl &url);
    HttpResponse postFormAndWait(const QUrl &url, const Fields &fields);
    HttpResponse postMultipartAndWait(const QUrl &url, const Fields &fields, const QList<FilePart> &files = {});

    // Every key and value percent-encoded as UTF-8 ('+' too, blank as %20).
    static QByteArray encodeForm(const Fields &fields);

signals:
    void aborting(QObject *context, QPrivateSignal);

private:
    QNetworkRequest makeRequest(const QUrl &url) const;
    QNetworkReply *post(QNetworkRequest request, const QByteArray &body, Resend resend);
    bool refuse(const QUrl &url, QObject *context, const Handler &handler);
    void watch(QNetworkReply *reply, QObject *context, Handler handler, Limit limit = Limit::Silence);
    HttpResponse wait(const std::function<void(QObject *, Handler)> &start);

    QNetworkAccessManager *m_manager;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
    int m_deadlineMs = defaultDeadlineMs;
    int m_stallWindowMs = defaultStallWindowMs;
};
