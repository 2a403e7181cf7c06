#include "allocationcount.h"
#include "testhttpserver.h"

#include "data/cityone.h"
#include "platform/net/jsontext.h"

#include "platform/net/answerlog.h"
#include "platform/net/httpclient.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QStringList kShopKeys{u"shopid"_s, u"role"_s, u"nom"_s, u"logo"_s};

// The list as the built tree gives it: each entry's strings under `keys`.
std::optional<Json> builtList(const QByteArray &text, const QStringList &keys)
{
    const std::optional<Json> tree = JsonText::read(text);
    if (!tree || !tree->is_array()) {
        return std::nullopt;
    }
    Json out = Json::array();
    for (const Json &entry : *tree) {
        if (!entry.is_object()) {
            return std::nullopt;
        }
        Json kept = Json::object();
        for (const QString &key : keys) {
            if (const QString value = JsonText::stringAt(entry, key); !value.isNull()) {
                kept[JsonText::key(key)] = JsonText::key(value);
            }
        }
        out.push_back(std::move(kept));
    }
    return out;
}

// Answers each request with `head` and `body` as they are given, then
// closes: a body shorter than its announced length broke off.
class RawServer : public QObject
{
public:
    explicit RawServer(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write(m_bytes);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/?e=configs"_s.arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_bytes;
    QByteArray m_request;
};

} // namespace

class TestAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    // Whatever status the service gives, the response holds it and its
    // body: Qt reports some of them as protocol errors (a 400), others as
    // content or server errors.
    void everyStatusComesWithItsBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("post");
        for (const int status : {400, 401, 403, 404, 405, 409, 422, 500, 503}) {
            const QByteArray body = "{\"error\":\"" + QByteArray::number(status) + "\"}";
            QTest::addRow("GET %d", status) << status << body << false;
            QTest::addRow("POST %d", status) << status << body << true;
        }
        QTest::newRow("GET 400, no body") << 400 << QByteArray() << false;
        QTest::newRow("GET 304") << 304 << QByteArray() << false;
        QTest::newRow("GET 200") << 200 << QByteArray("0") << false;
    }

    void everyStatusComesWithItsBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, post);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply({status, body});
        HttpClient client;
        const QUrl url(server.baseUrl() + u"?e=createShop"_s);
        const HttpResponse response
            = post ? client.postFormAndWait(url, {{u"token"_s, u"t"_s}}) : client.getAndWait(url);
        QCOMPARE(response.failure, HttpResponse::Failure::None);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        QVERIFY(response.answered());
        QCOMPARE(response.isOk(), status == 200);
    }

    // A 200 is the service's own only when its body is empty or JSON: an
    // operator's or a portal's page in its place says nothing of the request.
    void onlyAnEmptyOrJsonBodyIsTheServicesOk_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("serviceOk");
        QTest::newRow("200, empty") << 200 << QByteArray() << true;
        QTest::newRow("200, blanks") << 200 << QByteArray(" \r\n") << true;
        QTest::newRow("200, object") << 200 << QByteArray("{\"upid\":\"S1\"}") << true;
        QTest::newRow("200, list within blanks") << 200 << QByteArray("\n[1]\n") << true;
        QTest::newRow("200, web page") << 200 << QByteArray("<html><body>Rechargez votre cr\xc3\xa9" "dit</body></html>")
                                       << false;
        QTest::newRow("200, plain text") << 200 << QByteArray("ok") << false;
        QTest::newRow("200, JSON cut short") << 200 << QByteArray("{\"upid\":") << false;
        QTest::newRow("500, JSON") << 500 << QByteArray("{}") << false;
        QTest::newRow("no answer") << 0 << QByteArray() << false;
    }

    void onlyAnEmptyOrJsonBodyIsTheServicesOk()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, serviceOk);
        HttpResponse response;
        response.status = status;
        response.body = body;
        response.failure = status > 0 ? HttpResponse::Failure::None : HttpResponse::Failure::Transport;
        QCOMPARE(response.isServiceOk(), serviceOk);
    }

    // A body that broke off before its announced end is no answer, whatever
    // the status before it; so is a connection closed without a status.
    void aBrokenAnswerHasNoStatus_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const int status : {200, 400, 404, 500}) {
            QTest::addRow("%d, body broken off", status)
                << QByteArray("HTTP/1.1 " + QByteArray::number(status)
                              + " X\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"error\":");
        }
        QTest::newRow("status line broken off") << QByteArray("HTTP/1.1 40");
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n");
    }

    void aBrokenAnswerHasNoStatus()
    {
        QFETCH(QByteArray, bytes);
        RawServer server(bytes);
        QVERIFY(server.listen());
        HttpClient client;
        const HttpResponse response = client.getAndWait(server.url());
        QCOMPARE(response.failure, HttpResponse::Failure::Transport);
        QCOMPARE(response.status, 0);
        QVERIFY(!response.answered());
    }

    // The line and paragraph separators end a line for some readers of the
    // log, and the format characters make it read otherwise than it is: they
    // are escaped wherever they come, raw or as a JSON escape; the characters
    // beside them are not.
    void theLogEscapesLineSeparators_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("raw in a JSON text") << QByteArray("{\"nom\":\"a\xE2\x80\xA8"
                                                          "b\xE2\x80\xA9"
                                                          "c\"}")
                                            << uR"({"nom":"a\u2028b\u2029c"})"_s;
        QTest::newRow("escaped in a JSON text")
            << QByteArray(R"({"nom":"a\u2028b\u2029c"})") << uR"({"nom":"a\u2028b\u2029c"})"_s;
        QTest::newRow("in a key") << QByteArray("{\"n\xE2\x80\xA8\":1}") << uR"({"n\u2028":1})"_s;
        QTest::newRow("raw in a page") << QByteArray("<p>a\xE2\x80\xA8"
                                                     "b\xE2\x80\xA9</p>")
                                       << uR"(<p>a\u2028b\u2029</p>)"_s;
        // Text that reads otherwise than it is: a right-to-left override,
        // an embedding, an isolate, zero-width characters, a byte order
        // mark, a format character beyond the first plane (a tag).
        QTest::newRow("bidirectional and invisible")
            << QByteArray("<p>a\xE2\x80\xAE"
                          "b\xE2\x80\xAA\xE2\x81\xA8\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF"
                          "c\xF3\xA0\x80\x81</p>")
            << uR"(<p>a\u202eb\u202a\u2068\u200b\u200d\ufeffc\udb40\udc01</p>)"_s;
        QTest::newRow("escaped in a JSON text, bidirectional")
            << QByteArray(R"({"nom":"\u202Eevil\u2066"})") << uR"({"nom":"\u202eevil\u2066"})"_s;
        QTest::newRow("their neighbours stay")
            << QByteArray("<p>\xE2\x80\xA7\xE2\x80\x90\xC3\xA9\xF0\x9F\x98\x80</p>")
            << u"<p>\u2027\u2010\u00e9\U0001F600</p>"_s;
    }

    void theLogEscapesLineSeparators()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QCOMPARE(AnswerLog::redacted(body, u"tok"_s), shown);
        HttpResponse response;
        response.status = 400;
        response.body = body;
        QTest::ignoreMessage(QtInfoMsg, qPrintable(u"configs 400 "_s + shown));
        AnswerLog::print(u"configs"_s, response, u"tok"_s);
    }

    // A transport's error text is printed on one line too.
    void theLogEscapesLineSeparatorsOfAnError()
    {
        HttpResponse response;
        response.failure = HttpResponse::Failure::Transport;
        response.errorText = u"closed\u2028by\u2029peer"_s;
        QTest::ignoreMessage(QtInfoMsg, R"(configs closed\u2028by\u2029peer)");
        AnswerLog::print(u"configs"_s, response, u"tok"_s);
    }

    // A list of shops keeps of each entry the strings the tree would give
    // under the keys asked for, and is refused where the tree would be.
    void aListKeepsWhatTheTreeGives_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("shops") << QByteArray(R"([{"shopid":"1","role":"4","nom":"Awa","today":"0"},{"shopid":"2"}])")
                               << true;
        QTest::newRow("values that are not strings")
            << QByteArray(R"([{"shopid":1,"role":null,"nom":["A"],"logo":{"a":"b"}}])") << true;
        QTest::newRow("a key twice, the last a string") << QByteArray(R"([{"nom":1,"nom":"B"}])") << true;
        QTest::newRow("a key twice, the last not a string") << QByteArray(R"([{"nom":"A","nom":1}])") << true;
        QTest::newRow("keys in nested values")
            << QByteArray(R"([{"x":{"shopid":"9","nom":"N"},"y":[{"role":"4"}],"nom":"A"}])") << true;
        QTest::newRow("escapes and a byte-order mark") << QByteArray("[{\"nom\":\"\xEF\xBB\xBF"
                                                                     "A\\u00e9\\n\",\"logo\":\"\\ud83d\\ude00\"}]")
                                                       << true;
        QTest::newRow("empty") << QByteArray("[]") << true;
        QTest::newRow("blanks around") << QByteArray(" \n[ {} ] \t") << true;
        QTest::newRow("an object") << QByteArray(R"({"shopid":"1"})") << false;
        QTest::newRow("a number in the list") << QByteArray(R"([{"shopid":"1"},2])") << false;
        QTest::newRow("a list in the list") << QByteArray(R"([{"shopid":"1"},[]])") << false;
        QTest::newRow("never closed") << QByteArray(R"([{"shopid":"1"},{"shopid":"2"})") << false;
        QTest::newRow("text after it") << QByteArray(R"([{"shopid":"1"}] x)") << false;
        QTest::newRow("a bad string") << QByteArray("[{\"nom\":\"\xFF\"}]") << false;
        QTest::newRow("a 0") << QByteArray("0") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }

    void aListKeepsWhatTheTreeGives()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        const std::optional<Json> expected = builtList(text, kShopKeys);
        QCOMPARE(expected.has_value(), taken);
        const std::optional<Json> list = JsonText::readObjectList(text, kShopKeys);
        QCOMPARE(list.has_value(), taken);
        if (taken) {
            QCOMPARE(JsonText::write(*list), JsonText::write(*expected));
        }
    }

    // A list of 10 MB is read within twice its size whatever it holds:
    // what is not kept is never built, and no entry is kept before the
    // whole text is checked.
    void aListIsReadWithinTwiceItsSize_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("entries"); // -1: refused
        QTest::addColumn<bool>("cities"); // else the shops' keys
        const qsizetype size = 10 * 1024 * 1024;
        const QByteArray numbers = QByteArray("1,").repeated(size / 2) + "1";
        QTest::newRow("an object of numbers") << QByteArray(R"({"x":[)" + numbers + "]}") << -1 << false;
        QTest::newRow("a list of numbers") << QByteArray("[" + numbers + "]") << -1 << false;
        QTest::newRow("a shop beside numbers")
            << QByteArray(R"([{"shopid":"1","role":"4","nom":"A","x":[)" + numbers + R"(]},{"shopid":"2"}])") << 2
            << false;
        QTest::newRow("shops never closed")
            << QByteArray("[" + QByteArray(R"({"shopid":"1","role":"4","nom":"A","logo":"b"},)").repeated(size / 46))
            << -1 << false;
        QTest::newRow("shops, then a number")
            << QByteArray("[" + QByteArray(R"({"shopid":"1","role":"4"},)").repeated(size / 26) + "1]") << -1 << false;
        QTest::newRow("categories never closed")
            << QByteArray("[" + QByteArray(R"({"id":"1","nom":"a"},)").repeated(size / 21)) << -1 << true;
        QTest::newRow("cities, then a number")
            << QByteArray("[" + QByteArray(R"({"id":"1","nom":"a"},)").repeated(size / 21) + "1]") << -1 << true;
    }

    void aListIsReadWithinTwiceItsSize()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, entries);
        QFETCH(bool, cities);
        QVERIFY(AllocationCount::counts());
        int read = -1;
        std::size_t held = 0;
        {
            const AllocationCount::Peak peak;
            if (cities) {
                const std::optional<QList<CityOne>> list = CityOne::listFromJSON(text);
                read = list ? int(list->size()) : -1;
            } else {
                const std::optional<Json> list = JsonText::readObjectList(text, kShopKeys);
                read = list ? int(list->size()) : -1;
            }
            held = peak.bytes();
        }
        QCOMPARE(read, entries);
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
    }
};

QTEST_GUILESS_MAIN(TestAnswers)
#include "tst_answers.moc"
