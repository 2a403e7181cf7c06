#include "platform/net/httpclient.h"

#include "common/netguard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QPointer<HttpClient> s_installed;
QPointer<HttpClient> s_own;

// A quoted name in a part header: the HTML form encoding of '"', CR and LF,
// so a value taken from data cannot end the header or start another one.
QByteArray quotedHeaderValue(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}

// A request body that cannot be rewound once read: Qt's own attempt to send
// the request again after a dropped connection then fails (its reset is
// refused) instead of repeating it. Not a QBuffer, which Qt rewinds by
// itself.
class SentOnce : public QIODevice
{
public:
    explicit SentOnce(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool reset() override { return pos() == 0; }
    bool seek(qint64 pos) override { return pos == this->pos() && QIODevice::seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_bytes.size() - pos());
        if (n <= 0) {
            return n == 0 ? 0 : -1;
        }
        std::memcpy(data, m_bytes.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

// Qt's error texts may quote the whole address, and one GET carries the
// token in its query: keep the console free of it.
QString errorTextOf(const QNetworkReply *reply)
{
    QString text = reply->errorString();
    const QUrl url = reply->url();
    const QString bare = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    text.replace(url.toString(), bare);
    text.replace(QString::fromUtf8(url.toEncoded()), bare);
    return text;
}

// Whether the reply ended without an HTTP answer. Qt numbers network-layer
// and proxy errors below 200 and protocol errors from 300 to 399; content
// and server errors still carry an HTTP answer, and so does a protocol
// error that came with a status (Qt reports a 400 as
// ProtocolInvalidOperationError).
bool isTransportError(const QNetworkReply *reply)
{
    const int code = int(reply->error());
    if (code > 0 && code < 200) {
        return true;
    }
    return code >= 300 && code < 400 && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() <= 0;
}

// Whether the body is shorter or longer than the length its headers
// announced. Qt now and then takes a connection closed in the middle of a
// body for its end; a decompressed body has no length left to compare.
bool brokeOff(const QNetworkReply *reply, int status, qint64 received)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && status != 204 && status != 304 && length.toLongLong() != received;
}

} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // While only loopback may be reached, a system proxy (another host) must
    // not be used either.
    if (NetGuard::loopbackOnly()) {
        m_manager->setProxy(QNetworkProxy::NoProxy);
    }
}

HttpClient::~HttpClient() = default;

HttpClient &HttpClient::instance()
{
    if (s_installed) {
        return *s_installed;
    }
    if (!s_own) {
        s_own = new HttpClient(QCoreApplication::instance());
    }
    return *s_own;
}

void HttpClient::setInstance(HttpClient *client)
{
    s_installed = client;
}

void HttpClient::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
}

int HttpClient::transferTimeout() const
{
    return m_transferTimeoutMs;
}

void HttpClient::setDeadlineMs(int ms)
{
    m_deadlineMs = ms;
}

int HttpClient::deadlineMs() const
{
    return m_deadlineMs;
}

void HttpClient::setStallWindowMs(int ms)
{
    m_stallWindowMs = ms;
}

int HttpClient::stallWindowMs() const
{
    return m_stallWindowMs;
}

QNetworkRequest HttpClient::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    // No redirect is followed: it would send the form, token included, to
    // whatever host the answer names, and a redirected answer could pass for
    // the service's. A 3xx is a status like any other non-200; a service that
    // moves gets a new address setting.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

bool HttpClient::refuse(const QUrl &url, QObject *context, const Handler &handler)
{
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && NetGuard::allowedHost(url.host())) {
        return false;
    }
    HttpResponse response;
    response.failure = HttpResponse::Failure::Refused;
    response.errorText = u"address not allowed: "_s + url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // Answer later, as a real request would, so callers see one order of events.
    QMetaObject::invokeMethod(
        context ? context : this, [handler, response] { handler(response); }, Qt::QueuedConnection);
    return true;
}

