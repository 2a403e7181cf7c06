/*
 * Exercises StandinService from outside, mostly over HTTP: a Client built on Qt's network stack
 * sends GET, urlencoded and two kinds of multipart requests, while a RawClient on a bare socket
 * and the rawStatus helper send exact bytes and can half-close. The service runs in the test
 * thread, so every wait goes through the event loop (QSignalSpy::wait, QTRY_*, a local QEventLoop)
 * and never through a blocking socket read. The tests cover a table of operations with their
 * status, body and change-log effect; the request log; deduplication of repeated changes; shop
 * settings; sales sums; injected faults; lenient mode; malformed HTTP; split-byte parsing;
 * persistence across restarts of the object and of the built program; and the service's
 * connection, buffer, timeout and descriptor limits.
 */
#include "builtpath.h"
#include "tst_service.h"

#include "httpparser.h"
#include "standinservice.h"

#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QScopeGuard>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

using Fields = QList<QPair<QString, QString>>;

namespace {

// status stays 0 when no HTTP answer arrived, for example when the connection closed first; error
// keeps Qt's network error, so a closed connection can be told apart from an HTTP failure.
struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// name is the form field, filename goes into the part's Content-Disposition, and data is sent as
// the part body with an octet-stream type.
struct FilePart {
    QString name;
    QString filename;
    QByteArray data;
};

// kDevice is sent as the "device" field of most writes.
const QString kDevice = uR"({"computerName":"caisse-1","osRelease":"12"})"_s;

// A client of the service through Qt's own HTTP stack, the way the app talks to it.
class Client
{
public:
    // The proxy is switched off so that requests reach the loopback address directly, whatever the
    // environment configures.
    explicit Client(QUrl base)
        : m_base(std::move(base))
    {
        m_nam.setProxy(QNetworkProxy::NoProxy);
    }

    // The query string replaces any query on the base URL; GET sends no body.
    Reply get(const QString &query) { return wait(m_nam.get(request(query))); }

    // Builds the body by hand, percent-encoding names and values, in the given order. For example
    // {"tel","77 1"} becomes "tel=77%201". The operations test compares the logged fields with
    // this order, so it must not be changed.
    Reply form(const QString &query, const Fields &fields)
    {
        QByteArray body;
        for (const auto &f : fields) {
            if (!body.isEmpty()) {
                body += '&';
            }
            body += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
        }
        QNetworkRequest r = request(query);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        return wait(m_nam.post(r, body));
    }

    // Qt's multipart writer: no Content-Type per part, quoted boundary.
    Reply multi(const QString &query, const Fields &fields, const QList<FilePart> &files = {})
    {
        // Allocated on the heap because the reply reads from it while sending; setParent below
        // ties its lifetime to the reply, which wait then deletes through its unique_ptr.
        auto *parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &f : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, u"form-data; name=\"%1\""_s.arg(f.first));
            part.setBody(f.second.toUtf8());
            parts->append(part);
        }
        for (const FilePart &f : files) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           u"form-data; name=\"%1\"; filename=\"%2\""_s.arg(f.name, f.filename));
            part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
            part.setBody(f.data);
            parts->append(part);
        }
        QNetworkReply *reply = m_nam.post(request(query), parts);
        parts->setParent(reply);
        return wait(reply);
    }

    // A hand-written multipart body whose parts each carry a Content-Type.
    Reply multiTyped(const QString &query, const Fields &fields)
    {
        // The boundary contains spaces, so it must be quoted in the Content-Type header. The text
        // before the first delimiter is a preamble that the service has to skip.
        const QByteArray boundary = "----vuno test boundary";
        QByteArray body = "preamble to skip\r\n";
        for (const auto &f : fields) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.first.toUtf8()
                + "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + f.second.toUtf8() + "\r\n";
        }
        // The closing delimiter is the boundary with two trailing dashes; without it the multipart
        // body is incomplete.
        body += "--" + boundary + "--\r\n";
        QNetworkRequest r = request(query);
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArray("multipart/form-data; boundary=\"" + boundary + '"'));
        return wait(m_nam.post(r, body));
    }

    // "GET", "FORM" and "TYPED" select their own writer; any other shape, "MULTI" in the data
    // rows, goes to Qt's multipart writer with the optional files. For GET the fields are ignored.
    Reply send(const QString &shape, const QString &query, const Fields &fields, const QList<FilePart> &files = {})
    {
        if (shape == u"GET") {
            return get(query);
        }
        if (shape == u"FORM") {
            return form(query, fields);
        }
        if (shape == u"TYPED") {
            return multiTyped(query, fields);
        }
        return multi(query, fields, files);
    }

private:
    // Every request targets the base URL with only the query changed.
    QNetworkRequest request(const QString &query)
    {
        QUrl url = m_base;
        url.setQuery(query);
        return QNetworkRequest(url);
    }

    // Takes ownership of the reply, so it is deleted on return. isFinished is checked first
    // because a reply that has already finished will not emit finished again, and the spy would
    // then sit out its full 20 seconds. If the wait times out, the reply is read as it stands,
    // which gives status 0.
    static Reply wait(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        if (!reply->isFinished()) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(20000);
        }
        Reply out;
        // The status attribute is missing when no HTTP response arrived, and toInt then gives 0.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.error = reply->error();
        return out;
    }

    QUrl m_base;
    QNetworkAccessManager m_nam;
};

// A client on a bare socket: it can half-close, which QTcpSocket cannot, and
// it reads without blocking, so the service in this thread keeps running
// while a test waits with QTRY_*.
class RawClient
{
public:
    // Connects at construction; a failed socket or connect leaves connected() false, and later
    // sends on fd -1 simply fail.
    explicit RawClient(quint16 port, const char *address = "127.0.0.1")
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // The address is zero-filled first so that fields left unset hold no garbage.
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &to.sin_addr);
        // On loopback the connection is made as soon as it is queued for
        // accepting; the service need not have taken it yet.
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    // Closing the descriptor is seen by the service as the peer going away;
    // connectionCapAnswers503 relies on this when it drops one held client.
    ~RawClient()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Copying is deleted so that two objects never close the same descriptor.
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }
    // True only when the kernel took every byte in one call. MSG_NOSIGNAL makes a send to a closed
    // peer fail with an error instead of raising SIGPIPE.
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // SHUT_WR sends the end of the stream while the read side stays open, so the answer can still
    // be received.
    void halfClose() { ::shutdown(m_fd, SHUT_WR); }
    // True once the service has closed its end (all it sent is read by then).
    bool closed()
    {
        // Reads whatever is pending first, so a close that arrived after the last data is noticed.
        poll();
        return m_closed;
    }
    const QByteArray &received()
    {
        poll();
        return m_received;
    }

private:
    // Drains the socket without blocking. Data is appended; a zero-length read (orderly close) or
    // any error other than EAGAIN, EWOULDBLOCK or EINTR marks the socket closed; those three stop
    // this round, and the next call tries again. After the close is seen, no more reads are made.
    void poll()
    {
        char buffer[4096];
        while (!m_closed) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, n);
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_closed = true;
            } else {
                break;
            }
        }
    }

    // Either -1 when socket() failed or the connected descriptor owned by this object.
    int m_fd;
    bool m_connected = false;
    // Set once and never cleared: the end of the stream or a hard error.
    bool m_closed = false;
    // Everything read so far, kept across polls.
    QByteArray m_received;
};

// A minimal complete GET with no body; when nothing is wrong the service answers it with 200.
const QByteArray kCatalogueRequest = "GET /?e=catalogue&all=yes HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Raw bytes in, the status line's code out (0 when the connection closed
// without an answer).
int rawStatus(quint16 port, const QByteArray &bytes, QByteArray *answer = nullptr)
{
    // A Qt socket here, unlike RawClient, because this helper waits through signals.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // -1 marks "could not connect", which is distinct from 0, "connected but no answer".
    if (!socket.waitForConnected(5000)) {
        return -1;
    }
    socket.write(bytes);
    // Read until the answer is complete (the server may keep the connection
    // open to drain what a bad client still sends). The service runs in this
    // thread, so wait through the event loop, never by blocking the socket.
    QByteArray received;
    // The answer is complete once the head has ended and Content-Length bytes follow it. For
    // example, with "\r\n\r\n" at offset 100 and "Content-Length: 20", it completes when 124 bytes
    // are in. An answer without Content-Length never completes, so the loop then ends only on
    // close or on 10 seconds of silence.
    auto complete = [&received] {
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return false;
        }
        static const QRegularExpression length(u"Content-Length: (\\d+)"_s);
        const auto m = length.match(QString::fromLatin1(received.first(headEnd)));
        return m.hasMatch() && received.size() - headEnd - 4 >= m.captured(1).toLongLong();
    };
    while (!complete() && socket.state() == QAbstractSocket::ConnectedState) {
        QSignalSpy readable(&socket, &QTcpSocket::readyRead);
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        // The loop stops when nothing is pending, no readyRead came within 10 seconds and no
        // disconnect was seen; a disconnect alone ends the loop through the state check.
        if (socket.bytesAvailable() == 0 && !readable.wait(10000) && closed.isEmpty()) {
            break;
        }
        received += socket.readAll();
    }
    // A final read picks up bytes that arrived together with the disconnect.
    received += socket.readAll();
    if (answer) {
        *answer = received;
    }
    // Only the first 32 bytes are searched for the status line; for example "HTTP/1.1 400 Bad
    // Request" gives 400, and anything else gives 0.
    static const QRegularExpression statusLine(u"^HTTP/1\\.1 (\\d{3}) "_s);
    const auto m = statusLine.match(QString::fromLatin1(received.left(32)));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The change envelope as the writers build it: compact, keys in order.
QString envelope(const QString &upid, const QString &auteur, const QString &table, const QString &action,
                 const QString &row, int key = 1)
{
    // Builds a one-element JSON array with the row placed inside the data list. For example
    // envelope("1","t","vente","create","{}") yields
    // [{"upid":"1","auteur":"t","table":"vente","action":"create","data":[{}],"key":1}]. Callers
    // join two envelopes by chopping the first one's closing bracket and the second one's opening
    // bracket.
    return uR"([{"upid":"%1","auteur":"%2","table":"%3","action":"%4","data":[%5],"key":%6}])"_s.arg(
        upid, auteur, table, action, row, QString::number(key));
}

// An upload entry (same keys, the queue's own box key).
QString entry(const QString &upid, const QString &auteur, const QString &table, const QString &action,
              const QString &row, int key)
{
    // mid(1).chopped(1) strips the outer brackets and leaves a single object, which callers join
    // with commas inside their own brackets to build an upload list.
    return envelope(upid, auteur, table, action, row, key).mid(1).chopped(1);
}

// An empty array is returned on a parse error and also when the document is an object, so callers
// can count batches without checking for errors first.
QJsonArray jsonArray(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError ? doc.array() : QJsonArray();
}

// No error check: an invalid or non-object body gives an empty object, whose lookups come back
// undefined and compare as empty strings.
QJsonObject jsonObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Escapes regex metacharacters, so that inside the anchored match in operations the expected body
// has to appear literally.
QString exact(const QString &text)
{
    return QRegularExpression::escape(text);
}

// The rows the tests write, as the client's writers would.
const QString kUserOwnerRow
    = uR"({"uid":"1718000000001","avatar":"default.png","role":"4","email":"awa@vuno.sn","provider":"1718000000300","cin":"Awa Ndiaye","cit":"77 123 45 67","actif":"1"})"_s;
// Dated 2024-06-12 with montant 3000 and type 1; the sign-up test expects this sale to make
// today's and this week's sum 3000.
const QString kVenteRow
    = uR"({"vid":"1718000000400","date":"2024-06-12 09:13:20.000","montant":"3000","type":"1","client":"","recu":"3000","motif":"","mode":"Cash","tva":"","auteur":"1718000000001","cpar":"Cash","mtc":"0","items":[{"key":0,"pid":"1718000000200","nom":"Café Touba","prix":"1500","image":"default.png","qt":"02","vid":"1718000000400"}]})"_s;
// The price is written with a space as a thousands separator, as the writers send it.
const QString kProductRow
    = uR"({"pid":"1718000000200","ukey":0,"upcean":"6001234567890","nom":"Café Touba","prix":"1 500","quant":"0","tpd":"Produit","typec":"","image":"default.png"})"_s;

// The operations table's fixture: two owners with a shop each and an
// account without a shop, all with known tokens.
struct Fixture {
    // Not started by the constructor: each test calls svc.start() itself after the seeding.
    StandinService svc;
    // Id of the first owner's shop; seeded first, so it is "1", and the rows that send shopid 1
    // rely on this.
    QString shop;
    // Id of the second owner's shop, "2". Every row checks that this shop's log stays empty.
    QString otherShop;

    // The seeding order fixes the ids: shops "1" and "2", and three accounts. A new sign-up in the
    // table therefore gets account id 4 and a new shop gets id 3. The third token has no shop at
    // all.
    Fixture()
    {
        const StandinAccount owner = svc.seedAccount(u"Awa"_s, u"77 123 45 67"_s, u"tok-owner"_s);
        shop = svc.seedShop(owner, u"Chez Awa"_s);
        const StandinAccount other = svc.seedAccount(u"Bintou"_s, u"76 555 44 33"_s, u"tok-other"_s);
        otherShop = svc.seedShop(other, u"Chez Bintou"_s);
        svc.seedAccount(u"Coumba"_s, u"70 999 88 77"_s, u"tok-none"_s);
    }
};

} // namespace

// Checks the bound address, the port and the URL form, then shows that the service is not
// reachable on another loopback address.
void TestService::listensOnLoopbackOnly()
{
    StandinService svc;
    QVERIFY(svc.start());
    QCOMPARE(svc.address(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(svc.port() != 0);
    QCOMPARE(svc.url(), QUrl(u"http://127.0.0.1:%1/"_s.arg(svc.port())));

    // Another loopback address on the same port is not served: the socket
    // is bound to 127.0.0.1 itself, not to every address.
    QTcpSocket other;
    other.connectToHost(QHostAddress(u"127.0.0.2"_s), svc.port());
    QVERIFY(!other.waitForConnected(3000));
    QCOMPARE(other.error(), QAbstractSocket::ConnectionRefusedError);
}

// Each row gives the request shape, query, fields, expected status, a regex for the whole body,
// and logged, the number of entries added to the first shop's change log.
void TestService::operations_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("query");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("logged");

    // The fixture's owner token; in envelopes it also serves as the auteur.
    const QString tok = u"tok-owner"_s;
    const QString venteData = envelope(u"1718000000400"_s, tok, u"vente"_s, u"create"_s, kVenteRow);
    // Builds the sale fields in a fixed order. Index 1 is shopid and the last entry is data; the
    // rows below remove or insert by these positions.
    auto vente = [&](const QString &token, const QString &shopid, const QString &data) {
        return Fields{
            {u"token"_s, token},       {u"shopid"_s, shopid},  {u"device"_s, kDevice},   {u"vid"_s, u"1718000000400"_s},
            {u"montant"_s, u"3000"_s}, {u"typev"_s, u"1"_s},   {u"client"_s, QString()}, {u"recu"_s, u"3000"_s},
            {u"motif"_s, QString()},   {u"mode"_s, u"Cash"_s}, {u"tva"_s, QString()},    {u"cpar"_s, u"Cash"_s},
            {u"mtc"_s, u"0"_s},        {u"vente"_s, u"[]"_s},  {u"data"_s, data}};
    };
    // The body of the first change logged in a fresh fixture, escaped for the regex.
    const QString upid1 = exact(uR"({"upid":"S1"})"_s);

    // Account and onboarding.
    QTest::newRow("connexions new account")
        << u"FORM"_s << u"e=connexions"_s
        << Fields{{u"nom"_s, u"Moussa Sow"_s},
                  {u"tel"_s, u"78 111 22 33"_s},
                  {u"uid"_s, u"1718000000000"_s},
                  {u"signature"_s, QString()}}
        << 200
        << uR"(\{"id":"4","nom":"Moussa Sow","uid":"1718000000000","telephone":"781112233","avatar":"default.png","lastpass":"0","otp":"\d{6}","token":"[0-9a-f]{32}","role":"4"\})"_s
        << 0;
    // A known phone signs in to the seeded account: the id stays 1 and the stored name is
    // answered, not the one sent.
    QTest::newRow("connexions known phone")
        << u"FORM"_s << u"e=connexions"_s
        << Fields{{u"nom"_s, u"Autre nom"_s},
                  {u"tel"_s, u"77 123 45 67"_s},
                  {u"uid"_s, u"1718000000009"_s},
                  {u"signature"_s, QString()}}
        << 200
        << uR"(\{"id":"1","nom":"Awa","uid":"\d{13}","telephone":"771234567",.*"token":"[0-9a-f]{32}","role":"4"\})"_s
        << 0;
    // Without tel the sign-up fails with 400, whatever the body.
    QTest::newRow("connexions without tel")
        << u"FORM"_s << u"e=connexions"_s << Fields{{u"nom"_s, u"X"_s}, {u"uid"_s, u"1"_s}} << 400 << u".*"_s << 0;
    // The values the fixture's seeding gives the owner's shop.
    QTest::newRow("getShop owner")
        << u"FORM"_s << u"e=getShop"_s << Fields{{u"token"_s, tok}} << 200
        << exact(
               uR"({"id":"1","logo":"default.png","nom":"Chez Awa","telephone":"77 000 00 00","adresse":"Dakar","typebise":"1"})"_s)
        << 0;
    // An account without a shop gets id "0" and empty strings rather than an error.
    QTest::newRow("getShop no shop")
        << u"FORM"_s << u"e=getShop"_s << Fields{{u"token"_s, u"tok-none"_s}} << 200
        << exact(uR"({"id":"0","logo":"","nom":"","telephone":"","adresse":"","typebise":""})"_s) << 0;
    // An unknown token is refused with 403.
    QTest::newRow("getShop unknown token")
        << u"FORM"_s << u"e=getShop"_s << Fields{{u"token"_s, u"nope"_s}} << 403 << u".*"_s << 0;
    // With a shopid, getShop answers an empty object, with or without a token.
    QTest::newRow("getShop second call") << u"FORM"_s << u"e=getShop"_s << Fields{{u"shopid"_s, u"1"_s}} << 200
                                         << exact(u"{}"_s) << 0;
    QTest::newRow("getShop second call with token")
        << u"FORM"_s << u"e=getShop"_s << Fields{{u"shopid"_s, u"1"_s}, {u"token"_s, tok}} << 200 << exact(u"{}"_s)
        << 0;
    // A shopid the token does not own is refused with 403, even though the same call without a
    // token answers {}.
    QTest::newRow("getShop second call, shop of another")
        << u"FORM"_s << u"e=getShop"_s << Fields{{u"shopid"_s, u"2"_s}, {u"token"_s, tok}} << 403 << u".*"_s << 0;
    // The catalogue is fixed and complete; the ville row below checks only its start.
    QTest::newRow("catalogue")
        << u"GET"_s << u"e=catalogue&all=yes"_s << Fields{} << 200
        << exact(
               uR"([{"id":"1","nom":"Boutique"},{"id":"2","nom":"Quincallerie"},{"id":"3","nom":"Salon"},{"id":"4","nom":"Pharmacie"},{"id":"5","nom":"Restaurant"}])"_s)
        << 0;
    QTest::newRow("ville") << u"GET"_s << u"e=ville"_s << Fields{} << 200
                           << uR"(\[\{"id":"1","nom":"Dakar"\},\{"id":"2","nom":"Thiès"\},.*\])"_s << 0;
    // Index 0 is the token and index 5 is ville; the variants below change these positions.
    const Fields shopFields{{u"token"_s, tok},
                            {u"nom"_s, u"Awa Express"_s},
                            {u"telephone"_s, u"77 123 45 67"_s},
                            {u"adresse"_s, u"Médina"_s},
                            {u"typebise"_s, u"5"_s},
                            {u"ville"_s, u"1"_s},
                            {u"logo"_s, u"default.png"_s}};
    // Both multipart writers give id 3, because the fixture already made shops 1 and 2.
    QTest::newRow("createShop") << u"MULTI"_s << u"e=createShop"_s << shopFields << 200 << exact(u"3"_s) << 0;
    QTest::newRow("createShop, parts typed")
        << u"TYPED"_s << u"e=createShop"_s << shopFields << 200 << exact(u"3"_s) << 0;
    // removeAt(5) drops ville, which is required.
    Fields noVille = shopFields;
    noVille.removeAt(5);
    QTest::newRow("createShop without ville") << u"MULTI"_s << u"e=createShop"_s << noVille << 400 << u".*"_s << 0;
    // The token is replaced by one that no account holds.
    Fields strangerShop = shopFields;
    strangerShop[0].second = u"nope"_s;
    QTest::newRow("createShop unknown token") << u"MULTI"_s << u"e=createShop"_s << strangerShop << 403 << u".*"_s << 0;

    // Envelope writes.
    QTest::newRow("users&create owner")
        << u"MULTI"_s << u"e=users&create"_s
        << Fields{{u"token"_s, tok},
                  {u"shopid"_s, u"1"_s},
                  {u"device"_s, kDevice},
                  {u"avatar"_s, u"default.png"_s},
                  {u"email"_s, u"awa@vuno.sn"_s},
                  {u"role"_s, u"1"_s},
                  {u"uid"_s, u"1718000000300"_s},
                  {u"cin"_s, u"Awa Ndiaye"_s},
                  {u"cit"_s, u"77 123 45 67"_s},
                  {u"data"_s, envelope(u"1718000000300"_s, tok, u"user"_s, u"create"_s, kUserOwnerRow)}}
        << 200 << upid1 << 1;
    // A sale envelope in a fresh fixture is logged once and answered with S1.
    QTest::newRow("createVente") << u"MULTI"_s << u"e=createVente"_s << vente(tok, u"1"_s, venteData) << 200 << upid1
                                 << 1;
    QTest::newRow("createVente, parts typed")
        << u"TYPED"_s << u"e=createVente"_s << vente(tok, u"1"_s, venteData) << 200 << upid1 << 1;
    // Inserting at index 3 places an unknown field after device; it is ignored and the write is
    // still logged.
    Fields withExtra = vente(tok, u"1"_s, venteData);
    withExtra.insert(3, {u"nouveau"_s, u"champ"_s});
    QTest::newRow("createVente with an extra field")
        << u"MULTI"_s << u"e=createVente"_s << withExtra << 200 << upid1 << 1;
    // chopped(1) removes the first envelope's closing bracket and mid(1) removes the second's
    // opening one, giving a two-change list; the second copy has its vid changed. Two entries are
    // logged and the reply names the last one, S2.
    QTest::newRow("createVente, two changes")
        << u"MULTI"_s << u"e=createVente"_s
        << vente(tok, u"1"_s,
                 venteData.chopped(1) + u","_s + venteData.mid(1).replace(u"1718000000400"_s, u"1718000000401"_s))
        << 200 << exact(uR"({"upid":"S2"})"_s) << 2;
    // shopid 2 belongs to the other owner and shopid 99 to no one; both are refused with 403 and
    // nothing is logged.
    QTest::newRow("createVente, shop of another")
        << u"MULTI"_s << u"e=createVente"_s << vente(tok, u"2"_s, venteData) << 403 << u".*"_s << 0;
    QTest::newRow("createVente, unknown shop")
        << u"MULTI"_s << u"e=createVente"_s << vente(tok, u"99"_s, venteData) << 403 << u".*"_s << 0;
    QTest::newRow("createVente, unknown token")
        << u"MULTI"_s << u"e=createVente"_s << vente(u"nope"_s, u"1"_s, venteData) << 403 << u".*"_s << 0;
    // removeLast drops data, the last field.
    Fields noData = vente(tok, u"1"_s, venteData);
    noData.removeLast();
    QTest::newRow("createVente without data") << u"MULTI"_s << u"e=createVente"_s << noData << 400 << u".*"_s << 0;
    // removeAt(1) drops shopid.
    Fields noShop = vente(tok, u"1"_s, venteData);
    noShop.removeAt(1);
    QTest::newRow("createVente without shopid") << u"MULTI"_s << u"e=createVente"_s << noShop << 400 << u".*"_s << 0;
    // Data that is broken JSON, a JSON object, an empty list, a change without a table, or a row
    // that is not an object is each refused with 400 and logs nothing.
    QTest::newRow("createVente, data not JSON")
        << u"MULTI"_s << u"e=createVente"_s << vente(tok, u"1"_s, u"[{\"upid\":"_s) << 400 << u".*"_s << 0;
    QTest::newRow("createVente, data not a list")
        << u"MULTI"_s << u"e=createVente"_s << vente(tok, u"1"_s, u"{}"_s) << 400 << u".*"_s << 0;
    QTest::newRow("createVente, empty list")
        << u"MULTI"_s << u"e=createVente"_s << vente(tok, u"1"_s, u"[]"_s) << 400 << u".*"_s << 0;
    QTest::newRow("createVente, change without table")
        << u"MULTI"_s << u"e=createVente"_s
        << vente(tok, u"1"_s, uR"([{"upid":"1","auteur":"t","action":"create","data":[{}],"key":1}])"_s) << 400
        << u".*"_s << 0;
    QTest::newRow("createVente, row not an object")
        << u"MULTI"_s << u"e=createVente"_s
        << vente(tok, u"1"_s,
                 uR"([{"upid":"1","auteur":"t","table":"vente","action":"create","data":["x"],"key":1}])"_s)
        << 400 << u".*"_s << 0;

    // Appends a create envelope with upid 1718000000500 to the given fields; every such row
    // expects 200, S1 and one entry. key lets a row send a key other than 1, as the inventory row
    // does with 7.
    auto write = [&](const char *name, const QString &query, Fields fields, const QString &table, const QString &auteur,
                     const QString &row, int key = 1) {
        fields.append({u"data"_s, envelope(u"1718000000500"_s, auteur, table, u"create"_s, row, key)});
        QTest::newRow(name) << u"MULTI"_s << query << fields << 200 << upid1 << 1;
    };
    // Shared prefix for the rows that need only a token, a shop and a device.
    const Fields base{{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"device"_s, kDevice}};
    write(
        "ventabs&create=yes", u"e=ventabs&create=yes"_s,
        base
            + Fields{{u"vid"_s, QString()},
                     {u"vtid"_s, u"1718000000500"_s},
                     {u"tabid"_s, u"17"_s},
                     {u"date"_s, u"2024-06-12 12:00:00.000"_s}},
        u"ventab"_s, tok,
        uR"({"vid":"","tabid":"17","selecteds":"","vtid":"1718000000500","date":"2024-06-12 12:00:00.000","auteur":"tok-owner"})"_s);
    // The auteur here is a uid rather than a token; the write is logged either way.
    write(
        "ventabs&update=yes", u"e=ventabs&update=yes"_s,
        base + Fields{{u"vid"_s, u"1718000000600"_s}, {u"vtid"_s, u"1718000000500"_s}}, u"ventab"_s, u"1718000000001"_s,
        uR"({"vid":"1718000000600","tabid":"17","selecteds":"[]","vtid":"1718000000500","date":"2024-06-12 12:00:00.000","auteur":"1718000000001"})"_s);
    write("createCaisse", u"e=createCaisse"_s,
          Fields{{u"token"_s, tok},
                 {u"shopid"_s, u"1"_s},
                 {u"cid"_s, u"1718000000500"_s},
                 {u"datec"_s, u"d"_s},
                 {u"cash"_s, u"5000"_s},
                 {u"om"_s, u"0"_s},
                 {u"wave"_s, u"0"_s},
                 {u"paypal"_s, u"0"_s},
                 {u"carte"_s, u"0"_s},
                 {u"etat"_s, u"0"_s},
                 {u"auteur"_s, u"u1"_s},
                 {u"credit"_s, u"0"_s},
                 {u"depense"_s, u"0"_s},
                 {u"commentaire"_s, QString()},
                 {u"fond"_s, u"5000"_s},
                 {u"vcid"_s, QString()},
                 {u"device"_s, kDevice}},
          u"caisse"_s, u"u1"_s, uR"({"cid":"1718000000500","etat":"0"})"_s);
    write("createValidCaisse", u"e=createValidCaisse"_s,
          Fields{{u"token"_s, tok},
                 {u"shopid"_s, u"1"_s},
                 {u"vcid"_s, u"1718000000500"_s},
                 {u"datevc"_s, u"d"_s},
                 {u"cid"_s, u"1718000000400"_s},
                 {u"device"_s, kDevice}},
          u"validcaisse"_s, u"u1"_s, uR"({"vcid":"1718000000500","datevc":"d","auteur":"u1","cid":"1718000000400"})"_s);
    write("tabales&create=yes", u"e=tabales&create=yes"_s,
          Fields{{u"tabid"_s, u"1718000000500"_s},
                 {u"nbc"_s, u"4"_s},
                 {u"numero"_s, u"1"_s},
                 {u"shopid"_s, u"1"_s},
                 {u"token"_s, tok},
                 {u"device"_s, kDevice}},
          u"tabale"_s, tok, uR"({"tabid":"1718000000500","key":0,"nbc":"4","date":"d","auteur":"tok-owner"})"_s);
    write("products&create=yes", u"e=products&create=yes"_s,
          Fields{{u"pid"_s, u"1718000000200"_s},
                 {u"upcean"_s, u"6001234567890"_s},
                 {u"nom"_s, u"Café Touba"_s},
                 {u"prix"_s, u"1 500"_s},
                 {u"quant"_s, u"0"_s},
                 {u"image"_s, u"default.png"_s},
                 {u"token"_s, tok},
                 {u"tpd"_s, u"Produit"_s},
                 {u"typec"_s, QString()},
                 {u"shopid"_s, u"1"_s},
                 {u"device"_s, kDevice}},
          u"product"_s, tok, kProductRow);
    write("products&update=yes", u"e=products&update=yes"_s,
          Fields{{u"key"_s, u"0"_s},
                 {u"upcean"_s, QString()},
                 {u"nom"_s, u"Thé"_s},
                 {u"prix"_s, u"500"_s},
                 {u"quant"_s, u"3"_s},
                 {u"typec"_s, QString()},
                 {u"tpd"_s, u"Produit"_s},
                 {u"image"_s, u"x"_s},
                 {u"token"_s, tok},
                 {u"shopid"_s, u"1"_s},
                 {u"device"_s, kDevice}},
          u"product"_s, tok, uR"({"ukey":"0","upcean":"","pid":"1718000000200","nom":"Thé"})"_s);
    write("users&create=yes supplier", u"e=users&create=yes"_s,
          Fields{{u"token"_s, tok},
                 {u"shopid"_s, u"1"_s},
                 {u"avatar"_s, u"default.png"_s},
                 {u"email"_s, u"f@v.sn"_s},
                 {u"role"_s, u"2"_s},
                 {u"uid"_s, u"1718000000500"_s},
                 {u"cin"_s, u"Diop"_s},
                 {u"cit"_s, u"77 888 99 00"_s},
                 {u"device"_s, kDevice}},
          u"user"_s, tok, uR"({"uid":"1718000000500","cin":"Diop","role":"2"})"_s);
    write("createStock&create=yes", u"e=createStock&create=yes"_s,
          base
              + Fields{{u"pid"_s, u"1718000000200"_s},
                       {u"date"_s, u"d"_s},
                       {u"quant"_s, u"1 200"_s},
                       {u"prix"_s, u"250"_s},
                       {u"provider"_s, u"p"_s},
                       {u"cin"_s, QString()},
                       {u"cit"_s, QString()}},
          u"stock"_s, tok, uR"({"sid":"1718000000500","pid":"1718000000200"})"_s);
    // Key 7 is carried inside the envelope; the reply is still S1.
    write("createInventory&create=yes", u"e=createInventory&create=yes"_s,
          base
              + Fields{{u"invid"_s, u"1718000000500"_s},
                       {u"productId"_s, u"p"_s},
                       {u"date"_s, u"d"_s},
                       {u"qtr"_s, u"1"_s},
                       {u"qtt"_s, u"2"_s},
                       {u"qte"_s, u"1"_s},
                       {u"ecr"_s, u"-1"_s}},
          u"inventory"_s, tok, uR"({"invid":"1718000000500"})"_s, 7);
    write("reglement", u"e=reglement"_s,
          Fields{{u"token"_s, tok},
                 {u"shopid"_s, u"1"_s},
                 {u"montant"_s, u"1 000"_s},
                 {u"client"_s, u"c1"_s},
                 {u"total"_s, u"1000"_s},
                 {u"reste"_s, u"5000"_s},
                 {u"device"_s, kDevice}},
          u"reglement"_s, tok, uR"({"rid":"1718000000500","client":"c1","regled":"0","paie":[]})"_s);
    // Blocking a user is sent with the team table and logged like any create.
    write("users&bloqued=yes", u"e=users&bloqued=yes"_s, base + Fields{{u"actif"_s, u"0"_s}}, u"team"_s, tok,
          uR"({"tid":"t","uid":"u","talephone":"771112233","actif":"0"})"_s);
    write("users&update=yes with its envelope", u"e=users&update=yes"_s,
          Fields{{u"token"_s, tok},
                 {u"shopid"_s, u"1"_s},
                 {u"avatar"_s, u"a"_s},
                 {u"email"_s, u"e"_s},
                 {u"role"_s, u"1"_s},
                 {u"uid"_s, u"c1"_s},
                 {u"nom"_s, u"N"_s},
                 {u"telephone"_s, u"T"_s},
                 {u"device"_s, kDevice}},
          u"user"_s, tok, uR"({"uid":"c1","avatar":"a","role":"1","email":"e","nom":"N","telephone":"T"})"_s);
    // With no data field, the update answers S1 yet logs nothing.
    QTest::newRow("users&update=yes without envelope") << u"MULTI"_s << u"e=users&update=yes"_s
                                                       << Fields{{u"token"_s, tok},
                                                                 {u"shopid"_s, u"1"_s},
                                                                 {u"avatar"_s, u"a"_s},
                                                                 {u"email"_s, u"e"_s},
                                                                 {u"role"_s, u"1"_s}}
                                                       << 200 << upid1 << 0;
    QTest::newRow("users&create=yes&config=yes without envelope")
        << u"MULTI"_s << u"e=users&create=yes&config=yes"_s
        << Fields{{u"token"_s, tok},    {u"shopid"_s, u"1"_s},     {u"avatar"_s, u"a"_s},
                  {u"email"_s, u"e"_s}, {u"role"_s, u"Vendeur"_s}, {u"uid"_s, u"1718000000500"_s}}
        << 200 << upid1 << 0;
    // A user and a team member in one request give two entries and the reply S2.
    QTest::newRow("users&create=yes&config=yes, two changes")
        << u"MULTI"_s << u"e=users&create=yes&config=yes"_s
        << Fields{{u"token"_s, tok},
                  {u"shopid"_s, u"1"_s},
                  {u"avatar"_s, u"a"_s},
                  {u"email"_s, u"e"_s},
                  {u"role"_s, u"Vendeur"_s},
                  {u"uid"_s, u"1718000000500"_s},
                  {u"cin"_s, u"Fatou"_s},
                  {u"cit"_s, u"78 444 55 66"_s},
                  {u"device"_s, kDevice},
                  {u"data"_s,
                   envelope(u"1718000000500"_s, tok, u"user"_s, u"create"_s,
                            uR"({"uid":"1718000000500","role":"Vendeur","cit":"78 444 55 66"})"_s)
                           .chopped(1)
                       + u","_s
                       + envelope(u"1718000000500"_s, tok, u"team"_s, u"create"_s,
                                  uR"({"tid":"1718000000500","talephone":"784445566"})"_s)
                             .mid(1)}}
        << 200 << exact(uR"({"upid":"S2"})"_s) << 2;

    // Synchronisation.
    const QString upload = u"["_s
        + entry(u"1718000000100"_s, tok, u"createStock"_s, u"create"_s, uR"({"sid":"s1"})"_s, 3) + u","_s
        + entry(u"1718000000101"_s, tok, u"vente"_s, u"create"_s, kVenteRow, 4) + u"]"_s;
    // The upload answers {} rather than an id and logs both entries, which carry their own queue
    // keys, 3 and 4.
    QTest::newRow("updates") << u"MULTI"_s << u"e=updates"_s
                             << Fields{{u"token"_s, tok},
                                       {u"shopid"_s, u"1"_s},
                                       {u"upid"_s, u"1718000000999"_s},
                                       {u"data"_s, upload},
                                       {u"device"_s, kDevice}}
                             << 200 << exact(u"{}"_s) << 2;
    // A queued shop update changes the shop and never the log, so the count is 0.
    QTest::newRow("updates, shop settings only")
        << u"MULTI"_s << u"e=updates"_s
        << Fields{{u"token"_s, tok},
                  {u"shopid"_s, u"1"_s},
                  {u"upid"_s, u"1"_s},
                  {u"data"_s,
                   u"["_s + entry(u"1"_s, u"u1"_s, u"shop"_s, u"update"_s, uR"({"boutique":"B","shopid":"1"})"_s, 1)
                       + u"]"_s},
                  {u"device"_s, kDevice}}
        << 200 << exact(u"{}"_s) << 0;
    // An upload for a shop the token does not own is refused whole.
    QTest::newRow("updates, shop of another") << u"MULTI"_s << u"e=updates"_s
                                              << Fields{{u"token"_s, tok},
                                                        {u"shopid"_s, u"2"_s},
                                                        {u"upid"_s, u"1"_s},
                                                        {u"data"_s, upload},
                                                        {u"device"_s, kDevice}}
                                              << 403 << u".*"_s << 0;
    // An empty log downloads as an empty list.
    QTest::newRow("indates, empty log") << u"MULTI"_s << u"e=indates"_s
                                        << Fields{{u"token"_s, tok},
                                                  {u"shopid"_s, u"1"_s},
                                                  {u"data"_s, u"[]"_s},
                                                  {u"device"_s, kDevice}}
                                        << 200 << exact(u"[]"_s) << 0;
    QTest::newRow("indates, unknown token")
        << u"MULTI"_s << u"e=indates"_s
        << Fields{{u"token"_s, u"nope"_s}, {u"shopid"_s, u"1"_s}, {u"data"_s, u"[]"_s}, {u"device"_s, kDevice}} << 403
        << u".*"_s << 0;

    // Back office and the rest.
    QTest::newRow("contacts") << u"GET"_s << u"e=contacts&shopid=1&role=2"_s << Fields{} << 200 << exact(u"[]"_s) << 0;
    // contacts takes a shopid in the query and no token; an unknown shop is refused.
    QTest::newRow("contacts, unknown shop")
        << u"GET"_s << u"e=contacts&shopid=99&role=2"_s << Fields{} << 403 << u".*"_s << 0;
    // The sums are "0" because the fixture logged no sales.
    QTest::newRow("configs")
        << u"GET"_s << u"e=configs&token=tok-owner"_s << Fields{} << 200
        << exact(
               uR"([{"shopid":"1","nom":"Chez Awa","logo":"default.png","telephone":"77 000 00 00","adresse":"Dakar","role":"4","typebise":"1","today":"0","yesterday":"0","week":"0"}])"_s)
        << 0;
    QTest::newRow("configs, unknown token") << u"GET"_s << u"e=configs&token=nope"_s << Fields{} << 403 << u".*"_s << 0;
    // switcher echoes back a shop the token may use.
    QTest::newRow("switcher") << u"FORM"_s << u"e=switcher"_s << Fields{{u"token"_s, tok}, {u"shopid"_s, u"1"_s}} << 200
                              << exact(uR"({"shopid":"1"})"_s) << 0;
    QTest::newRow("switcher, shop of another")
        << u"FORM"_s << u"e=switcher"_s << Fields{{u"token"_s, tok}, {u"shopid"_s, u"2"_s}} << 403 << u".*"_s << 0;
    // Index 0 is the token and index 1 the shopid; the variants below depend on these positions.
    const Fields shopEdit{{u"token"_s, tok},
                          {u"shopid"_s, u"1"_s},
                          {u"nom"_s, u"Chez Awa"_s},
                          {u"telephone"_s, u"77 123 45 67"_s},
                          {u"adresse"_s, u"Dakar"_s},
                          {u"logo"_s, u"default.png"_s},
                          {u"auteur"_s, u"u1"_s},
                          {u"tva"_s, u"18"_s},
                          {u"caisse"_s, u"null"_s},
                          {u"typebise"_s, u"1"_s},
                          {u"data"_s, uR"([{"logo":"default.png","boutique":"Chez Awa","shopid":"1"}])"_s}};
    // updateShop answers "shop-" plus the id and writes nothing to the log.
    QTest::newRow("updateShop") << u"MULTI"_s << u"e=updateShop"_s << shopEdit << 200
                                << exact(uR"({"upid":"shop-1"})"_s) << 0;
    Fields unknownShopEdit = shopEdit;
    unknownShopEdit[1].second = u"99"_s;
    Fields shopEditWithoutToken = shopEdit;
    shopEditWithoutToken.removeFirst();
    Fields shopEditOfAnother = shopEdit;
    shopEditOfAnother[1].second = u"2"_s;
    QTest::newRow("updateShop, unknown shop")
        << u"MULTI"_s << u"e=updateShop"_s << unknownShopEdit << 403 << u".*"_s << 0;
    // A missing token is a 400, not the 403 that an unknown shop or another owner's shop gets.
    QTest::newRow("updateShop, no token")
        << u"MULTI"_s << u"e=updateShop"_s << shopEditWithoutToken << 400 << u".*"_s << 0;
    QTest::newRow("updateShop, shop of another")
        << u"MULTI"_s << u"e=updateShop"_s << shopEditOfAnother << 403 << u".*"_s << 0;
    // An operation name the service does not know gets 404.
    QTest::newRow("unknown operation") << u"GET"_s << u"e=nothing"_s << Fields{} << 404 << u".*"_s << 0;
}

// Each row starts a fresh fixture, so ids, upids and logs begin the same every time.
void TestService::operations()
{
    QFETCH(QString, shape);
    QFETCH(QString, query);
    QFETCH(Fields, fields);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(int, logged);

    Fixture fx;
    QVERIFY(fx.svc.start());
    Client client(fx.svc.url());
    const Reply reply = client.send(shape, query, fields);
    QCOMPARE(reply.status, status);
    // anchoredPattern makes the regex cover the whole body, and DotMatchesEverything lets ".*"
    // accept any body, newlines included.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(body),
                                      QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(expected.match(QString::fromUtf8(reply.body)).hasMatch(), reply.body.constData());
    // Only the first shop's log may grow; a write for the other shop is always either refused or
    // routed to shop 1.
    QCOMPARE(fx.svc.changeLog(fx.shop).size(), logged);
    QCOMPARE(fx.svc.changeLog(fx.otherShop).size(), 0);

    // The request log holds what was sent, in order.
    const QList<StandinRequest> log = fx.svc.requests();
    // Exactly one request is logged per row, whatever its status.
    QCOMPARE(log.size(), 1);
    const StandinRequest &r = log.first();
    QCOMPARE(r.method, shape == u"GET" ? u"GET"_s : u"POST"_s);
    // The operation is the value of the first query item; for example "e=ventabs&create=yes" gives
    // "e=ventabs", then "ventabs".
    QCOMPARE(r.operation, query.section(u'&', 0, 0).mid(2));
    QStringList queryNames;
    // Items with an empty value are written bare, so ("create","") gives "create" and
    // "e=users&create" rebuilds exactly.
    for (const auto &q : r.query) {
        queryNames.append(q.second.isEmpty() ? q.first : q.first + u'=' + q.second);
    }
    QCOMPARE(queryNames.join(u'&'), query);
    // Both multipart writers are logged as plain multipart/form-data, without the boundary
    // parameter.
    QCOMPARE(r.contentType,
             shape == u"GET"        ? QString()
                 : shape == u"FORM" ? u"application/x-www-form-urlencoded"_s
                                    : u"multipart/form-data"_s);
    // The logged fields match the sent ones in content and in order, whichever shape carried them.
    QCOMPARE(r.fields, fields);
    QCOMPARE(r.status, status);
}

// A file part is logged as metadata: name, filename, content type and size.
void TestService::filePartIsLogged()
{
    Fixture fx;
    QVERIFY(fx.svc.start());
    Client client(fx.svc.url());
    // An eight-byte header followed by 300 zero bytes, 308 bytes in all.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, '\0');
    const Reply reply = client.multi(
        u"e=createCode"_s,
        Fields{{u"shopid"_s, u"1"_s}, {u"token"_s, u"tok-owner"_s}, {u"device"_s, kDevice}, {u"quant"_s, u"3"_s}},
        {FilePart{u"file"_s, u"6001234567890.png"_s, png}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray(R"({"status":"ok"})"));
    const StandinRequest r = fx.svc.requests().value(0);
    // The file part is absent from fieldNames, and the ordinary fields keep the order they were
    // sent in.
    QCOMPARE(r.fieldNames(), (QStringList{u"shopid"_s, u"token"_s, u"device"_s, u"quant"_s}));
    QCOMPARE(r.files.size(), 1);
    QCOMPARE(r.files[0].name, u"file"_s);
    QCOMPARE(r.files[0].filename, u"6001234567890.png"_s);
    QCOMPARE(r.files[0].contentType, u"application/octet-stream"_s);
    QCOMPARE(r.files[0].size, png.size());
}

// Sign-up to download, through HTTP only: the batches rebuild what was
// written, in order, with the table renamed, the team phone copied and the
// earlier payments settled.
void TestService::signUpToDownloadRebuildsWrites()
{
    // One service carries a full sequence over HTTP; each expect call records the batch the final
    // download must hold at that position.
    StandinService svc;
    QVERIFY(svc.start());
    // A fixed "now" makes the later configs sums depend only on the logged dates.
    svc.setNow(QDateTime(QDate(2024, 6, 12), QTime(18, 0)));
    Client client(svc.url());

    Reply r = client.form(u"e=connexions"_s,
                          {{u"nom"_s, u"Awa Ndiaye"_s},
                           {u"tel"_s, u"77 123 45 67"_s},
                           {u"uid"_s, u"1718000000001"_s},
                           {u"signature"_s, QString()}});
    QCOMPARE(r.status, 200);
    const QJsonObject profile = jsonObject(r.body);
    // Every profile value is a JSON string, numbers included.
    for (const char *key : {"id", "nom", "uid", "telephone", "avatar", "lastpass", "otp", "token", "role"}) {
        QVERIFY2(profile.value(QLatin1String(key)).isString(), key);
    }
    // The stored phone has its spaces removed.
    QCOMPARE(profile.value(u"telephone"_s).toString(), u"771234567"_s);
    // The OTP in the reply is the one the service recorded for that phone.
    QCOMPARE(profile.value(u"otp"_s).toString(), svc.lastOtp(u"77 123 45 67"_s));
    const QString tok = profile.value(u"token"_s).toString();
    QCOMPARE(tok.size(), 32);

    // Before createShop the account owns nothing, so getShop gives id "0".
    r = client.form(u"e=getShop"_s, {{u"token"_s, tok}});
    QCOMPARE(jsonObject(r.body).value(u"id"_s).toString(), u"0"_s);
    r = client.multi(u"e=createShop"_s,
                     {{u"token"_s, tok},
                      {u"nom"_s, u"Chez Awa"_s},
                      {u"telephone"_s, u"77 123 45 67"_s},
                      {u"adresse"_s, u"Médina"_s},
                      {u"typebise"_s, u"1"_s},
                      {u"ville"_s, u"1"_s},
                      {u"logo"_s, u"default.png"_s}});
    QCOMPARE(r.status, 200);
    // createShop answers with the bare id, not JSON.
    const QString shop = QString::fromUtf8(r.body);
    QCOMPARE(shop, u"1"_s);

    // One expected download batch: the table as the download names it, the author, and the change
    // list as JSON text.
    struct Written {
        QString table;
        QString auteur;
        QString data; // the download's change list, as JSON text
    };
    QList<Written> expected;
    // Each call sends one create envelope for the new shop with the new token.
    auto send = [&](const QString &query, const QString &table, const QString &auteur, const QString &row,
                    const QString &upid, int key = 1) {
        return client.multi(query,
                            {{u"token"_s, tok},
                             {u"shopid"_s, shop},
                             {u"device"_s, kDevice},
                             {u"data"_s, envelope(upid, auteur, table, u"create"_s, row, key)}});
    };
    // The download's change list keeps only table, action and data; upid, auteur and key leave the
    // inner list. more appends further changes to the same batch.
    auto expect = [&](const QString &table, const QString &auteur, const QString &row, const QString &more = {}) {
        expected.append(
            {table, auteur, uR"([{"table":"%1","action":"create","data":[%2]}%3])"_s.arg(table, row, more)});
    };

    // Creating the shop logged its owner's contact first.
    expect(u"user"_s, u"1718000000001"_s,
           uR"({"uid":"1718000000001","cin":"Awa Ndiaye","cit":"771234567","avatar":"default.png","email":"","role":"4","actif":"1"})"_s);

    // The onboarding upload: the owner's member record queued before the shop existed.
    const QString ownerTeam
        = uR"({"tid":"1718000000100","uid":"1718000000001","password":"0a1b","lastpass":"1","tmpass":"","salaire":"0","telephone":"771234567","date":"2024-06-12 08:00:00.000","actif":"1","naissance":"","sexe":"Femme","role":"Gerant"})"_s;
    // The upload is answered with {}, and its one entry becomes batch 2.
    r = client.multi(
        u"e=updates"_s,
        {{u"token"_s, tok},
         {u"shopid"_s, shop},
         {u"upid"_s, u"1718000000150"_s},
         {u"data"_s,
          u"["_s + entry(u"1718000000100"_s, u"1718000000001"_s, u"team"_s, u"create"_s, ownerTeam, 1) + u"]"_s},
         {u"device"_s, kDevice}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("{}"));
    expect(u"team"_s, u"1718000000001"_s, ownerTeam);

    // S3, because creating the shop logged S1 and the upload S2.
    QCOMPARE(send(u"e=users&create"_s, u"user"_s, tok, kUserOwnerRow, u"1718000000300"_s).body,
             QByteArray(R"({"upid":"S3"})"));
    expect(u"user"_s, tok, kUserOwnerRow);

    // The product becomes S4; the retry near the end is answered with this id.
    QCOMPARE(send(u"e=products&create=yes"_s, u"product"_s, tok, kProductRow, u"1718000000200"_s).status, 200);
    expect(u"product"_s, tok, kProductRow);

    const QString stockRow
        = uR"({"sid":"1718000000250","pid":"1718000000200","date":"2024-06-12 08:30:00.000","quant":"12","prix":"1 000","provider":"1718000000900","cin":"","cit":""})"_s;
    // Sent with the table "createStock", the change downloads as "stock".
    QCOMPARE(send(u"e=createStock&create=yes"_s, u"createStock"_s, tok, stockRow, u"1718000000250"_s).status, 200);
    expect(u"stock"_s, tok, stockRow);

    QCOMPARE(send(u"e=createVente"_s, u"vente"_s, tok, kVenteRow, u"1718000000400"_s).status, 200);
    expect(u"vente"_s, tok, kVenteRow);

    const QString customerRow
        = uR"({"uid":"1718000000500","avatar":"default.png","role":"1","email":"c@v.sn","provider":"1718000000500","cin":"Moussa","cit":"77 222 33 44","actif":"1"})"_s;
    QCOMPARE(send(u"e=users&create"_s, u"user"_s, tok, customerRow, u"1718000000500"_s).status, 200);
    expect(u"user"_s, tok, customerRow);

    const QString creditRow
        = uR"({"vid":"1718000000600","date":"2024-06-11 10:00:00.000","montant":"5000","type":"2","client":"1718000000500","recu":"1000","motif":"","mode":"Cash","tva":"","auteur":"1718000000001","cpar":"Crédit","mtc":"0","items":""})"_s;
    QCOMPARE(send(u"e=createVente"_s, u"vente"_s, tok, creditRow, u"1718000000600"_s).status, 200);
    expect(u"vente"_s, tok, creditRow);

    // Two payments from one page share their id; the second settles the account.
    const QString partial
        = uR"({"rid":"1718000000700","date":"2024-06-12 11:00:00.000","client":"1718000000500","montant":"1000","regled":"0","auteur":"%1","paie":[]})"_s
              .arg(tok);
    const QString settling
        = uR"({"rid":"1718000000700","date":"2024-06-12 11:00:00.000","client":"1718000000500","montant":"3000","regled":"1","auteur":"%1","paie":[{"vid":"1718000000600"}]})"_s
              .arg(tok);
    // The partial payment becomes S9.
    QCOMPARE(send(u"e=reglement"_s, u"reglement"_s, tok, partial, u"1718000000700"_s).status, 200);
    expect(u"reglement"_s, tok, partial);
    // The settling payment, S10, also marks the earlier payment with the same rid as settled. That
    // update travels in the same batch and carries regled "1" and no paie.
    QCOMPARE(send(u"e=reglement"_s, u"reglement"_s, tok, settling, u"1718000000700"_s).status, 200);
    const QString closedPartial
        = uR"({"rid":"1718000000700","date":"2024-06-12 11:00:00.000","client":"1718000000500","montant":"1000","regled":"1","auteur":"%1"})"_s
              .arg(tok);
    expect(u"reglement"_s, tok, settling,
           uR"(,{"table":"reglement","action":"update","data":[%1]})"_s.arg(closedPartial));

    // A seller made on the team page: user and member in one request.
    const QString sellerUser
        = uR"({"uid":"1718000000800","avatar":"default.png","role":"Vendeur","email":"f@v.sn","cin":"Fatou","cit":"78 444 55 66","auteur":"%1","actif":"1"})"_s
              .arg(tok);
    // The member row has only "talephone"; the download adds "telephone" with the same digits
    // right after it.
    const QString sellerTeam
        = uR"({"tid":"1718000000800","uid":"1718000000800","password":"","lastpass":"0","tmpass":"ab12","salaire":"0","talephone":"784445566","date":"d","actif":"1","naissance":"","sexe":"Femme","role":"3"})"_s;
    // Two changes in one request become batches S11 and S12, and the reply names the last one.
    r = client.multi(u"e=users&create=yes&config=yes"_s,
                     {{u"token"_s, tok},
                      {u"shopid"_s, shop},
                      {u"avatar"_s, u"default.png"_s},
                      {u"email"_s, u"f@v.sn"_s},
                      {u"role"_s, u"Vendeur"_s},
                      {u"uid"_s, u"1718000000800"_s},
                      {u"cin"_s, u"Fatou"_s},
                      {u"cit"_s, u"78 444 55 66"_s},
                      {u"device"_s, kDevice},
                      {u"data"_s,
                       envelope(u"1718000000800"_s, tok, u"user"_s, u"create"_s, sellerUser).chopped(1) + u","_s
                           + envelope(u"1718000000800"_s, tok, u"team"_s, u"create"_s, sellerTeam).mid(1)}});
    QCOMPARE(r.body, QByteArray(R"({"upid":"S12"})"));
    expect(u"user"_s, tok, sellerUser);
    expect(
        u"team"_s, tok,
        QString(sellerTeam)
            .replace(u"\"talephone\":\"784445566\","_s, u"\"talephone\":\"784445566\",\"telephone\":\"784445566\","_s));

    const QString supplierRow
        = uR"({"uid":"1718000000900","cin":"Grossiste Diop","avatar":"default.png","cit":"77 888 99 00","email":"g@v.sn","role":"2","auteur":"%1","actif":"1"})"_s
              .arg(tok);
    // The supplier becomes S13, the last batch.
    QCOMPARE(send(u"e=users&create=yes"_s, u"user"_s, tok, supplierRow, u"1718000000900"_s).status, 200);
    expect(u"user"_s, tok, supplierRow);

    // The same change again (a retry) is logged once and answered with its first id.
    QCOMPARE(send(u"e=products&create=yes"_s, u"product"_s, tok, kProductRow, u"1718000000200"_s).body,
             QByteArray(R"({"upid":"S4"})"));

    // updateShop renames the shop without logging, so the download still holds 13 batches.
    r = client.multi(u"e=updateShop"_s,
                     {{u"token"_s, tok},
                      {u"shopid"_s, shop},
                      {u"nom"_s, u"Chez Awa 2"_s},
                      {u"telephone"_s, u"77 123 45 67"_s},
                      {u"adresse"_s, u"Médina"_s},
                      {u"logo"_s, u"default.png"_s},
                      {u"auteur"_s, u"1718000000001"_s},
                      {u"tva"_s, u"18"_s},
                      {u"caisse"_s, u"null"_s},
                      {u"typebise"_s, u"1"_s},
                      {u"data"_s, u"[{}]"_s}});
    QCOMPARE(r.status, 200);

    r = client.multi(u"e=indates"_s,
                     {{u"token"_s, tok}, {u"shopid"_s, shop}, {u"data"_s, u"[]"_s}, {u"device"_s, kDevice}});
    QCOMPARE(r.status, 200);
    // The helper's rendering of the log equals the body served over HTTP.
    QCOMPARE(r.body, svc.downloadBody(shop));
    const QJsonArray batches = jsonArray(r.body);
    // One batch per expect call: 13.
    QCOMPARE(batches.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject batch = batches[i].toObject();
        // A batch has exactly five keys, and its data is JSON text inside a string, not nested
        // JSON.
        QCOMPARE(batch.keys().size(), 5);
        // id and upid count from 1 in log order, so batch i holds id i+1 and upid "S" + (i+1).
        QCOMPARE(batch.value(u"id"_s).toString(), QString::number(i + 1));
        QCOMPARE(batch.value(u"upid"_s).toString(), u"S"_s + QString::number(i + 1));
        QCOMPARE(batch.value(u"shopid"_s).toString(), shop);
        QCOMPARE(batch.value(u"auteur"_s).toString(), expected[i].auteur);
        QCOMPARE(batch.value(u"data"_s).toString(), expected[i].data);
    }
    // Key order of a batch as the download writes it.
    QVERIFY(r.body.startsWith(
        R"([{"id":"1","upid":"S1","shopid":"1","auteur":"1718000000001","data":"[{\"table\":\"user\")"));

    // What the other calls make of the log.
    r = client.get(u"e=contacts&shopid=1&role=2"_s);
    // Role 2 selects only the supplier: the customer has role "1" and the seller "Vendeur". The
    // phone is returned as sent, spaces included.
    QCOMPARE(r.body, QByteArray(R"([{"uid":"1718000000900","nom":"Grossiste Diop","telephone":"77 888 99 00"}])"));
    r = client.get(u"e=configs&token="_s + QString::fromLatin1(QUrl::toPercentEncoding(tok)));
    // The name comes from updateShop. today and week are 3000 from the 06-12 cash sale alone; the
    // credit sale dated 06-11 has type 2, which leaves yesterday at 0.
    QCOMPARE(
        r.body,
        QByteArray(
            R"([{"shopid":"1","nom":"Chez Awa 2","logo":"default.png","telephone":"77 123 45 67","adresse":"Médina","role":"4","typebise":"1","today":"3000","yesterday":"0","week":"3000"}])"));

    // The seller signs up with the phone the owner gave: the shop is hers to
    // use, though not hers to attach as its owner.
    r = client.form(u"e=connexions"_s,
                    {{u"nom"_s, u"Fatou"_s},
                     {u"tel"_s, u"78 444 55 66"_s},
                     {u"uid"_s, u"1718000001000"_s},
                     {u"signature"_s, QString()}});
    // The seller's sign-up creates an account with a different token.
    const QString sellerTok = jsonObject(r.body).value(u"token"_s).toString();
    QVERIFY(sellerTok != tok);
    r = client.form(u"e=getShop"_s, {{u"token"_s, sellerTok}});
    // The seller owns no shop, so getShop answers id "0".
    QCOMPARE(jsonObject(r.body).value(u"id"_s).toString(), u"0"_s);
    r = client.get(u"e=configs&token="_s + sellerTok);
    // configs lists the shop the seller belongs to, with her member role.
    QCOMPARE(jsonArray(r.body).first().toObject().value(u"role"_s).toString(), u"Vendeur"_s);
    // switcher accepts the shop for a member as it does for the owner.
    QCOMPARE(client.form(u"e=switcher"_s, {{u"token"_s, sellerTok}, {u"shopid"_s, shop}}).status, 200);
}

// Only the exact repeat is deduplicated: same upid, table, action and row. Changing any one of
// them gives a second entry.
void TestService::repeatedChange_data()
{
    QTest::addColumn<QString>("secondUpid");
    QTest::addColumn<QString>("secondTable");
    QTest::addColumn<QString>("secondAction");
    QTest::addColumn<QString>("secondMontant");
    QTest::addColumn<bool>("viaUpload");
    QTest::addColumn<int>("logged");

    // The upload path deduplicates against changes logged by the direct path too.
    QTest::newRow("exact repeat") << u"1718000000700"_s << u"reglement"_s << u"create"_s << u"1000"_s << false << 1;
    QTest::newRow("exact repeat through the upload")
        << u"1718000000700"_s << u"reglement"_s << u"create"_s << u"1000"_s << true << 1;
    QTest::newRow("same writer, other row")
        << u"1718000000700"_s << u"reglement"_s << u"create"_s << u"3000"_s << false << 2;
    QTest::newRow("other writer") << u"1718000000701"_s << u"reglement"_s << u"create"_s << u"1000"_s << false << 2;
    QTest::newRow("other action") << u"1718000000700"_s << u"reglement"_s << u"update"_s << u"1000"_s << false << 2;
    QTest::newRow("other table") << u"1718000000700"_s << u"vente"_s << u"create"_s << u"1000"_s << false << 2;
}

void TestService::repeatedChange()
{
    QFETCH(QString, secondUpid);
    QFETCH(QString, secondTable);
    QFETCH(QString, secondAction);
    QFETCH(QString, secondMontant);
    QFETCH(bool, viaUpload);
    QFETCH(int, logged);

    Fixture fx;
    QVERIFY(fx.svc.start());
    Client client(fx.svc.url());
    // The row template takes the montant, so two rows differ in that value alone.
    const QString row = uR"({"rid":"1718000000700","client":"c1","montant":"%1","regled":"0"})"_s;
    const Fields base{{u"token"_s, u"tok-owner"_s}, {u"shopid"_s, u"1"_s}, {u"device"_s, kDevice}};
    QCOMPARE(client
                 .multi(u"e=reglement"_s,
                        base
                            + Fields{{u"data"_s,
                                      envelope(u"1718000000700"_s, u"t"_s, u"reglement"_s, u"create"_s,
                                               row.arg(u"1000"_s))}})
                 .status,
             200);
    const QString second = envelope(secondUpid, u"t"_s, secondTable, secondAction, row.arg(secondMontant));
    // Through the upload, the second change goes in an updates request with its own upid "1" for
    // the upload itself.
    const Reply r = viaUpload ? client.multi(u"e=updates"_s, base + Fields{{u"upid"_s, u"1"_s}, {u"data"_s, second}})
                              : client.multi(u"e=reglement"_s, base + Fields{{u"data"_s, second}});
    QCOMPARE(r.status, 200);
    QCOMPARE(fx.svc.changeLog(fx.shop).size(), logged);
    // The upload answers {}, so the body is checked only on the direct path: S1 for a deduplicated
    // repeat, S2 for a new entry.
    if (!viaUpload) {
        QCOMPARE(r.body, logged == 1 ? QByteArray(R"({"upid":"S1"})") : QByteArray(R"({"upid":"S2"})"));
    }
}

// Shop settings queued by the shop editor reach the shop through the upload,
// never the log, and only for shops the token may use.
void TestService::queuedShopSettingsUpdateTheShop()
{
    // Two queued shop updates in one upload: one for the token's own shop, one for a shop it does
    // not own.
    Fixture fx;
    QVERIFY(fx.svc.start());
    Client client(fx.svc.url());
    // boutique becomes the shop's nom and tel its telephone, as the getShop check below shows.
    const QString mine
        = uR"({"logo":"bG9nbw==","boutique":"Awa Market","tel":"77 123 45 67","adresse":"Thiès","auteur":"u1","device":"{}","tva":"18","typebise":"5","shopid":"1"})"_s;
    // The second entry names shop 2, which belongs to the other owner.
    const QString theirs = uR"({"boutique":"Pris","shopid":"2"})"_s;
    const Reply r = client.multi(u"e=updates"_s,
                                 {{u"token"_s, u"tok-owner"_s},
                                  {u"shopid"_s, u"1"_s},
                                  {u"upid"_s, u"1"_s},
                                  {u"data"_s,
                                   u"["_s + entry(u"1"_s, u"u1"_s, u"shop"_s, u"update"_s, mine, 1) + u","_s
                                       + entry(u"2"_s, u"u1"_s, u"shop"_s, u"update"_s, theirs, 2) + u"]"_s},
                                  {u"device"_s, kDevice}});
    QCOMPARE(r.status, 200);
    // Neither update reaches the log.
    QVERIFY(fx.svc.changeLog(fx.shop).isEmpty());
    QCOMPARE(
        client.form(u"e=getShop"_s, {{u"token"_s, u"tok-owner"_s}}).body,
        QByteArray(
            R"({"id":"1","logo":"bG9nbw==","nom":"Awa Market","telephone":"77 123 45 67","adresse":"Thiès","typebise":"5"})"));
    // shops() index 1 is the second shop; its name is unchanged, so that entry was skipped.
    QCOMPARE(fx.svc.shops().value(1).nom, u"Chez Bintou"_s);
}

// Seeds sales straight into the log and reads the three sums through configs.
void TestService::shopListSums()
{
    Fixture fx;
    QVERIFY(fx.svc.start());
    fx.svc.setNow(QDateTime(QDate(2024, 6, 12), QTime(9, 0))); // a Wednesday
    // Logs a sale with its vid as the upid, bypassing HTTP; the first call checks the result is
    // not empty.
    auto sale = [&](const char *vid, const char *date, const char *montant, const char *type) {
        return fx.svc.seedChange(fx.shop, u"vente"_s, u"create"_s,
                                 QByteArray(R"({"vid":")") + vid + R"(","date":")" + date + R"(","montant":")" + montant
                                     + R"(","type":")" + type + R"("})",
                                 u"tok-owner"_s, QString::fromLatin1(vid));
    };
    QVERIFY(!sale("1", "2024-06-12 08:00:00.000", "1 500", "1").isEmpty());
    // 23:59 of the same date still counts as today.
    sale("2", "2024-06-12 23:59:00.000", "250", "1");
    sale("3", "2024-06-11 10:00:00.000", "1000", "1");
    sale("4", "2024-06-10 00:00:00.000", "300", "1");  // Monday
    // Sunday the 9th falls before the week that starts on Monday the 10th.
    sale("5", "2024-06-09 23:59:00.000", "999", "1");  // last week
    sale("6", "2024-06-12 10:00:00.000", "5000", "2"); // credit sale
    sale("7", "2024-06-12 10:00:00.000", "700", "3");  // expense
    sale("8", "2024-06-12 10:00:00.000", "100", "1");
    // The same upid with a changed row is a new entry, yet only the later amount counts.
    sale("8", "2024-06-12 10:00:00.000", "2000", "1"); // the same sale logged again, changed
    Client client(fx.svc.url());
    const QJsonObject entry = jsonArray(client.get(u"e=configs&token=tok-owner"_s).body).first().toObject();
    // 1500 + 250 + 2000 = 3750: "1 500" is read as 1500, types 2 and 3 are left out, and sale 8
    // counts once, at 2000.
    QCOMPARE(entry.value(u"today"_s).toString(), u"3750"_s);
    QCOMPARE(entry.value(u"yesterday"_s).toString(), u"1000"_s);
    // From Monday the 10th: 3750 today + 1000 yesterday + 300 on Monday = 5050.
    QCOMPARE(entry.value(u"week"_s).toString(), u"5050"_s);
}

// faultStatus and faultBody are the forced answer, close drops the connection instead, and delayMs
// holds the real answer back. The last three columns are the expected outcome.
void TestService::faults_data()
{
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QByteArray>("faultBody");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("logged");

    // A forced answer, even a 200, logs nothing.
    QTest::newRow("status and body") << 500 << QByteArray("oops") << false << 0 << 500 << QByteArray("oops") << 0;
    QTest::newRow("canned 200") << 200 << QByteArray(R"({"upid":"X"})") << false << 0 << 200
                                << QByteArray(R"({"upid":"X"})") << 0;
    // Status 0 and an empty body: no HTTP answer at all.
    QTest::newRow("closed without answer") << 0 << QByteArray() << true << 0 << 0 << QByteArray() << 0;
    // A delay still lets the request through, so it is logged and answered S1.
    QTest::newRow("delayed, then handled")
        << 0 << QByteArray() << false << 1500 << 200 << QByteArray(R"({"upid":"S1"})") << 1;
}

void TestService::faults()
{
    QFETCH(int, faultStatus);
    QFETCH(QByteArray, faultBody);
    QFETCH(bool, close);
    QFETCH(int, delayMs);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, logged);

    Fixture fx;
    QVERIFY(fx.svc.start());
    StandinFault fault{faultStatus, faultBody};
    fault.closeWithoutAnswer = close;
    fault.delayMs = delayMs;
    // Qt's HTTP client sends a request once more when the connection closes
    // without an answer, so a closing fault must last for both attempts.
    fault.times = close ? -1 : 1;
    // The fault applies to the reglement operation alone, as the ville check just below confirms.
    fx.svc.setFault(u"reglement"_s, fault);
    Client client(fx.svc.url());
    const Fields fields{{u"token"_s, u"tok-owner"_s},
                        {u"shopid"_s, u"1"_s},
                        {u"device"_s, kDevice},
                        {u"data"_s, envelope(u"1"_s, u"t"_s, u"reglement"_s, u"create"_s, uR"({"rid":"1"})"_s)}};

    // Other operations are not touched.
    QCOMPARE(client.get(u"e=ville"_s).status, 200);

    // The delayed case needs its own manager and polling, because Client::wait would block until
    // the end and could not observe the pending state.
    if (delayMs > 0) {
        // While the delay runs the request is logged but not answered.
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy::NoProxy);
        QUrl url = fx.svc.url();
        url.setQuery(u"e=reglement"_s);
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        QByteArray form;
        for (const auto &f : fields) {
            form += (form.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(f.first) + '='
                + QUrl::toPercentEncoding(f.second);
        }
        std::unique_ptr<QNetworkReply> reply(nam.post(req, form));
        // While the delay runs, the request is already in the log, with status 0.
        QTRY_COMPARE(fx.svc.requests(u"reglement"_s).size(), 1);
        QCOMPARE(fx.svc.requests(u"reglement"_s).first().status, 0);
        QVERIFY(!reply->isFinished());
        // QTRY keeps the event loop running, so the delay can end and the answer arrive.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->readAll(), body);
    } else {
        const Reply r = client.multi(u"e=reglement"_s, fields);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        if (close) {
            QVERIFY(r.error != QNetworkReply::NoError);
        }
    }
    QCOMPARE(fx.svc.changeLog(fx.shop).size(), logged);
    // The log keeps the final status: 0 for a closed connection, and otherwise the status sent.
    QCOMPARE(fx.svc.requests(u"reglement"_s).first().status, status);

    // A fault for one request is used up; a lasting one ends when cleared.
    if (close) {
        fx.svc.clearFault(u"reglement"_s);
    }
    // The same fields, hence the same upid. In the delayed row the first copy was logged, so this
    // one is deduplicated; in the others nothing was logged before. Either way the log ends with
    // one entry.
    const Reply next = client.multi(u"e=reglement"_s, fields);
    QCOMPARE(next.status, 200);
    QCOMPARE(fx.svc.changeLog(fx.shop).size(), 1);
}

void TestService::seededDownloadBody()
{
    Fixture fx;
    QVERIFY(fx.svc.start());
    // The seeded body is served verbatim, even though it is not a list.
    fx.svc.setDownloadBody("{\"not\":\"a list\"}");
    Client client(fx.svc.url());
    const Fields fields{
        {u"token"_s, u"tok-owner"_s}, {u"shopid"_s, u"1"_s}, {u"data"_s, u"[]"_s}, {u"device"_s, kDevice}};
    Reply r = client.multi(u"e=indates"_s, fields);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("{\"not\":\"a list\"}"));
    // The token is still checked.
    Fields stranger = fields;
    stranger[0].second = u"nope"_s;
    QCOMPARE(client.multi(u"e=indates"_s, stranger).status, 403);
    // Once cleared, the real log is served, which is empty here.
    fx.svc.clearDownloadBody();
    QCOMPARE(client.multi(u"e=indates"_s, fields).body, QByteArray("[]"));
}

void TestService::lenientModeTakesUnknownTokensAndMissingFields()
{
    StandinService svc;
    // Lenient mode is set before start and accepts unknown tokens and shops.
    svc.setStrict(false);
    QVERIFY(svc.start());
    Client client(svc.url());
    const QString data = envelope(u"1"_s, u"t"_s, u"vente"_s, u"create"_s, uR"({"vid":"1"})"_s);
    QCOMPARE(
        client.multi(u"e=createVente"_s, {{u"token"_s, u"any"_s}, {u"shopid"_s, u"12"_s}, {u"data"_s, data}}).status,
        200);
    // The write is logged under shop "12", though no such shop was seeded.
    QCOMPARE(svc.changeLog(u"12"_s).size(), 1);
    // getShop with no fields at all gives the empty shop rather than an error.
    QCOMPARE(client.form(u"e=getShop"_s, {}).body,
             QByteArray(R"({"id":"0","logo":"","nom":"","telephone":"","adresse":"","typebise":""})"));
    // Bad input stays bad.
    QCOMPARE(client.multi(u"e=createVente"_s, {{u"token"_s, u"any"_s}, {u"shopid"_s, u"12"_s}, {u"data"_s, u"nope"_s}})
                 .status,
             400);
    // The rejected write added nothing to the log.
    QCOMPARE(svc.changeLog(u"12"_s).size(), 1);
}

// inRequestLog is true only for requests that parse as HTTP but carry bad data; broken HTTP never
// reaches the request log.
void TestService::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("inRequestLog");

    // Content-Length is computed from the body, so the framing is always right and only the
    // content is at fault.
    auto post = [](const QByteArray &contentType, const QByteArray &body) -> QByteArray {
        return "POST /?e=createVente HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // Boundary "b", with no Content-Type on the parts.
    auto multipart = [](const QByteArray &data) -> QByteArray {
        QByteArray body;
        for (const auto &f :
             {std::pair<QByteArray, QByteArray>{"token", "tok-owner"}, {"shopid", "1"}, {"data", data}}) {
            body += "--b\r\nContent-Disposition: form-data; name=\"" + f.first + "\"\r\n\r\n" + f.second + "\r\n";
        }
        return body + "--b--\r\n";
    };
    const QByteArray good = multipart(envelope(u"1"_s, u"t"_s, u"vente"_s, u"create"_s, uR"({"vid":"1"})"_s).toUtf8());

    QTest::newRow("not HTTP") << QByteArray("hello there\r\n\r\n") << false;
    QTest::newRow("no version") << QByteArray("GET /?e=ville\r\n\r\n") << false;
    QTest::newRow("HTTP/2.0") << QByteArray("GET /?e=ville HTTP/2.0\r\n\r\n") << false;
    QTest::newRow("target not a path") << QByteArray("GET ?e=ville HTTP/1.1\r\n\r\n") << false;
    QTest::newRow("header without colon") << QByteArray("GET /?e=ville HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n") << false;
    QTest::newRow("folded header") << QByteArray("GET /?e=ville HTTP/1.1\r\nHost: a\r\n b\r\n\r\n") << false;
    QTest::newRow("Content-Length not a number")
        << QByteArray("POST /?e=ville HTTP/1.1\r\nContent-Length: 12a\r\n\r\n") << false;
    QTest::newRow("Content-Length negative")
        << QByteArray("POST /?e=ville HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << false;
    QTest::newRow("two Content-Lengths") << QByteArray(
        "POST /?e=ville HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                                         << false;
    QTest::newRow("chunked") << QByteArray("POST /?e=ville HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                             << false;
    // 20971521 is 20 × 1 048 576 + 1, one byte over the limit; the head alone is sent and is
    // rejected on its declared length.
    QTest::newRow("body over 20 MB") << QByteArray(
        "POST /?e=createVente HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
        "Content-Length: 20971521\r\n\r\n")
                                     << false;
    // 70000 bytes in one header exceeds 64 × 1024 = 65536.
    QTest::newRow("head over 64 KB") << "GET /?e=ville HTTP/1.1\r\nX-Long: " + QByteArray(70000, 'a') + "\r\n\r\n"
                                     << false;
    QTest::newRow("multipart without boundary") << post("multipart/form-data", good) << false;
    QTest::newRow("multipart, empty boundary") << post("multipart/form-data; boundary=\"\"", good) << false;
    // The body uses "b" while the header declares "zz", so no delimiter is found.
    QTest::newRow("multipart, other boundary") << post("multipart/form-data; boundary=zz", good) << false;
    // chopped(8) removes "\n--b--\r\n", so the closing delimiter never arrives.
    QTest::newRow("multipart not closed") << post("multipart/form-data; boundary=b", good.chopped(8)) << false;
    QTest::newRow("multipart part without name")
        << post("multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b--\r\n")
        << false;
    QTest::newRow("multipart part without disposition")
        << post("multipart/form-data; boundary=b", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n") << false;
    QTest::newRow("data not JSON") << post("multipart/form-data; boundary=b", multipart("[{\"upid\":")) << true;
    // 100000 nested brackets are valid JSON syntax but too deep; the request is still logged.
    QTest::newRow("data nested too deep")
        << post("multipart/form-data; boundary=b", multipart(QByteArray(100000, '[') + QByteArray(100000, ']')))
        << true;
    // %7Bnope decodes to "{nope", which is not JSON.
    QTest::newRow("form data not JSON") << post("application/x-www-form-urlencoded",
                                                "token=tok-owner&shopid=1&data=%7Bnope")
                                        << true;
}

// Raw bytes get 400 with Connection: close and log nothing; the service then still serves and logs
// a good write.
void TestService::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, inRequestLog);

    Fixture fx;
    QVERIFY(fx.svc.start());
    QByteArray answer;
    QCOMPARE(rawStatus(fx.svc.port(), bytes, &answer), 400);
    QVERIFY(answer.contains("Connection: close"));
    QVERIFY(fx.svc.changeLog(fx.shop).isEmpty());
    QCOMPARE(fx.svc.requests().size(), inRequestLog ? 1 : 0);

    // Still serving, and a good write after it is logged.
    Client client(fx.svc.url());
    QCOMPARE(client.get(u"e=catalogue&all=yes"_s).status, 200);
    const Reply r = client.multi(u"e=createVente"_s,
                                 {{u"token"_s, u"tok-owner"_s},
                                  {u"shopid"_s, u"1"_s},
                                  {u"data"_s, envelope(u"1"_s, u"t"_s, u"vente"_s, u"create"_s, uR"({"vid":"1"})"_s)}});
    QCOMPARE(r.status, 200);
    QCOMPARE(fx.svc.changeLog(fx.shop).size(), 1);
}

// The parser gets bytes as the network delivers them: any split gives the same request.
void TestService::parserAcceptsAnySplit()
{
    // The file part's body is "\r\n--": it starts like a delimiter but lacks the "b", so it stays
    // data.
    const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"nom\"\r\n\r\nCafé\r\n"
                            "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n\r\n--\r\n--b--\r\n";
    // The empty line before the request line is skipped. The query holds a percent-encoded UTF-8
    // value and an item with no value.
    const QByteArray bytes
        = "\r\nPOST /?e=createCode&x=%C3%A9&create HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
          "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // Every split point from 0 to the full size; split 0 first feeds nothing.
    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        HttpParser parser;
        // Only the feed that includes the last byte may report Complete.
        QCOMPARE(parser.feed(QByteArrayView(bytes).first(split)) == HttpParser::Status::Complete,
                 split == bytes.size());
        // The remaining bytes, empty when split equals the size, finish the request.
        QCOMPARE(parser.feed(QByteArrayView(bytes).sliced(split)), HttpParser::Status::Complete);
        const HttpRequest &r = parser.request();
        QCOMPARE(
            r.query,
            (QList<QPair<QString, QString>>{{u"e"_s, u"createCode"_s}, {u"x"_s, u"é"_s}, {u"create"_s, QString()}}));
        // The file part stays out of fields.
        QCOMPARE(r.fields, (Fields{{u"nom"_s, u"Café"_s}}));
        QCOMPARE(r.files.size(), 1);
        QCOMPARE(r.files[0].data, QByteArray("\r\n--"));
    }
}

// State kept in the data file: a restart answers the same download, keeps
// accounts, shops and tokens, and goes on numbering and deduplicating.
void TestService::restartWithDataGivesSameDownload()
{
    // The first service writes to the data file inside the block, and a second service opens the
    // same file after it.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"service.sqlite"_s);
    QString tok;
    QByteArray before;
    const QString write = envelope(u"1718000000400"_s, u"t"_s, u"vente"_s, u"create"_s, kVenteRow);
    {
        StandinService svc;
        QString error;
        // openData reports its failure text through error.
        QVERIFY2(svc.openData(file, &error), qPrintable(error));
        QVERIFY(svc.start());
        Client client(svc.url());
        tok = jsonObject(client
                             .form(u"e=connexions"_s,
                                   {{u"nom"_s, u"Awa"_s},
                                    {u"tel"_s, u"77 123 45 67"_s},
                                    {u"uid"_s, u"1718000000001"_s},
                                    {u"signature"_s, QString()}})
                             .body)
                  .value(u"token"_s)
                  .toString();
        const Reply shop = client.multi(u"e=createShop"_s,
                                        {{u"token"_s, tok},
                                         {u"nom"_s, u"Chez Awa"_s},
                                         {u"telephone"_s, u"77 123 45 67"_s},
                                         {u"adresse"_s, u"Dakar"_s},
                                         {u"typebise"_s, u"1"_s},
                                         {u"ville"_s, u"1"_s},
                                         {u"logo"_s, u"default.png"_s}});
        QCOMPARE(shop.body, QByteArray("1"));
        QCOMPARE(
            client.multi(u"e=createVente"_s, {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"data"_s, write}}).status,
            200);
        // A payment already settled on creation, with a second rid.
        const QString settled = uR"({"rid":"2","client":"c","montant":"1","regled":"1","auteur":"t","paie":[]})"_s;
        QCOMPARE(client
                     .multi(u"e=reglement"_s,
                            {{u"token"_s, tok},
                             {u"shopid"_s, u"1"_s},
                             {u"data"_s,
                              envelope(u"1"_s, u"t"_s, u"reglement"_s, u"create"_s,
                                       uR"({"rid":"1","client":"c","montant":"1","regled":"0"})"_s)}})
                     .status,
                 200);
        QCOMPARE(client
                     .multi(u"e=reglement"_s,
                            {{u"token"_s, tok},
                             {u"shopid"_s, u"1"_s},
                             {u"data"_s, envelope(u"2"_s, u"t"_s, u"reglement"_s, u"create"_s, settled)}})
                     .status,
                 200);
        // One user envelope for a seller, whose phone the second service must still recognise.
        QCOMPARE(client
                     .multi(u"e=users&create=yes&config=yes"_s,
                            {{u"token"_s, tok},
                             {u"shopid"_s, u"1"_s},
                             {u"role"_s, u"Vendeur"_s},
                             {u"data"_s,
                              envelope(u"3"_s, u"t"_s, u"user"_s, u"create"_s,
                                       uR"({"uid":"9","role":"Vendeur","cit":"78 444 55 66"})"_s)}})
                     .status,
                 200);
        // updateShop changes the shop without touching the log.
        QCOMPARE(client.multi(u"e=updateShop"_s,
                              {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"nom"_s, u"Chez Awa 2"_s}}).status, 200);
        before = client.multi(u"e=indates"_s, {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"data"_s, u"[]"_s}}).body;
        QCOMPARE(jsonArray(before).size(), 5); // the owner's contact, the sale, two payments, the seller
    }
    // A new object on the same file, after the first has been destroyed.
    StandinService svc;
    QVERIFY(svc.openData(file));
    QVERIFY(svc.start());
    Client client(svc.url());
    // The download is byte for byte the same.
    QCOMPARE(client.multi(u"e=indates"_s, {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"data"_s, u"[]"_s}}).body,
             before);
    QCOMPARE(
        client.form(u"e=getShop"_s, {{u"token"_s, tok}}).body,
        QByteArray(
            R"({"id":"1","logo":"default.png","nom":"Chez Awa 2","telephone":"77 123 45 67","adresse":"Dakar","typebise":"1"})"));
    // The repeat is still recognised; a new change takes the next id.
    QCOMPARE(client.multi(u"e=createVente"_s, {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"data"_s, write}}).body,
             QByteArray(R"({"upid":"S2"})"));
    // A new change takes S6, after the five batches the first service logged.
    QCOMPARE(client
                 .multi(u"e=createVente"_s,
                        {{u"token"_s, tok},
                         {u"shopid"_s, u"1"_s},
                         {u"data"_s, QString(write).replace(u"1718000000400"_s, u"1718000000401"_s)}})
                 .body,
             QByteArray(R"({"upid":"S6"})"));
    // The same account and its staff, the same shops.
    const Reply again = client.form(
        u"e=connexions"_s,
        {{u"nom"_s, u"Awa"_s}, {u"tel"_s, u"77 123 45 67"_s}, {u"uid"_s, u"1"_s}, {u"signature"_s, QString()}});
    // The known phone gives back the stored account and uid, not the "1" sent.
    QCOMPARE(jsonObject(again.body).value(u"id"_s).toString(), u"1"_s);
    QCOMPARE(jsonObject(again.body).value(u"uid"_s).toString(), u"1718000000001"_s);
    // The seller's digits-only phone matches the member saved by the first service.
    const QString sellerTok
        = jsonObject(
              client
                  .form(
                      u"e=connexions"_s,
                      {{u"nom"_s, u"F"_s}, {u"tel"_s, u"784445566"_s}, {u"uid"_s, u"2"_s}, {u"signature"_s, QString()}})
                  .body)
              .value(u"token"_s)
              .toString();
    QCOMPARE(client.form(u"e=switcher"_s, {{u"token"_s, sellerTok}, {u"shopid"_s, u"1"_s}}).status, 200);
}