void HttpClient::watch(QNetworkReply *reply, QObject *context, Handler handler, Limit limit)
{
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Why the reply was abandoned, when one of the limits or abort() did it.
    struct Abandoned {
        HttpResponse::Failure failure = HttpResponse::Failure::None;
        QString why;
    };
    auto abandoned = std::make_shared<Abandoned>();
    auto abandon = [reply, abandoned](const QString &why,
                                      HttpResponse::Failure failure = HttpResponse::Failure::TimedOut) {
        if (!reply->isFinished()) {
            *abandoned = {failure, why};
            reply->abort();
        }
    };
    if (hasContext) {
        connect(this, &HttpClient::aborting, reply, [guard, abandon](QObject *target) {
            if (guard && guard == target) {
                abandon(u"stopped by the program"_s, HttpResponse::Failure::Stopped);
            }
        });
    }
    if (limit == Limit::Deadline && m_deadlineMs > 0) {
        QTimer::singleShot(m_deadlineMs, reply, [abandon, ms = m_deadlineMs] {
            abandon(u"no whole answer within %1 ms"_s.arg(ms));
        });
    } else if (limit == Limit::Stall && m_stallWindowMs > 0) {
        // Bytes moved each way so far, and both together when the window began.
        struct Moved {
            qint64 sent = 0;
            qint64 received = 0;
            qint64 atWindowStart = 0;
        };
        auto moved = std::make_shared<Moved>();
        connect(reply, &QNetworkReply::uploadProgress, reply, [moved](qint64 bytes, qint64) { moved->sent = bytes; });
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [moved](qint64 bytes, qint64) { moved->received = bytes; });
        auto *window = new QTimer(reply);
        window->setInterval(m_stallWindowMs);
        connect(window, &QTimer::timeout, reply, [moved, abandon, ms = m_stallWindowMs] {
            const qint64 total = moved->sent + moved->received;
            if (total - moved->atWindowStart < stallBytes) {
                abandon(u"fewer than %1 bytes in %2 ms"_s.arg(stallBytes).arg(ms));
                return;
            }
            moved->atWindowStart = total;
        });
        window->start();
    }
    connect(reply, &QNetworkReply::finished, this, [reply, hasContext, guard, abandoned, handler = std::move(handler)] {
        reply->deleteLater();
        HttpResponse response;
        const QNetworkReply::NetworkError error = reply->error();
        if (abandoned->failure != HttpResponse::Failure::None) {
            response.failure = abandoned->failure;
            response.errorText = abandoned->why;
        } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            // Nothing else aborts a reply: this is the transfer time-out.
            response.failure = HttpResponse::Failure::TimedOut;
            response.errorText = errorTextOf(reply);
        } else if (error == QNetworkReply::ContentReSendError) {
            response.failure = HttpResponse::Failure::Transport;
            response.errorText = u"the connection dropped before the answer; not sent again"_s;
        } else if (isTransportError(reply)) {
            // Also when a status came but the body broke off: a partial
            // answer is no answer.
            response.failure = HttpResponse::Failure::Transport;
            response.errorText = errorTextOf(reply);
        } else {
            response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Read into an array of its size: readAll() (and read()) make
            // room for up to twice the answer, which the array keeps.
            const qint64 length = reply->bytesAvailable();
            response.body = QByteArray(qsizetype(length), Qt::Uninitialized);
            response.body.truncate(qsizetype(std::max<qint64>(reply->read(response.body.data(), length), 0)));
            if (reply->bytesAvailable() > 0) {
                response.body += reply->readAll();
            }
            if (response.status <= 0) {
                response.failure = HttpResponse::Failure::Transport;
                response.errorText = u"no HTTP status"_s;
            } else if (brokeOff(reply, response.status, response.body.size())) {
                // A partial answer is no answer.
                response = HttpResponse();
                response.failure = HttpResponse::Failure::Transport;
                response.errorText = u"the answer broke off"_s;
            }
        }
        if (hasContext && !guard) {
            return;
        }
        handler(response);
    });
}

void HttpClient::get(const QUrl &url, QObject *context, Handler handler, Limit limit)
{
    if (refuse(url, context, handler)) {
        return;
    }
    watch(m_manager->get(makeRequest(url)), context, std::move(handler), limit);
}