// The program the demo runs: prints its port, keeps its state in --data,
// shows one-time codes and never a token.
void TestService::programRestartsWithSameDownload()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"demo.sqlite"_s);
    QString tok;
    QByteArray before;
    QString console;
    // Starts the built program with port 0, so it picks its own port. It reads stdout until the
    // "listening on" line appears or 10 seconds pass with no output, and returns the port, or 0 if
    // the program did not start or printed no such line.
    auto run = [&](QProcess &process) -> quint16 {
        process.setProgram(builtPath(VUNO_SERVICE_PROGRAM));
        process.setArguments({u"--port"_s, u"0"_s, u"--data"_s, file});
        process.start();
        if (!process.waitForStarted(10000)) {
            return 0;
        }
        static const QRegularExpression listening(u"^listening on 127\\.0\\.0\\.1:(\\d+)$"_s,
                                                  QRegularExpression::MultilineOption);
        QByteArray out;
        QRegularExpressionMatch m;
        while (!(m = listening.match(QString::fromUtf8(out))).hasMatch() && process.waitForReadyRead(10000)) {
            out += process.readAllStandardOutput();
        }
        return quint16(m.captured(1).toUInt());
    };
    {
        QProcess process;
        const quint16 port = run(process);
        QVERIFY(port != 0);
        // The kernel's own table: the program listens on 127.0.0.1 and nowhere else.
        if (QFile::exists(u"/proc/net/tcp"_s)) {
            // The port as four uppercase hex digits, the way the kernel's table writes it; for
            // example 8080 gives ":1F90".
            const QString portHex = u":%1"_s.arg(port, 4, 16, QLatin1Char('0')).toUpper();
            QStringList listeners;
            // Both IPv4 and IPv6 tables are read, so a listener on any address family would be
            // caught.
            for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
                QFile file(QString::fromLatin1(table));
                if (!file.open(QIODevice::ReadOnly)) {
                    continue;
                }
                for (const QByteArray &line : file.readAll().split('\n')) {
                    const QStringList cols = QString::fromLatin1(line).simplified().split(u' ');
                    // cols[1] is the local address and port, cols[3] the socket state; 0A is the
                    // kernel's listening state.
                    if (cols.size() > 3 && cols[1].endsWith(portHex) && cols[3] == u"0A") {
                        listeners.append(cols[1]);
                    }
                }
            }
            // Exactly one listener on the port, bound to the loopback address.
            QCOMPARE(listeners, QStringList{u"0100007F"_s + portHex});
        }
        Client client(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));
        const QJsonObject profile = jsonObject(client
                                                   .form(u"e=connexions"_s,
                                                         {{u"nom"_s, u"Awa"_s},
                                                          {u"tel"_s, u"77 123 45 67"_s},
                                                          {u"uid"_s, u"1718000000001"_s},
                                                          {u"signature"_s, QString()}})
                                                   .body);
        tok = profile.value(u"token"_s).toString();
        QCOMPARE(client
                     .multi(u"e=createShop"_s,
                            {{u"token"_s, tok},
                             {u"nom"_s, u"Chez Awa"_s},
                             {u"telephone"_s, u"7"_s},
                             {u"adresse"_s, u"Dakar"_s},
                             {u"typebise"_s, u"1"_s},
                             {u"ville"_s, u"1"_s},
                             {u"logo"_s, u"default.png"_s}})
                     .body,
                 QByteArray("1"));
        QCOMPARE(client
                     .multi(u"e=createVente"_s,
                            {{u"token"_s, tok},
                             {u"shopid"_s, u"1"_s},
                             {u"data"_s, envelope(u"1"_s, tok, u"vente"_s, u"create"_s, kVenteRow)}})
                     .status,
                 200);
        before = client.multi(u"e=indates"_s, {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"data"_s, u"[]"_s}}).body;
        // Two batches: the owner's contact from createShop, and the sale.
        QCOMPARE(jsonArray(before).size(), 2); // the owner's contact and the sale
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        console = QString::fromUtf8(process.readAllStandardOutput());
        // The one-time code is printed with the phone in digits only.
        QVERIFY2(console.contains(u"code for 771234567: "_s + profile.value(u"otp"_s).toString()), qPrintable(console));
    }
    QProcess process;
    // A restart on the same file; the port may differ, so it is read again.
    const quint16 port = run(process);
    QVERIFY(port != 0);
    Client client(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));
    QCOMPARE(client.multi(u"e=indates"_s, {{u"token"_s, tok}, {u"shopid"_s, u"1"_s}, {u"data"_s, u"[]"_s}}).body,
             before);
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    // The output of both runs, stderr included, is checked for the token.
    console += QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY(!console.contains(tok));
}

QTEST_GUILESS_MAIN(TestService)

namespace {
// CPU time used by the calling thread, in nanoseconds. The service runs in this thread, so its
// retries are counted.
qint64 threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

// Running out of file descriptors once used to stop accepting for good, and
// then, once a connection had been served, to retry at once for as long as
// the shortage lasted.
void TestService::acceptResumesAfterDescriptorsRunOut()
{
    StandinService svc;
    StandinService::Limits limits;
    // The short retry bounds keep the waits in this test brief.
    limits.acceptRetryMs = 20;
    limits.acceptRetryMaxMs = 160;
    svc.setLimits(limits);
    QVERIFY(svc.start());
    // The spy counts how often the service reports pausing its accepts.
    QSignalSpy paused(&svc, &StandinService::acceptPaused);

    // One request served before the shortage, so the service has already handled a connection.
    RawClient first(svc.port());
    QVERIFY(first.send(kCatalogueRequest));
    QTRY_VERIFY(first.closed());
    QVERIFY(first.received().startsWith("HTTP/1.1 200 "));

    RawClient client(svc.port()); // queued for accepting, not yet taken
    QVERIFY(client.connected());
    QVERIFY(client.send(kCatalogueRequest));

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The scope guard restores the limit even when a check returns early.
    const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    // dup returns the lowest free descriptor number. Closing it and setting the soft limit to that
    // number leaves every free number at or above the limit. For example, with 0 to 5 in use, dup
    // returns 6 and a limit of 6 allows only 0 to 5, so accept can get no new descriptor.
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit low = saved;
    low.rlim_cur = rlim_t(lowestFree); // no new descriptor at all
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QTRY_VERIFY(!paused.isEmpty());

    // A second of the shortage in the service's own event loop: paused, the
    // thread hardly runs (spinning took most of a core).
    const qint64 before = threadCpuNs();
    // A second of the service's own event loop under the shortage.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 spentMs = (threadCpuNs() - before) / 1000000;
    // Under 100 ms of CPU in one second shows the service is waiting, not retrying without pause.
    QVERIFY2(spentMs < 100, qPrintable(u"%1 ms of CPU in 1 s"_s.arg(spentMs)));
    // The queued client is still unanswered, and only the first request is logged.
    QVERIFY(!client.closed());
    QCOMPARE(svc.requests().size(), 1);

    // Restoring the limit lets accept succeed on the next retry; the guard restores it again on
    // exit, which changes nothing.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QTRY_VERIFY(client.closed());
    QVERIFY2(client.received().startsWith("HTTP/1.1 200 "), client.received().left(64).constData());
    QCOMPARE(svc.requests().size(), 2);
    // One report for the whole shortage, however many retries it took.
    QCOMPARE(paused.count(), 1); // one report for the whole shortage
}

// headerMs bounds the time to a complete head and idleMs the silence while the body is read; each
// row sets the other limit to 60 seconds.
void TestService::slowClientIsClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("headerMs");
    QTest::addColumn<int>("idleMs");
    // Each time the other limit is far away, so that only one can apply.
    QTest::newRow("nothing at all") << QByteArray() << 200 << 60000;
    QTest::newRow("head never finished") << QByteArray("POST /?e=createVente HTTP/1.1\r\nHost: a\r\n") << 200
                                         << 60000;
    // Content-Length 100 with only six body bytes, so the body stalls.
    QTest::newRow("body stops")
        << QByteArray("POST /?e=createVente HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\n\r\ntoken=")
        << 60000 << 200;
}