QNetworkReply *HttpClient::post(QNetworkRequest request, const QByteArray &body, Resend resend)
{
    if (resend == Resend::Allowed) {
        return m_manager->post(request, body);
    }
    // The length Qt would have sent for the array: the body is then exactly the same.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *device = new SentOnce(body);
    QNetworkReply *reply = m_manager->post(request, device);
    device->setParent(reply);
    return reply;
}

void HttpClient::postForm(const QUrl &url, const Fields &fields, QObject *context, Handler handler, Limit limit,
                          Resend resend)
{
    if (refuse(url, context, handler)) {
        return;
    }
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    watch(post(request, encodeForm(fields), resend), context, std::move(handler), limit);
}

void HttpClient::postMultipart(const QUrl &url, const Fields &fields, const QList<FilePart> &files, QObject *context,
                               Handler handler, Progress progress, Limit limit, Resend resend)
{
    if (refuse(url, context, handler)) {
        return;
    }
    QNetworkReply *reply = nullptr;
    if (resend == Resend::Never) {
        // Written here as Qt's multipart writer writes it, into a body that
        // cannot be sent twice.
        const QByteArray boundary = "boundary_.oOo._" + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
            + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        QByteArray body;
        const auto part = [&body, &boundary](const QByteArray &headers, const QByteArray &bytes) {
            body += "--" + boundary + "\r\n" + headers + "\r\n" + bytes + "\r\n";
        };
        for (const auto &[name, value] : fields) {
            part("Content-Disposition: form-data; name=" + quotedHeaderValue(name) + "\r\n", value.toUtf8());
        }
        for (const FilePart &file : files) {
            part("Content-Disposition: form-data; name=" + quotedHeaderValue(file.name) + "; filename="
                     + quotedHeaderValue(file.fileName) + "\r\nContent-Type: " + file.contentType + "\r\n",
                 file.bytes);
        }
        body += "--" + boundary + "--\r\n";
        QNetworkRequest request = makeRequest(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("multipart/form-data; boundary=\"" + boundary + '"'));
        reply = post(request, body, Resend::Never);
    } else {
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &[name, value] : fields) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quotedHeaderValue(name));
            part.setBody(value.toUtf8());
            multiPart->append(part);
        }
        for (const FilePart &file : files) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              "form-data; name=" + quotedHeaderValue(file.name)
                                  + "; filename=" + quotedHeaderValue(file.fileName));
            part.setRawHeader("Content-Type", file.contentType);
            part.setBody(file.bytes);
            multiPart->append(part);
        }
        reply = m_manager->post(makeRequest(url), multiPart);
        multiPart->setParent(reply);
    }
    if (progress) {
        connect(reply, &QNetworkReply::downloadProgress, context ? context : this,
                [progress = std::move(progress)](qint64 received, qint64 length) { progress(received, length); });
    }
    watch(reply, context, std::move(handler), limit);
}

void HttpClient::abort(QObject *context)
{
    if (context) {
        emit aborting(context, QPrivateSignal());
    }
}

HttpResponse HttpClient::wait(const std::function<void(QObject *, Handler)> &start)
{
    QEventLoop loop;
    HttpResponse out;
    bool done = false;
    start(&loop, [&](const HttpResponse &response) {
        out = response;
        done = true;
        loop.quit();
    });
    if (!done) {
        loop.exec();
    }
    return out;
}

HttpResponse HttpClient::getAndWait(const QUrl &url)
{
    return wait([&](QObject *context, Handler handler) { get(url, context, std::move(handler)); });
}

HttpResponse HttpClient::postFormAndWait(const QUrl &url, const Fields &fields)
{
    return wait([&](QObject *context, Handler handler) { postForm(url, fields, context, std::move(handler)); });
}

HttpResponse HttpClient::postMultipartAndWait(const QUrl &url, const Fields &fields, const QList<FilePart> &files)
{
    return wait([&](QObject *context, Handler handler) {
        postMultipart(url, fields, files, context, std::move(handler));
    });
}

QByteArray HttpClient::encodeForm(const Fields &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty()) {
            out += '&';
        }
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}