void TestService::slowClientIsClosed()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, headerMs);
    QFETCH(int, idleMs);
    StandinService svc;
    StandinService::Limits limits;
    limits.headerTimeoutMs = headerMs;
    limits.idleTimeoutMs = idleMs;
    svc.setLimits(limits);
    QVERIFY(svc.start());

    RawClient client(svc.port());
    QVERIFY(client.connected());
    QVERIFY(client.send(sent));
    QTRY_COMPARE(svc.connectionCount(), 1);
    QTRY_VERIFY(client.closed());
    // The service closes without sending anything.
    QCOMPARE(client.received(), QByteArray());
    QTRY_COMPARE(svc.connectionCount(), 0);
    // Nothing stays buffered for the closed connection.
    QCOMPARE(svc.bufferedBytes(), 0);
}

void TestService::connectionCapAnswers503()
{
    StandinService svc;
    StandinService::Limits limits;
    limits.maxConnections = 3;
    svc.setLimits(limits);
    QVERIFY(svc.start());

    std::vector<std::unique_ptr<RawClient>> held;
    // These clients send nothing and hold the three places.
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(svc.port()));
        QVERIFY(held.back()->connected());
    }
    QTRY_COMPARE(svc.connectionCount(), 3);
    RawClient extra(svc.port());
    QVERIFY(extra.send(kCatalogueRequest));
    // The head's end is awaited rather than the close, in case the service keeps the connection
    // open.
    QTRY_VERIFY(extra.received().contains("\r\n\r\n"));
    QVERIFY2(extra.received().startsWith("HTTP/1.1 503 "), extra.received().constData());
    QVERIFY(extra.received().contains("Connection: close"));
    // The refused request is not logged, and it does not count toward the open connections.
    QCOMPARE(svc.requests().size(), 0);
    QCOMPARE(svc.connectionCount(), 3);

    // Destroying the last client closes its socket and frees a place.
    held.pop_back();
    QTRY_COMPARE(svc.connectionCount(), 2);
    RawClient next(svc.port());
    QVERIFY(next.send(kCatalogueRequest));
    QTRY_VERIFY(next.closed());
    QVERIFY2(next.received().startsWith("HTTP/1.1 200 "), next.received().left(64).constData());
}

// Past the served and the refused connections' limits (512 at once), the
// rest used to be closed without a word.
void TestService::everyConnectionIsServedOr503()
{
    StandinService svc;
    QVERIFY(svc.start());
    // The default cap, read from the service.
    const int cap = svc.limits().maxConnections;
    // The served ones hold their place for a while.
    StandinFault slow;
    // A 500 ms delay on catalogue keeps the served connections open, so the later ones meet the
    // cap.
    slow.delayMs = 500;
    svc.setFault(u"catalogue"_s, slow);

    // All connected and sent before the service takes any.
    std::vector<std::unique_ptr<RawClient>> clients;
    // The service runs in this thread, so none of these 600 is accepted until the loop below runs
    // the event loop.
    for (int i = 0; i < 600; ++i) {
        clients.push_back(std::make_unique<RawClient>(svc.port()));
        QVERIFY(clients.back()->connected());
        QVERIFY(clients.back()->send(kCatalogueRequest));
    }
    // closed() polls each client, so this check also drains their answers.
    const auto allAnswered
        = [&clients] { return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->closed(); }); };
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 30000);
    int served = 0;
    int refused = 0;
    for (const auto &c : clients) {
        const QByteArray &answer = c->received();
        if (answer.startsWith("HTTP/1.1 200 ")) {
            ++served;
        } else {
            QVERIFY2(answer.startsWith("HTTP/1.1 503 "), answer.left(64).constData());
            // A refused connection gets the 503 with its JSON error body, never a silent close.
            QVERIFY(answer.endsWith("{\"error\":\"too many connections\"}"));
            ++refused;
        }
    }
    QCOMPARE(served + refused, 600);
    // At least a cap's worth is served and at least a cap's worth refused.
    QVERIFY(served >= cap);
    QVERIFY(refused >= cap); // all 600 were there at once
    // Only the served requests reach the request log.
    QCOMPARE(svc.requests().size(), served);
}

// The cap counts bytes buffered across all connections.
void TestService::bufferCapAnswers503()
{
    StandinService svc;
    StandinService::Limits limits;
    limits.maxBufferedBytes = 4096;
    svc.setLimits(limits);
    QVERIFY(svc.start());
    // The declared Content-Length of 100000 keeps the body incomplete, so the bytes stay buffered.
    const QByteArray head = "POST /?e=createVente HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
    // Padded so each send is exactly 3000 bytes, head included.
    const QByteArray part = head + QByteArray(3000 - head.size(), 'a');

    RawClient first(svc.port());
    QVERIFY(first.send(part));
    QTRY_COMPARE(svc.bufferedBytes(), qint64(3000));
    RawClient second(svc.port());
    QVERIFY(second.send(part));
    // 3000 + 3000 would pass 4096, so the second connection gets 503.
    QTRY_VERIFY(second.received().contains("\r\n\r\n"));
    QVERIFY2(second.received().startsWith("HTTP/1.1 503 "), second.received().constData());
    // The refused connection's bytes are dropped and the first keeps its 3000.
    QCOMPARE(svc.bufferedBytes(), qint64(3000)); // the first keeps its place
    QVERIFY(!first.closed());
    // 3000 + 500 = 3500 still fits under 4096.
    QVERIFY(first.send(QByteArray(500, 'a')));
    QTRY_COMPARE(svc.bufferedBytes(), qint64(3500));
}

// With the client's end closed, its half-close used to close the socket
// before the buffered answer went out.
void TestService::malformedRequestThenHalfCloseGets400()
{
    StandinService svc;
    QVERIFY(svc.start());
    // Twenty attempts, because the ordering between the half-close and the answer depends on
    // timing.
    for (int i = 0; i < 20; ++i) {
        RawClient client(svc.port());
        QVERIFY(client.connected());
        // "Host a" has no colon, so the head is malformed.
        QVERIFY(client.send("GET /?e=catalogue HTTP/1.1\r\nHost a\r\n\r\n"));
        // The write side is closed right after the bad request, while the answer is still due.
        client.halfClose();
        QTRY_VERIFY(client.closed());
        // The 400 must arrive before the close; the attempt number is reported on failure.
        QVERIFY2(client.received().startsWith("HTTP/1.1 400 "), qPrintable(u"attempt %1: "_s.arg(i) + QString::fromLatin1(client.received())));
    }
}
