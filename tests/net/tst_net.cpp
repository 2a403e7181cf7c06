/*
 * Tests the network layer against a local TestHttpServer. ChangeSender sends payments and
 * expenses, then either stores an acknowledgement or queues the change in the update box, noting
 * it in the Outbox while its request is out. HttpClient is tested for its limits, abort,
 * redirects, resend rules and form and multipart encoding. ServiceEndpoint builds URLs. JsonText
 * is tested for its depth bound, duplicate keys and memory ceilings, AnswerLog for redaction and
 * one-line printing, and TcpConnectivity for reaching a port. init() gives each test a fixed
 * clock, a fresh data directory, store and session preferences, installed connectivity and client
 * instances, and VUNO_SERVICE_URL pointing at the server; cleanup() undoes all of it.
 */
#include "allocationcount.h"
#include "testhttpserver.h"

#include "common/clock.h"
#include "data/cityone.h"
#include "data/profile.h"
#include "models/allindate.h"
#include "models/allreglement.h"
#include "models/allupdate.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "platform/net/answerlog.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/net/serviceendpoint.h"
#include "platform/net/tcpconnectivity.h"
#include "platform/prefs/preferences.h"
#include "recordstore.h"
#include "standinservice.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/changesender.h"
#include "sync/outbox.h"
#include "sync/sessionwork.h"
#include "tempdatadir.h"
#include "temppreferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Registering the type lets TestHttpServer::Reply serve as a QTest data column, which QFETCH
// requires.
Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

// Has the same digits as the fixed clock set in init(), so an id newly made from that clock equals
// it, and every change sent in a test carries this same upid.
const QString kUpid = u"1718000000000"_s;
// The device preference is JSON text, and it is sent as a form part byte for byte.
const QString kDevice = u"{\"name\":\"caisse-1\"}"_s;

// The record map of a payment as its writer builds it.
RecordMap reglementMap(const AllReglement &r)
{
    // The order of the field list is the order of the keys in the sent data JSON; an empty "paie"
    // array is appended after them.
    return RecordMap::ofFields(r, {u"rid"_s, u"date"_s, u"client"_s, u"montant"_s, u"regled"_s, u"auteur"_s})
        .add(u"paie"_s, Json::array());
}

// The console's lines while it lives, kept instead of printed.
class CapturedLines
{
public:
    // The static list is cleared before the handler is installed, so lines from an earlier capture
    // do not show up in this one; the list is static because Qt's handler is a plain function with
    // no object.
    CapturedLines()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&CapturedLines::keep);
    }
    // Restores the handler that was active before, so later output and QTest::ignoreMessage work
    // as usual; copying is deleted so the restore runs only once.
    ~CapturedLines() { qInstallMessageHandler(m_previous); }
    CapturedLines(const CapturedLines &) = delete;
    CapturedLines &operator=(const CapturedLines &) = delete;

    static const QStringList &lines() { return s_lines; }

private:
    // Keeps every message whatever its type, dropping the context, so a test can count the lines
    // one print produced.
    static void keep(QtMsgType, const QMessageLogContext &, const QString &line) { s_lines.append(line); }

    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Arrays (or objects of one key "a") nested `levels` deep around `inner`.
QByteArray nested(bool objects, std::size_t levels, const QByteArray &inner)
{
    // For example, nested(false, 2, "1") gives [[1]] and nested(true, 2, "1") gives {"a":{"a":1}}.
    const QByteArray open = objects ? QByteArray(R"({"a":)") : QByteArray("[");
    return open.repeated(qsizetype(levels)) + inner + QByteArray(objects ? "}" : "]").repeated(qsizetype(levels));
}

} // namespace

class TestNet : public QObject
{
    Q_OBJECT

private:
    // All of these are rebuilt by init() for every test and reset in a set order by cleanup(), so
    // no record, preference or server outlives its test.
    std::unique_ptr<TempDataDir> dir;
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<TempPreferences> prefs;
    std::unique_ptr<FakeConnectivity> connectivity;
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<TestHttpServer> server;

    // Stores a payment the way a writer does and gives back the stored record.
    std::shared_ptr<AllReglement> storePayment(const QString &montant)
    {
        auto r = std::make_shared<AllReglement>();
        r->rid = kUpid;
        r->date = u"2024-06-10 09:13:20.000"_s;
        r->montant = montant;
        r->client = u"1717000000000"_s;
        r->auteur = u"tok"_s;
        r->regled = u"0"_s;
        // Stored through the reglement box so the record gets its box key there; lastRecord
        // returns that stored copy, whose boxKey() the change's keyp uses.
        Boxes::getReglements()->add(BoxValue(BoxValue::Record(r)));
        return Boxes::getReglements()->lastRecord<AllReglement>();
    }

    ChangeRequest paymentRequest(const AllReglement &r)
    {
        // Session::read takes token, uid, shopid and device from the preferences that init()
        // wrote.
        const Session s = Session::read();
        ChangeRequest request(kUpid, u"reglement"_s);
        request.session = s;
        // The field order here is the multipart part order the server sees; ChangeSender adds the
        // "data" part after these.
        request.fields = {{u"token"_s, s.token}, {u"shopid"_s, s.shopid}, {u"montant"_s, r.montant},
                          {u"client"_s, r.client}, {u"total"_s, u"2000"_s}, {u"reste"_s, u"0"_s},
                          {u"device"_s, s.device}};
        // The fourth element is the keyp, the record's box key as text, which a queued change
        // keeps so the record can be found again.
        request.changes = {{u"reglement"_s, u"create"_s, reglementMap(r), QString::number(r.boxKey())}};
        return request;
    }

    // An expense as its screen sends it, online, its answer printed.
    ChangeRequest expenseRequest()
    {
        const Session s = Session::read();
        auto v = std::make_shared<AllVente>();
        v->vid = kUpid;
        v->date = u"2024-06-10 09:13:20.000"_s;
        v->montant = u"1500"_s;
        v->type = u"3"_s;
        v->client = u"s"_s;
        v->motif = u"Transport"_s;
        // Expenses name the user's uid as author, where payments name the token.
        v->auteur = s.uid;
        // Fields left empty on purpose, so each field in the record map has a value.
        v->recu = v->tva = v->mode = v->cpar = v->mtc = u""_s;
        // The key comes from Boxes::nextKey for the ventes box and becomes the change's keyp; the
        // record itself is stored only through request.store.
        const qint64 key = Boxes::nextKey(&Boxes::getVentes);
        ChangeRequest request(kUpid, u"createVente"_s);
        request.session = s;
        request.online = true;
        // printAnswer makes the sender log the service's answer through AnswerLog, which the 10 MB
        // test reads from the captured console lines.
        request.printAnswer = true;
        request.fields = {{u"token"_s, s.token},      {u"shopid"_s, s.shopid}, {u"vid"_s, v->vid},
                          {u"montant"_s, v->montant}, {u"typev"_s, v->type},   {u"device"_s, s.device}};
        request.changes
            = {{u"vente"_s, u"create"_s,
                RecordMap::ofFields(
                    *v, {u"vid"_s, u"date"_s, u"montant"_s, u"type"_s, u"client"_s, u"motif"_s, u"auteur"_s}),
                QString::number(key)}};
        // The store callback saves the expense through ChangeSender::store and reports whether
        // that gave a record.
        request.store = [v] { return ChangeSender::store(&Boxes::getVentes, v) != nullptr; };
        return request;
    }

    ChangeOutcome sendAndWait(const ChangeRequest &request)
    {
        std::optional<ChangeOutcome> outcome;
        // The context lives until this function returns, so the callback stays connected while the
        // wait runs.
        QObject context;
        ChangeSender::send(request, &context, [&](const ChangeOutcome &o) { outcome = o; });
        // QTRY macros return from the enclosing function when they fail; wrapping the macro in a
        // void lambda lets this function, which returns a value, still use it.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000); }();
        // On a time-out the failure is already recorded; the default outcome only gives the caller
        // something to compare.
        return outcome.value_or(ChangeOutcome());
    }

    // Rows of values nested without end: arrays or objects, and how deep.
    static void addDeepRows()
    {
        // Shared by two tests; 1,000,000 levels in either form would overflow any recursion as
        // deep as the value.
        QTest::addColumn<bool>("objects");
        QTest::addColumn<int>("levels");
        QTest::newRow("arrays 100,000 deep") << false << 100000;
        QTest::newRow("objects 100,000 deep") << true << 100000;
        QTest::newRow("arrays 1,000,000 deep") << false << 1000000;
        QTest::newRow("objects 1,000,000 deep") << true << 1000000;
    }

    // The update box holds changes waiting to be sent again; the indate box holds the service's
    // acknowledgements.
    static std::vector<std::shared_ptr<AllUpdate>> queued() { return Boxes::getUpdates()->records<AllUpdate>(); }
    static std::vector<std::shared_ptr<AllIndate>> acks() { return Boxes::getIndates()->records<AllIndate>(); }

private slots:
    // Set once for the whole run, before any client is made.
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    void init()
    {
        // Fixed before anything reads the clock, so ids and upids made during the test equal
        // kUpid.
        Clock::setFixed(1718000000000);
        dir = std::make_unique<TempDataDir>();
        store = std::make_unique<RecordStore>(dir->path());
        prefs = std::make_unique<TempPreferences>(dir->path());
        prefs->setString(u"token"_s, u"tok"_s);
        prefs->setString(u"uid"_s, u"1716000000000"_s);
        prefs->setString(u"shopid"_s, u"12"_s);
        prefs->setString(u"device"_s, kDevice);
        connectivity = std::make_unique<FakeConnectivity>(true);
        // ChangeSender asks this instance whether the service is reachable; tests switch it off
        // with setReachable(false).
        Connectivity::setInstance(connectivity.get());
        client = std::make_unique<HttpClient>();
        HttpClient::setInstance(client.get());
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->listen());
        // Set after listen(), because the base URL includes the port the server chose.
        qputenv("VUNO_SERVICE_URL", server->baseUrl().toUtf8());
    }

    void cleanup()
    {
        // The instances are uninstalled before their objects go, so no global pointer is left
        // pointing at a destroyed object; the clock is unfixed last.
        qunsetenv("VUNO_SERVICE_URL");
        HttpClient::setInstance(nullptr);
        Connectivity::setInstance(nullptr);
        server.reset();
        client.reset();
        connectivity.reset();
        prefs.reset();
        store.reset();
        dir.reset();
        Clock::reset();
    }

    void writerIdIsTheMillisecondText() { QCOMPARE(RecordText::newId(), kUpid); }

    void onlineWriteIsAcknowledged()
    {
        // "S41" is the service's own id for the change; the stored acknowledgement must hold it.
        server->setReply({200, R"({"upid":"S41"})"});
        const auto r = storePayment(u"2000"_s);
        const ChangeOutcome outcome = sendAndWait(paymentRequest(*r));

        QCOMPARE(outcome.result, ChangeOutcome::Result::Acknowledged);
        QCOMPARE(server->requests().size(), 1);
        const TestHttpServer::Request &sent = server->requests().first();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.target, "/?e=reglement");
        QVERIFY(sent.contentType.startsWith("multipart/form-data"));
        // The request's fields in their order, then "data" last.
        QCOMPARE(sent.partNames(), (QStringList{u"token"_s, u"shopid"_s, u"montant"_s, u"client"_s, u"total"_s,
                                                u"reste"_s, u"device"_s, u"data"_s}));
        QCOMPARE(sent.part(u"token"_s), "tok");
        QCOMPARE(sent.part(u"device"_s), kDevice.toUtf8());
        // The envelope is a one-element array: upid, author (the token), table, action, the record
        // map, and a key.
        QCOMPARE(sent.part(u"data"_s),
                 R"([{"upid":"1718000000000","auteur":"tok","table":"reglement","action":"create","data":[{"rid":"1718000000000","date":"2024-06-10 09:13:20.000","client":"1717000000000","montant":"2000","regled":"0","auteur":"tok","paie":[]}],"key":1}])");

        const auto stored = acks();
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0]->upid, u"S41"_s);
        // The acknowledgement links the two ids: upid is the service's, inid is the writer's.
        QCOMPARE(stored[0]->inid, kUpid);
        QVERIFY(queued().empty());
    }

    void deliveredWithoutAckStoresNothing()
    {
        server->setReply({200, R"({"upid":"S42"})"});
        const auto r = storePayment(u"500"_s);
        ChangeRequest request = paymentRequest(*r);
        // With storeAck false the outcome is Delivered: the service's upid is reported in the
        // outcome, but no indate is written and nothing is queued.
        request.storeAck = false;
        const ChangeOutcome outcome = sendAndWait(request);
        QCOMPARE(outcome.result, ChangeOutcome::Result::Delivered);
        QCOMPARE(outcome.serviceUpid, u"S42"_s);
        QVERIFY(acks().empty());
        QVERIFY(queued().empty());
    }

    void failedWriteIsQueued_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<TestHttpServer::Reply>("reply");
        QTest::addColumn<QString>("where"); // "server" (default), "closed port"
        // The fewest requests the server must have seen; zero means it must have seen none.
        QTest::addColumn<int>("requests");

        using Mode = TestHttpServer::Mode;
        // Offline: nothing is sent, and the change goes straight to the queue.
        QTest::newRow("offline") << false << TestHttpServer::Reply{200, R"({"upid":"S1"})"} << u"server"_s << 0;
        QTest::newRow("500") << true << TestHttpServer::Reply{500, R"({"upid":"S1"})"} << u"server"_s << 1;
        QTest::newRow("200 not JSON") << true << TestHttpServer::Reply{200, "<html>ok</html>"} << u"server"_s << 1;
        // Each of these 200 answers fails to acknowledge: a page that is not JSON, a list instead
        // of an object, an object without upid, or an upid that is a number.
        QTest::newRow("200 JSON list") << true << TestHttpServer::Reply{200, R"([{"upid":"S1"}])"} << u"server"_s << 1;
        QTest::newRow("200 without upid") << true << TestHttpServer::Reply{200, R"({"id":"S1"})"} << u"server"_s << 1;
        QTest::newRow("200 upid not text") << true << TestHttpServer::Reply{200, R"({"upid":41})"} << u"server"_s << 1;
        QTest::newRow("closed without answer") << true << TestHttpServer::Reply{200, {}, Mode::Close} << u"server"_s << 1;
        // Combined with the "closed port" row value, the URL points at a port nobody listens on.
        QTest::newRow("connection refused") << true << TestHttpServer::Reply{} << u"closed port"_s << 0;
        // Hang never answers, so the 300 ms transfer time-out set below ends the request.
        QTest::newRow("time-out") << true << TestHttpServer::Reply{200, {}, Mode::Hang} << u"server"_s << 1;
        // A byte every 100 ms never meets the time-out of silence.
        QTest::newRow("answer trickles past the deadline")
            << true << TestHttpServer::Reply{200, R"({"upid":"S1","x":"0123456789"})", Mode::Trickle, 100}
            << u"server"_s << 1;
    }

    void failedWriteIsQueued()
    {
        QFETCH(bool, online);
        QFETCH(TestHttpServer::Reply, reply);
        QFETCH(QString, where);
        QFETCH(int, requests);

        connectivity->setReachable(online);
        server->setReply(reply);
        client->setTransferTimeout(300);
        client->setDeadlineMs(1000);
        if (where == u"closed port"_s) {
            // Listening on a port the system chooses and then closing it leaves a local port that
            // refuses connections.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            qputenv("VUNO_SERVICE_URL", "http://127.0.0.1:" + QByteArray::number(port) + "/");
        }

        // A first record gives the sent payment box key 1, so a keyp left at 0 by mistake could
        // not pass.
        storePayment(u"1000"_s); // a record before, so keyp is not the first key
        const auto r = storePayment(u"2000"_s);
        const QString boxKey = QString::number(r->boxKey());
        QCOMPARE(boxKey, u"1"_s);
        const ChangeOutcome outcome = sendAndWait(paymentRequest(*r));

        QCOMPARE(outcome.result, ChangeOutcome::Result::Queued);
        // sent is true only when a request left, which the offline row never does.
        QCOMPARE(outcome.sent, online);
        // Qt sends a request again once when the connection drops before any
        // answer; the service takes a repeated upid as the same change.
        QVERIFY(requests == 0 ? server->requests().isEmpty() : server->requests().size() >= requests);
        QVERIFY(acks().empty());
        // Queued, so no longer noted as on its way.
        QCOMPARE(Outbox::pending(), 0);

        // The queue as a later start reads it back from its file.
        store.reset();
        store = std::make_unique<RecordStore>(dir->path());
        const auto changes = queued();
        QCOMPARE(changes.size(), size_t(1));
        const AllUpdate &u = *changes[0];
        // The queued record's schema, in this field order, is what a later start reads back.
        QCOMPARE(AllUpdate::recordSchema().fields,
                 (QStringList{u"upid"_s, u"table"_s, u"keyp"_s, u"data"_s, u"auteur"_s, u"action"_s}));
        QCOMPARE(u.upid, kUpid);
        QCOMPARE(u.table, u"reglement"_s);
        QCOMPARE(u.keyp, boxKey);
        QVERIFY(u.data.has_value());
        QCOMPARE(u.data->size(), size_t(1));
        // The queued data is the same record map the envelope carried, in the same order.
        QCOMPARE(JsonText::write(JsonText::fromBox(u.data->front())),
                 R"({"rid":"1718000000000","date":"2024-06-10 09:13:20.000","client":"1717000000000","montant":"2000","regled":"0","auteur":"tok","paie":[]})");
        QCOMPARE(u.auteur, u"tok"_s);
        QCOMPARE(u.action, u"create"_s);
        // A null result means every schema field of the queued record was set.
        QVERIFY(u.firstUnsetField().isNull());
    }

    // A writer whose answer nests without end: the answer is printed (as
    // deep as it is read) and read, and the change, unacknowledged, is queued.
    void deepAnswerIsPrintedAndTheChangeQueued_data()
    {
        addDeepRows();
    }

    void deepAnswerIsPrintedAndTheChangeQueued()
    {
        QFETCH(bool, objects);
        QFETCH(int, levels);
        // The answer puts a "token" key beside the deep value; the token must not appear in the
        // printed line.
        server->setReply({200, R"({"token":"x","deep":)" + nested(objects, std::size_t(levels), "1") + "}"});
        const auto r = storePayment(u"2000"_s);
        ChangeRequest request = paymentRequest(*r);
        request.printAnswer = true;
        // Printed without its secret, the containers past the bound as null.
        const QByteArray printed
            = R"({"deep":)" + nested(objects, std::size_t(JsonText::maxDepth - 1), "null") + "}";
        // Both expected lines must appear, in this order, or QTest fails the test.
        QTest::ignoreMessage(QtInfoMsg, QByteArray("reglement 200 " + printed).constData());
        QTest::ignoreMessage(QtInfoMsg, "reglement: not acknowledged (status 200), change queued");
        const ChangeOutcome outcome = sendAndWait(request);
        QCOMPARE(outcome.result, ChangeOutcome::Result::Queued);
        QVERIFY(acks().empty());
        const auto changes = queued();
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0]->upid, kUpid);
        QCOMPARE(changes[0]->table, u"reglement"_s);
    }

    // While its request is out, the change is on disk as it would be
    // queued; once acknowledged, its note is gone.
    void changeIsNotedWhileItsRequestIsOut()
    {
        // Hang keeps the first request out until its 1500 ms deadline, so the note can be
        // inspected while it waits.
        server->setReply({200, {}, TestHttpServer::Mode::Hang});
        client->setDeadlineMs(1500);
        const auto r = storePayment(u"2000"_s);
        std::optional<ChangeOutcome> outcome;
        QObject context;
        ChangeSender::send(paymentRequest(*r), &context, [&](const ChangeOutcome &o) { outcome = o; });
        QTRY_COMPARE(server->requests().size(), 1);
        // While the request is out, one change is noted in the Outbox and the session work counts
        // as busy.
        QCOMPARE(Outbox::pending(), 1);
        QVERIFY(SessionWork::instance().isBusy());
        QFile note(dir->filePath(Outbox::fileName()));
        QVERIFY(note.open(QIODevice::ReadOnly));
        const QByteArray line = note.readAll();
        // The note is a JSON line beginning with "add" and ending with a newline; keyp is "0"
        // because this payment is the first record in its box.
        QVERIFY(line.startsWith(R"({"add":)"));
        QVERIFY2(line.contains(R"("upid":"1718000000000","table":"reglement","keyp":"0","auteur":"tok","action":"create","data":[{"rid":"1718000000000")"),
                 line.constData());
        QVERIFY(line.endsWith("\n"));

        // The same change answered: acknowledged, the note emptied.
        server->setReply({200, R"({"upid":"S9"})"});
        // The second send carries the same change and the same upid, and it is acknowledged.
        QCOMPARE(sendAndWait(paymentRequest(*r)).result, ChangeOutcome::Result::Acknowledged);
        // The first request is unaffected by the second's acknowledgement until its own deadline
        // ends it as Queued.
        QCOMPARE(Outbox::pending(), 1); // the first is still out, until its deadline: then queued
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(outcome->result, ChangeOutcome::Result::Queued);
        QCOMPARE(Outbox::pending(), 0);
        // With both requests ended the note file is empty, and the busy state clears as well.
        QCOMPARE(QFile(dir->filePath(Outbox::fileName())).size(), 0);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
    }

    // What ends a request besides its answer: a deadline for the whole, or
    // a floor on the bytes moved in each window; silence alone lets an
    // answer that trickles go on.
    void limitsEndATricklingAnswer_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<bool>("timedOut");
        // The limits go through the columns as ints, so the enum does not need a registered
        // metatype.
        const int silence = int(HttpClient::Limit::Silence);
        const int deadline = int(HttpClient::Limit::Deadline);
        const int stall = int(HttpClient::Limit::Stall);
        // The 30-byte body at 60 ms a byte takes about 1.8 s. Silence (1000 ms) is never reached,
        // the 500 ms deadline is passed, and the stall window finds too few bytes; answered at
        // once, every limit lets it through.
        QTest::newRow("silence, trickling") << silence << 60 << false;
        QTest::newRow("deadline, trickling") << deadline << 60 << true;
        QTest::newRow("deadline, at once") << deadline << 0 << false;
        QTest::newRow("stall, trickling") << stall << 60 << true;
        QTest::newRow("stall, at once") << stall << 0 << false;
    }

    void limitsEndATricklingAnswer()
    {
        QFETCH(int, limit);
        QFETCH(int, trickleMs);
        QFETCH(bool, timedOut);
        const QByteArray body(30, 'x');
        server->setReply({200, body, trickleMs > 0 ? TestHttpServer::Mode::Trickle : TestHttpServer::Mode::Answer,
                          trickleMs});
        client->setTransferTimeout(1000);
        client->setDeadlineMs(500);
        client->setStallWindowMs(500);
        std::optional<HttpResponse> response;
        QElapsedTimer clock;
        clock.start();
        // The file list and the argument after the callback are empty, and no context object is
        // given; the last argument chooses which limit applies.
        client->postMultipart(ServiceEndpoint::url(u"indates"_s), {{u"data"_s, u"[]"_s}}, {}, nullptr,
                              [&](const HttpResponse &r) { response = r; }, {}, HttpClient::Limit(limit));
        QTRY_VERIFY_WITH_TIMEOUT(response.has_value(), 10000);
        if (timedOut) {
            QCOMPARE(response->failure, HttpResponse::Failure::TimedOut);
            // Under 1500 ms shows the limit ended the transfer, rather than the full 1.8 s
            // trickle.
            QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        } else {
            QCOMPARE(response->failure, HttpResponse::Failure::None);
            QCOMPARE(response->body, body);
        }
    }

    // abort() ends at once, as Stopped, the requests tied to its context,
    // and only those.
    void abortStopsOnlyItsContextsRequests()
    {
        // Five bytes at 40 ms a byte keeps both requests out for about 200 ms, long enough for
        // abort() to find them.
        server->setReply({200, QByteArray(5, 'x'), TestHttpServer::Mode::Trickle, 40});
        QObject stopped;
        QObject other;
        std::optional<HttpResponse> first;
        std::optional<HttpResponse> second;
        client->get(ServiceEndpoint::url(u"configs"_s), &stopped, [&](const HttpResponse &r) { first = r; },
                    HttpClient::Limit::Stall);
        client->get(ServiceEndpoint::url(u"configs"_s), &other, [&](const HttpResponse &r) { second = r; });
        QTRY_COMPARE(server->requests().size(), 2);
        // abort() runs the callback of the stopped context before it returns, so the check
        // straight after needs no wait.
        client->abort(&stopped);
        QVERIFY(first.has_value());
        QCOMPARE(first->failure, HttpResponse::Failure::Stopped);
        QVERIFY(!first->isOk());
        // The other context's request is untouched by the abort and still delivers its full body
        // afterwards.
        QVERIFY(!second.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 10000);
        QCOMPARE(second->failure, HttpResponse::Failure::None);
        QCOMPARE(second->body, QByteArray(5, 'x'));
    }

    void redirectIsNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind"); // "multipart" (a change), "form", "get"
        // Five redirect statuses for each of three kinds of request gives 15 rows.
        for (const int status : {301, 302, 303, 307, 308}) {
            for (const char *kind : {"multipart", "form", "get"}) {
                QTest::addRow("%d %s", status, kind) << status << QString::fromLatin1(kind);
            }
        }
    }

    // A redirect would carry the token to another host, and that host's 200
    // would pass for the service's acknowledgement.
    void redirectIsNotFollowed()
    {
        QFETCH(int, status);
        QFETCH(QString, kind);

        TestHttpServer other;
        // A second server on another loopback address stands for a different host; its 200 with an
        // upid would look like an acknowledgement.
        QVERIFY(other.listen(QHostAddress(u"127.0.0.2"_s)));
        other.setReply({200, R"({"upid":"S9"})"});
        server->setReply({status, {}});
        // The Location header sends the client to the other host's reglement endpoint.
        server->setLocation(other.baseUrl().toUtf8() + "?e=reglement");
        client->setTransferTimeout(5000);

        HttpResponse response;
        if (kind == u"multipart"_s) {
            const auto r = storePayment(u"2000"_s);
            const ChangeOutcome outcome = sendAndWait(paymentRequest(*r));
            QCOMPARE(outcome.result, ChangeOutcome::Result::Queued);
            QCOMPARE(queued().size(), size_t(1));
            QCOMPARE(queued()[0]->keyp, QString::number(r->boxKey()));
            QVERIFY(acks().empty());
            // For a change, the response checked below is the one kept in the outcome.
            response = outcome.response;
        } else if (kind == u"form"_s) {
            response = client->postFormAndWait(ServiceEndpoint::url(u"signup"_s), {{u"token"_s, u"tok"_s}});
        } else {
            response = client->getAndWait(ServiceEndpoint::url(u"shops"_s, {{u"token"_s, u"tok"_s}}));
        }
        // The redirect's own status is the answer, and it is not OK.
        QCOMPARE(response.status, status);
        QVERIFY(!response.isOk());
        QCOMPARE(server->requests().size(), 1);
        // The answer above is the last event of the request: had the client
        // followed the redirect, the other host would hold it by now.
        QVERIFY(other.requests().isEmpty());
    }

    void twoOfflineWritesShareUpidAndKeepOrder()
    {
        connectivity->setReachable(false);
        const auto first = storePayment(u"1500"_s);
        QCOMPARE(sendAndWait(paymentRequest(*first)).result, ChangeOutcome::Result::Queued);
        const auto second = storePayment(u"2500"_s);
        QCOMPARE(sendAndWait(paymentRequest(*second)).result, ChangeOutcome::Result::Queued);

        const auto changes = queued();
        QCOMPARE(changes.size(), size_t(2));
        // With the clock fixed, both changes carry the same upid; keyp, the box key of each
        // record, tells them apart, and they queue in the order they were sent.
        QCOMPARE(changes[0]->upid, kUpid);
        QCOMPARE(changes[1]->upid, kUpid);
        QCOMPARE(changes[0]->keyp, QString::number(first->boxKey()));
        QCOMPARE(changes[1]->keyp, QString::number(second->boxKey()));
        QVERIFY(changes[0]->keyp != changes[1]->keyp);
        QCOMPARE(changes[0]->data->front().toMap().value(u"montant"_s).toText(), u"1500"_s);
        QCOMPARE(changes[1]->data->front().toMap().value(u"montant"_s).toText(), u"2500"_s);
        // Offline throughout, so the server saw nothing.
        QVERIFY(server->requests().isEmpty());
    }

    void queueNameAndAuthorFollowTheWriter()
    {
        // A stock receipt travels as "stock" but waits as "createStock"; a
        // register record names the user, not the token.
        connectivity->setReachable(false);
        ChangeRequest request;
        request.upid = kUpid;
        // The operation may carry its own query part after the endpoint name.
        request.operation = u"createStock&create=yes"_s;
        ChangeRequest::Change change;
        change.table = u"stock"_s;
        change.queueTable = u"createStock"_s;
        change.action = u"create"_s;
        // Session::Author::Uid makes the author the uid preference, 1716000000000, rather than the
        // token.
        change.auteur = Session::Author::Uid;
        change.record.add(u"sid"_s, kUpid);
        change.keyp = u"7"_s;
        request.changes = {change};

        // The envelope names the sent table, "stock", and its key is 1 even though keyp is 7.
        QCOMPARE(ChangeSender::envelopeText(request, Session::read()),
                 R"([{"upid":"1718000000000","auteur":"1716000000000","table":"stock","action":"create","data":[{"sid":"1718000000000"}],"key":1}])");
        QCOMPARE(sendAndWait(request).result, ChangeOutcome::Result::Queued);
        const auto changes = queued();
        QCOMPARE(changes.size(), size_t(1));
        // The queued table, author and keyp follow the change's queueTable, auteur and keyp.
        QCOMPARE(changes[0]->table, u"createStock"_s);
        QCOMPARE(changes[0]->auteur, u"1716000000000"_s);
        QCOMPARE(changes[0]->keyp, u"7"_s);
    }

    void closedScreenDoesNotLoseTheChange()
    {
        server->setReply({500, {}});
        const auto r = storePayment(u"2000"_s);
        bool called = false;
        {
            QObject screen;
            // The screen is destroyed as soon as the call returns, while the request is still out.
            ChangeSender::send(paymentRequest(*r), &screen, [&](const ChangeOutcome &) { called = true; });
        }
        // The 500 answer still queues the change, although nobody waits for the outcome.
        QTRY_COMPARE(queued().size(), size_t(1));
        // Any callback posted late gets its chance to run here; it must not run, since its context
        // is gone.
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QCOMPARE(server->requests().size(), 1);
    }

    void standinServiceAcknowledgesAWrite()
    {
        // The same write against the stand-in service that the app talks to.
        StandinService service;
        QVERIFY(service.start());
        // The account's token matches the token preference, so the service accepts the requests
        // the session signs.
        const StandinAccount owner = service.seedAccount(u"Awa"_s, u"77 123 45 67"_s, u"tok"_s);
        const QString shopId = service.seedShop(owner, u"Chez Awa"_s);
        // The session's shop must be the seeded one, so the change lands in that shop's log.
        prefs->setString(u"shopid"_s, shopId);
        qputenv("VUNO_SERVICE_URL", service.url().toEncoded());

        const auto r = storePayment(u"2000"_s);
        const ChangeOutcome outcome = sendAndWait(paymentRequest(*r));
        QCOMPARE(outcome.result, ChangeOutcome::Result::Acknowledged);
        const QList<StandinRequest> sent = service.requests(u"reglement"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"montant"_s, u"client"_s, u"total"_s,
                                                     u"reste"_s, u"device"_s, u"data"_s}));
        const QList<StandinChange> log = service.changeLog(shopId);
        QCOMPARE(log.size(), 1);
        // The service logs the writer's upid beside its own, and the stored acknowledgement holds
        // the service's.
        QCOMPARE(log[0].writerUpid, kUpid);
        QCOMPARE(acks().size(), size_t(1));
        QCOMPARE(acks()[0]->upid, log[0].upid);
        QVERIFY(queued().empty());

        // A service fault leaves the next change in the queue.
        service.setFault(u"reglement"_s, StandinFault{503, "busy"});
        const auto second = storePayment(u"3000"_s);
        QCOMPARE(sendAndWait(paymentRequest(*second)).result, ChangeOutcome::Result::Queued);
        QCOMPARE(queued().size(), size_t(1));
        QCOMPARE(acks().size(), size_t(1));
    }

    void envelopeIsCompactOrderedUtf8()
    {
        ChangeRequest request;
        request.upid = kUpid;
        ChangeRequest::Change change;
        change.table = u"inventory"_s;
        change.action = u"update"_s;
        // The envelope's key is the change's key, not its keyp.
        change.key = 3;
        // Keys keep their insertion order, not sorted; a null QString is written as "", a qint64
        // as a bare number, and accented letters and guillemets as raw UTF-8, not escapes.
        change.record.add(u"zeta"_s, u"Thiéboudienne « 1 500 »"_s).add(u"alpha"_s, QString()).add(u"ukey"_s, qint64(4));
        request.changes = {change};
        // A session with only a token set: the author is the token.
        Session session;
        session.token = u"tok"_s;
        QCOMPARE(ChangeSender::envelopeText(request, session),
                 u"[{\"upid\":\"1718000000000\",\"auteur\":\"tok\",\"table\":\"inventory\",\"action\":\"update\","
                 "\"data\":[{\"zeta\":\"Thiéboudienne « 1 500 »\",\"alpha\":\"\",\"ukey\":4}],\"key\":3}]"_s.toUtf8());
    }

    void jsonAndBoxValuesKeepOrder()
    {
        // Keys out of alphabetical order, a nested null and a negative number survive the read,
        // the box conversion and the write unchanged.
        const QByteArray text = R"({"z":"é","a":[1,{"y":"2","b":null}],"n":-7,"t":true})";
        const std::optional<Json> json = JsonText::read(text);
        QVERIFY(json.has_value());
        const BoxValue box = JsonText::toBox(*json);
        QVERIFY(box.isMap());
        QCOMPARE(box.toMap().entries().front().first.toText(), u"z"_s);
        QCOMPARE(box.toMap().value(u"n"_s).toInt(), -7);
        QCOMPARE(JsonText::write(JsonText::fromBox(box)), text);
        // Text cut short and empty text both read as no value.
        QVERIFY(!JsonText::read("{\"a\":").has_value());
        QVERIFY(!JsonText::read("").has_value());
    }

    void jsonDuplicateKeysKeepTheFirstPlaceAndTheLastValue_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("read");
        // "a" keeps its first place with its last value, 3, ahead of "b".
        QTest::newRow("small object") << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
        QTest::newRow("nested") << QByteArray(R"([{"x":{"k":"1","k":{"z":[]}},"y":0,"x":null}])")
                                << QByteArray(R"([{"x":null,"y":0}])");
        // The same rule with 40 keys: k7 comes again at the end with 99, and the result keeps k7
        // at its eighth place with 99.
        QByteArray large = "{";
        QByteArray kept = "{";
        for (int n = 0; n < 40; ++n) {
            large += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number(n) + ",";
            kept += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number(n == 7 ? 99 : n) + (n < 39 ? "," : "}");
        }
        large += "\"k7\":99}";
        QTest::newRow("large object") << large << kept;
    }

    void jsonDuplicateKeysKeepTheFirstPlaceAndTheLastValue()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, read);
        const std::optional<Json> json = JsonText::read(text);
        QVERIFY(json.has_value());
        QCOMPARE(JsonText::write(*json), read);
        // The rule holds for the box conversion too: the same text comes out after a round trip
        // through BoxValue.
        QCOMPARE(JsonText::write(JsonText::fromBox(JsonText::toBox(*json))), read);
    }

    // A map of a box file may hold a key twice: its JSON holds it once, at
    // its first place, with its last value, whatever the map's size.
    void boxMapKeyGivenTwiceIsWrittenOnce_data()
    {
        QTest::addColumn<int>("keys");
        QTest::newRow("small map") << 3;
        QTest::newRow("large map") << 40;
    }

    void boxMapKeyGivenTwiceIsWrittenOnce()
    {
        QFETCH(int, keys);
        OrderedMap map;
        QByteArray written = "{";
        for (int n = 0; n < keys; ++n) {
            map.append(BoxValue(u"k%1"_s.arg(n)), BoxValue(qint64(n)));
            // The expected text has k1 at its first place with the 99 appended last.
            written += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number(n == 1 ? 99 : n) + ',';
        }
        map.append(BoxValue(u"k1"_s), BoxValue(qint64(99)));
        // The last comma becomes the closing brace.
        written.back() = '}';
        QCOMPARE(JsonText::write(JsonText::fromBox(BoxValue(map))), written);
    }

    // What builtBytes() tells of a text is at least what reading it and
    // making box values of it hold: each container costs its own
    // allocation, an empty one too.
    void builtBytesCoverWhatTheReadHolds_data()
    {
        QTest::addColumn<QByteArray>("text");
        constexpr int n = 100000;
        // Each row is a long list of one kind of small value, which makes the per-container cost
        // count.
        QTest::newRow("empty lists") << QByteArray("[" + QByteArray("[],").repeated(n) + "[]]");
        QTest::newRow("empty objects") << QByteArray("[" + QByteArray("{},").repeated(n) + "{}]");
        QTest::newRow("objects of one key") << QByteArray("[" + QByteArray(R"({"a":0},)").repeated(n) + R"({"a":0}])");
        QTest::newRow("zeros") << QByteArray("[" + QByteArray("0,").repeated(n) + "0]");
        QTest::newRow("short texts") << QByteArray("[" + QByteArray(R"("",)").repeated(n) + R"(""])");
        QByteArray keys = "{";
        for (int k = 0; k < n; ++k) {
            keys += "\"" + QByteArray::number(k) + "\":0,";
        }
        keys.back() = '}';
        QTest::newRow("keys") << keys;
        // 200 levels, each holding an empty list beside the next level; those past the bound read
        // as null but may still be counted.
        QTest::newRow("nested past the bound") << QByteArray(QByteArray("[[],").repeated(200) + "0" + QByteArray(200, ']'));
    }

    void builtBytesCoverWhatTheReadHolds()
    {
        QFETCH(QByteArray, text);
        QVERIFY(AllocationCount::counts());
        // builtBytes is called outside the peak, so only the read and the conversion are measured.
        const std::optional<std::size_t> told = JsonText::builtBytes(text);
        QVERIFY(told.has_value());
        std::size_t held = 0;
        {
            const AllocationCount::Peak peak;
            const std::optional<Json> json = JsonText::read(text);
            QVERIFY(json.has_value());
            // The tree and the box values are both alive at the peak, so the estimate must cover
            // both together.
            const BoxValue box = JsonText::toBox(*json);
            held = peak.bytes();
        }
        QVERIFY2(held <= *told, qPrintable(u"%1 bytes held, %2 told"_s.arg(held).arg(*told)));
    }

    void jsonObjectOfManyKeysIsReadWhole()
    {
        // 160,000 keys: read in one pass (the library's own reader compares
        // each key with all those before it).
        constexpr int keys = 160000;
        QByteArray text = "[{";
        for (int n = 0; n < keys; ++n) {
            // Worked form: keys "0" to "159999", each with the value "v"; "pid" comes after the
            // last.
            text += (n ? ",\"" : "\"") + QByteArray::number(n) + "\":\"v\"";
        }
        text += ",\"pid\":\"P1\"}]";
        const std::optional<Json> json = JsonText::read(text);
        QVERIFY(json.has_value());
        // 160,000 numbered keys plus "pid" gives 160,001 members.
        QCOMPARE(int((*json)[0].size()), keys + 1);
        QCOMPARE(JsonText::stringAt((*json)[0], u"pid"_s), u"P1"_s);
        QCOMPARE(JsonText::stringAt((*json)[0], u"159999"_s), u"v"_s);
    }

    // A text is read as written: a U+FEFF that begins a string is one of
    // its characters (one before the document is only a mark).
    void jsonTextKeepsALeadingByteOrderMark()
    {
        // A byte-order mark before the document is dropped; at the start of a string, raw or
        // escaped, it stays as a character.
        const QString bom(QChar(0xFEFF));
        const std::optional<Json> json = JsonText::read(
            "\xEF\xBB\xBF{\"a\":\"\xEF\xBB\xBFRiz\",\"b\":\"\\ufeff\\ufeff7\",\"c\":\"\xEF\xBB\xBF\"}");
        QVERIFY(json.has_value());
        QCOMPARE(JsonText::stringAt(*json, u"a"_s), bom + u"Riz"_s);
        QCOMPARE(JsonText::stringAt(*json, u"b"_s), bom + bom + u"7"_s);
        QCOMPARE(JsonText::stringAt(*json, u"c"_s), bom);
        QCOMPARE(JsonText::toBox(*json).toMap().value(u"a"_s).toText(), bom + u"Riz"_s);
        // Conversions from text to key and back keep the mark.
        QCOMPARE(JsonText::text(JsonText::key(bom + u"x"_s)), bom + u"x"_s);
    }

    // A value nested a million deep is read, and the tree goes, without a
    // walk as deep: a key after it, or the same key again, moves it.
    void jsonValueNestedWithoutEndIsRead()
    {
        constexpr std::size_t levels = 1000000;
        const std::string deep = std::string(levels, '[') + std::string(levels, ']');
        // "a" holds a million-deep array twice; the second "a" replaces the first value but keeps
        // the first place, so the object has three members with "a" first.
        const QByteArray text
            = QByteArray::fromStdString(R"({"a":)" + deep + R"(,"b":"1","a":)" + deep + R"(,"c":"2"})");
        const std::optional<Json> json = JsonText::read(text);
        QVERIFY(json.has_value());
        QCOMPARE(json->size(), std::size_t(3));
        QVERIFY(json->front().is_array());
        QCOMPARE(JsonText::stringAt(*json, u"b"_s), u"1"_s);
        QCOMPARE(JsonText::stringAt(*json, u"c"_s), u"2"_s);
    }

    // A container inside JsonText::maxDepth others or more is read as null,
    // what it holds passed over; all else is read as written, and a text
    // that is not JSON is none however deep it goes.
    void jsonContainersPastTheBoundAreNull_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("read"); // null: not JSON
        const std::size_t bound = JsonText::maxDepth;
        for (const bool objects : {false, true}) {
            const char *kind = objects ? "objects" : "arrays";
            // Exactly maxDepth levels come back unchanged.
            const QByteArray atBound = nested(objects, bound, "1");
            QTest::addRow("%s up to the bound", kind) << atBound << atBound;
            // With one level more, the innermost container lies inside maxDepth others and reads
            // as null.
            QTest::addRow("%s one past the bound", kind)
                << nested(objects, bound + 1, "1") << nested(objects, bound, "null");
            QTest::addRow("%s a million deep", kind)
                << nested(objects, 1000000, "1") << nested(objects, bound, "null");
            // The last closer is removed: the deep part is passed over, yet a text that never
            // closes is still refused.
            QTest::addRow("%s a million deep, unclosed", kind)
                << nested(objects, 1000000, "1").chopped(1) << QByteArray();
            // "tru" sits in the part that is passed over, and it still makes the whole text
            // refused.
            QTest::addRow("%s a million deep, a fault inside", kind)
                << nested(objects, 1000000, "tru") << QByteArray();
        }
        // Arrays in objects in arrays...: the bound counts both.
        const auto mixed = [](std::size_t levels, const char *inner) {
            std::string text;
            for (std::size_t n = 0; n < levels; ++n) {
                text += n % 2 ? R"({"a":)" : "[";
            }
            text += inner;
            for (std::size_t n = levels; n-- > 0;) {
                text += n % 2 ? '}' : ']';
            }
            return QByteArray::fromStdString(text);
        };
        QTest::newRow("mixed, 100,000 deep") << mixed(100000, "1") << mixed(bound, "null");
        // The deep array under "x" keeps bound-1 levels of its own, since the top object counts
        // too, and the values after it read as written.
        QTest::newRow("values beside a deep one")
            << QByteArray(R"({"x":)" + nested(false, 200000, "2") + R"(,"b":"1","c":[1,{"d":null}],"e":)"
                          + nested(true, 3, "true") + "}")
            << QByteArray(R"({"x":)" + nested(false, bound - 1, "null") + R"(,"b":"1","c":[1,{"d":null}],"e":)"
                          + nested(true, 3, "true") + "}");
        // "k" comes three times, and its last value, [7], wins; "k" keeps its place before "z".
        QTest::newRow("a deep value given twice, then a shallow one")
            << QByteArray(R"({"k":)" + nested(true, 100000, "1") + R"(,"z":0,"k":)" + nested(false, 100000, "1")
                          + R"(,"k":[7]})")
            << QByteArray(R"({"k":[7],"z":0})");
    }

    void jsonContainersPastTheBoundAreNull()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, read);
        const std::optional<Json> json = JsonText::read(text);
        QCOMPARE(json.has_value(), !read.isNull());
        if (json) {
            QCOMPARE(JsonText::write(*json), read);
            // The tree from the text equals the tree from the expected text, which shows no deeper
            // part was kept.
            QVERIFY(*json == *JsonText::read(read)); // nothing deeper was built to compare
        }
    }

    // A tree deeper than read() builds, made in code, is written as read()
    // would read it; the answer log reads and writes a deep answer so.
    void deepTreeIsWrittenAsItWouldBeRead_data()
    {
        addDeepRows();
    }

    void deepTreeIsWrittenAsItWouldBeRead()
    {
        QFETCH(bool, objects);
        QFETCH(int, levels);
        const auto bound = std::size_t(JsonText::maxDepth);
        // Built without read(), so the tree goes as deep as the row says.
        Json tree = 1;
        for (int n = 0; n < levels; ++n) {
            Json outer = objects ? Json::object() : Json::array();
            if (objects) {
                outer["a"] = std::move(tree);
            } else {
                outer.push_back(std::move(tree));
            }
            tree = std::move(outer);
        }
        // Writing caps the tree at the bound, the way read() would have cut it.
        QCOMPARE(JsonText::write(tree), nested(objects, bound, "null"));

        // The deep value ends in an object with a "token" key; it lies past the bound, so it
        // prints as null, while otp and password are removed by redaction.
        const QByteArray answer = R"({"otp":"123456","p":[{"password":"x","nom":"A"}],"d":)"
            + nested(objects, std::size_t(levels), R"({"token":"t"})") + "}";
        QCOMPARE(AnswerLog::redacted(answer, u"tok"_s),
                 QString::fromUtf8(R"({"p":[{"nom":"A"}],"d":)" + nested(objects, bound - 1, "null") + "}"));
    }

    void formEncodingEscapesReservedBytes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plus") << u"a+b"_s << QByteArray("a%2Bb");
        QTest::newRow("ampersand") << u"a&b"_s << QByteArray("a%26b");
        QTest::newRow("equals") << u"a=b"_s << QByteArray("a%3Db");
        // Spaces are encoded as %20, not '+', and accented letters as their UTF-8 bytes.
        QTest::newRow("accents") << u"Aïssatou Ndèye"_s << QByteArray("A%C3%AFssatou%20Nd%C3%A8ye");
        QTest::newRow("phone") << u"77 123 45 67"_s << QByteArray("77%20123%2045%2067");
        QTest::newRow("all") << u"+&=é"_s << QByteArray("%2B%26%3D%C3%A9");
        QTest::newRow("empty") << u""_s << QByteArray("");
    }

    void formEncodingEscapesReservedBytes()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        // A key that holds reserved bytes is encoded the same way as a value.
        const HttpClient::Fields fields{{u"nom"_s, value}, {u"k&=+"_s, u"x"_s}};
        const QByteArray expected = "nom=" + encoded + "&k%26%3D%2B=x";
        QCOMPARE(HttpClient::encodeForm(fields), expected);

        server->setReply({200, "{}"});
        const HttpResponse response = client->postFormAndWait(ServiceEndpoint::url(u"connexions"_s), fields);
        QCOMPARE(response.status, 200);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].contentType, "application/x-www-form-urlencoded");
        // The posted body is exactly what encodeForm gives.
        QCOMPARE(server->requests()[0].body, expected);
    }

    void endpointBuildsQueries()
    {
        const QByteArray base = server->baseUrl().toUtf8();
        // The operation text goes into the query as it is, after "?e=".
        QCOMPARE(ServiceEndpoint::url(u"products&create=yes"_s).toEncoded(), base + "?e=products&create=yes");
        // Parameter values are percent-encoded, '+', '&', '=' and UTF-8 included.
        QCOMPARE(ServiceEndpoint::url(u"contacts"_s, {{u"shopid"_s, u"1+2&x=é"_s}, {u"role"_s, u"2"_s}}).toEncoded(),
                 base + "?e=contacts&shopid=1%2B2%26x%3D%C3%A9&role=2");
        // A null value gives a bare key with no '='.
        QCOMPARE(ServiceEndpoint::url(u"users"_s, {{u"create"_s, QString()}}).toEncoded(), base + "?e=users&create");
        QCOMPARE(ServiceEndpoint::port(), server->port());

        server->setReply({200, "[]"});
        const HttpResponse response =
            client->getAndWait(ServiceEndpoint::url(u"configs"_s, {{u"token"_s, u"a/b+c"_s}}));
        QVERIFY(response.isOk());
        QCOMPARE(response.body, "[]");
        QCOMPARE(server->requests()[0].method, "GET");
        // '/' and '+' in the token are encoded in the request target as well.
        QCOMPARE(server->requests()[0].target, "/?e=configs&token=a%2Fb%2Bc");

        // A broken answer's error text never quotes the token of the query.
        server->setReply({200, {}, TestHttpServer::Mode::Close});
        const HttpResponse broken = client->getAndWait(ServiceEndpoint::url(u"configs"_s, {{u"token"_s, u"s3cret"_s}}));
        QCOMPARE(broken.failure, HttpResponse::Failure::Transport);
        // The transport's error text names no query value, so the token cannot reach the log
        // through it.
        QVERIFY(!broken.errorText.contains(u"s3cret"_s));

        qunsetenv("VUNO_SERVICE_URL");
        // With the variable unset, the base URL falls back to the value built into the program.
        QCOMPARE(ServiceEndpoint::baseUrl(), QUrl(QStringLiteral(VUNO_SERVICE_URL_DEFAULT)));
    }

    void multipartCarriesFilePart()
    {
        server->setReply({200, "ok"});
        // The length is given because the bytes hold a NUL, which would end a C string.
        const QByteArray png("\x89PNG\r\n\x1a\n\0\x01", 10);
        const HttpResponse response = client->postMultipartAndWait(
            ServiceEndpoint::url(u"createCode"_s), {{u"shopid"_s, u"12"_s}, {u"quant"_s, u"3"_s}},
            {{u"file"_s, u"2001234567890.png"_s, "application/octet-stream", png}});
        QVERIFY(response.isOk());
        const TestHttpServer::Request &sent = server->requests()[0];
        QCOMPARE(sent.partNames(), (QStringList{u"shopid"_s, u"quant"_s, u"file"_s}));
        // The file part keeps its file name, content type and bytes unchanged.
        QCOMPARE(sent.parts[2].fileName, u"2001234567890.png"_s);
        QCOMPARE(sent.parts[2].contentType, "application/octet-stream");
        QCOMPARE(sent.parts[2].body, png);
    }

    // A request that must not be repeated goes with the same parts, and a
    // connection dropped before its answer ends it unanswered, sent once.
    void multipartSentOnceIsNotRepeatedOnACut()
    {
        const QByteArray png("\x89PNG\r\n\x1a\n\0\x01", 10);
        const auto post = [this, &png] {
            std::optional<HttpResponse> got;
            // A value with quotes and a CRLF goes out as the body of its part, byte for byte, not
            // as headers.
            client->postMultipart(
                ServiceEndpoint::url(u"createShop"_s), {{u"nom"_s, u"Chez \"Awa\"\r\nX: é"_s}, {u"logo"_s, u""_s}},
                {{u"file"_s, u"a.png"_s, "image/png", png}}, this, [&got](const HttpResponse &r) { got = r; }, {},
                HttpClient::Limit::Silence, HttpClient::Resend::Never);
            [&got] { QTRY_VERIFY(got.has_value()); }();
            return got.value_or(HttpResponse{});
        };
        server->setReply({200, "42"});
        QVERIFY(post().isOk());
        QCOMPARE(server->requests().size(), 1);
        const TestHttpServer::Request &sent = server->requests()[0];
        QCOMPARE(sent.partNames(), (QStringList{u"nom"_s, u"logo"_s, u"file"_s}));
        QCOMPARE(sent.part(u"nom"_s), u"Chez \"Awa\"\r\nX: é"_s.toUtf8());
        QCOMPARE(sent.part(u"logo"_s), QByteArray());
        QCOMPARE(sent.parts[2].fileName, u"a.png"_s);
        QCOMPARE(sent.parts[2].contentType, "image/png");
        QCOMPARE(sent.parts[2].body, png);

        server->setReply({200, {}, TestHttpServer::Mode::Close});
        const HttpResponse cut = post();
        QCOMPARE(cut.failure, HttpResponse::Failure::Transport);
        // The cut request reached the server once, for two in all, and it ends as Transport.
        QCOMPARE(server->requests().size(), 2);
    }

    // A form that must not be repeated goes as the same bytes as any form,
    // and a connection dropped before its answer ends it unanswered, sent once.
    void formSentOnceIsNotRepeatedOnACut()
    {
        const HttpClient::Fields fields{
            {u"nom"_s, u"Awa Ndiaye & fils"_s}, {u"tel"_s, u"77 123 45 67"_s}, {u"signature"_s, u""_s}};
        // The lambda takes the resend mode, so the same form can be sent both ways and the bytes
        // compared.
        const auto post = [this, &fields](HttpClient::Resend resend) {
            std::optional<HttpResponse> got;
            client->postForm(
                ServiceEndpoint::url(u"connexions"_s), fields, this, [&got](const HttpResponse &r) { got = r; },
                HttpClient::Limit::Silence, resend);
            [&got] { QTRY_VERIFY(got.has_value()); }();
            return got.value_or(HttpResponse{});
        };
        server->setReply({200, "{}"});
        QVERIFY(post(HttpClient::Resend::Allowed).isOk());
        QVERIFY(post(HttpClient::Resend::Never).isOk());
        QCOMPARE(server->requests().size(), 2);
        const TestHttpServer::Request &usual = server->requests()[0];
        const TestHttpServer::Request &once = server->requests()[1];
        QCOMPARE(once.method, "POST");
        QCOMPARE(once.target, usual.target);
        QCOMPARE(once.contentType, "application/x-www-form-urlencoded");
        // Forbidding resends does not change the body: both bodies are what encodeForm gives.
        QCOMPARE(once.body, usual.body);
        QCOMPARE(once.body, HttpClient::encodeForm(fields));

        server->setReply({200, {}, TestHttpServer::Mode::Close});
        const HttpResponse cut = post(HttpClient::Resend::Never);
        QCOMPARE(cut.failure, HttpResponse::Failure::Transport);
        // The cut form is counted once, for three in all.
        QCOMPARE(server->requests().size(), 3);
    }

    void answerLogRemovesSecrets()
    {
        // token, otp and password are removed at any depth; other keys stay in their order.
        QCOMPARE(AnswerLog::redacted(R"({"id":"3","token":"tok","otp":"123456","p":[{"password":"x","nom":"A"}]})",
                                     u"tok"_s),
                 uR"({"id":"3","p":[{"nom":"A"}]})"_s);
        // In text that is not JSON, the session token is replaced by ***.
        QCOMPARE(AnswerLog::redacted("error for tok123", u"tok123"_s), u"error for ***"_s);
    }

    // An answer the JSON reader refuses (each form below) is printed only
    // when it can hold no secret: one that names a secret key in any case,
    // or holds an escape that could spell one, is withheld, its status and
    // size printed. A plain page without secrets is printed as it came.
    void answerLogWithholdsWhatMayHoldASecret_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("text after the JSON")
            << QByteArray(R"({"id":"3","token":"tk-51f0e2"} <br>)") << QStringList{u"tk-51f0e2"_s};
        QTest::newRow("invalid UTF-8") << QByteArray("{\"password\":\"Pw-8812\",\"nom\":\"A\xff\"}")
                                       << QStringList{u"Pw-8812"_s};
        QTest::newRow("a number out of range")
            << QByteArray(R"({"otp":"482913","n":1e999})") << QStringList{u"482913"_s};
        QTest::newRow("a code as a number") << QByteArray(R"({"otp":913377,"n":-1e999})") << QStringList{u"913377"_s};
        QTest::newRow("a lone surrogate")
            << QByteArray(R"({"tmpass":"Tmp-7741","nom":"\ud800"})") << QStringList{u"Tmp-7741"_s};
        QTest::newRow("a raw tab in a string")
            << QByteArray("{\"pass\":\"Pa-5521\",\"nom\":\"a\tb\"}") << QStringList{u"Pa-5521"_s};
        QTest::newRow("cut short") << QByteArray("{\"id\":\"3\",\"token\":\"tk-77aa90\",\"nom\":\"Aw")
                                   << QStringList{u"tk-77aa90"_s};
        QTest::newRow("cut short, deep") << QByteArray(R"([[[{"a":[{"password":"Pw-d33p")")
                                         << QStringList{u"Pw-d33p"_s};
        // An escape spells a secret key, so any escape in text the reader refuses leads to
        // withholding.
        QTest::newRow("an escaped key") << QByteArray(R"({"\u0074oken":"tk-e5c4pe"} x)") << QStringList{u"tk-e5c4pe"_s};
        QTest::newRow("escaped keys, cut short")
            << QByteArray(R"({"\u0070\u0061ss":"Pa-e5c","o\u0074p":"907211")") << QStringList{u"Pa-e5c"_s, u"907211"_s};
        // The keys are matched whatever their case; the extra '}' at the end makes the text fail
        // as JSON.
        QTest::newRow("keys in capitals")
            << QByteArray(R"({"OTP":"551902","Password":"Pw-CAPS"}})") << QStringList{u"551902"_s, u"Pw-CAPS"_s};
        QTest::newRow("an HTML error page")
            << QByteArray("<html><body><h1>502 Bad Gateway</h1><p>nginx</p></body></html>") << QStringList();
        QTest::newRow("JSON cut short, without secrets") << QByteArray("{\"id\":\"3\",\"nom\":\"Aw") << QStringList();
    }

    void answerLogWithholdsWhatMayHoldASecret()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, secrets);
        QVERIFY(!JsonText::read(body));
        const QString session = u"session-token-0"_s;
        const QString shown = AnswerLog::redacted(body, session);
        for (const QString &secret : std::as_const(secrets)) {
            QVERIFY2(!shown.contains(secret), qPrintable(shown));
        }
        const QString printed
            = secrets.isEmpty() ? QString::fromUtf8(body) : u"(withheld: %1 bytes, not JSON)"_s.arg(body.size());
        QCOMPARE(shown, printed);
        HttpResponse response;
        response.status = 502;
        response.body = body;
        // The line is the operation, the status, then the shown text.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(u"users 502 "_s + printed));
        AnswerLog::print(u"users"_s, response, session);
    }

    // A long answer is printed in brief: one line of a few kilobytes at
    // most, naming its size, then its beginning (cut between characters and
    // before a session token the cut would split) as it would be printed
    // whole; or withheld whole, as a short one would be, when it is not
    // JSON and may hold a secret anywhere, past the beginning too.
    void answerLogPrintsALongAnswerInBrief_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("whole"); // as printed without a bound; empty: withheld
        QTest::addColumn<QStringList>("secrets");
        // The run is 1 MiB; the accents are 600K two-byte characters.
        const QByteArray run(1024 * 1024, 'a');
        const QByteArray accents = QByteArray("\xc3\xa9").repeated(600 * 1024);
        QTest::newRow("not JSON, no secret")
            << QByteArray("<html><body>" + run) << QByteArray("<html><body>" + run) << QStringList();
        QTest::newRow("not JSON, a secret at the start")
            << QByteArray(R"({"token":"tk-5tart1",)" + run) << QByteArray() << QStringList{u"tk-5tart1"_s};
        QTest::newRow("not JSON, a secret past the beginning")
            << QByteArray(run + R"(,"Password":"Pw-far-0ff")") << QByteArray() << QStringList{u"Pw-far-0ff"_s};
        QTest::newRow("not JSON, an escape past the beginning")
            << QByteArray(run + R"(,"o\u0074p":"604412")") << QByteArray() << QStringList{u"604412"_s};
        QTest::newRow("JSON with secrets")
            << QByteArray(R"({"token":"tk-j50n","rows":[{"otp":"771204","nom":")" + run + R"("}]})")
            << QByteArray(R"({"rows":[{"nom":")" + run + R"("}]})") << QStringList{u"tk-j50n"_s, u"771204"_s};
        QTest::newRow("JSON, a secret past the beginning")
            << QByteArray(R"({"nom":")" + run + R"(","password":"Pw-l4te"})")
            << QByteArray(R"({"nom":")" + run + R"("})") << QStringList{u"Pw-l4te"_s};
        QTest::newRow("not JSON, two-byte characters across the cut")
            << QByteArray("x" + accents) << QByteArray("x" + accents) << QStringList();
        QTest::newRow("JSON, two-byte characters across the cut")
            << QByteArray(R"({"nom":"x)" + accents + R"("})") << QByteArray(R"({"nom":"x)" + accents + R"("})")
            << QStringList();
        // The session token starts at byte 2040 and is 14 bytes long, so a cut near byte 2048
        // would fall inside it; what is shown must still begin like the whole text with *** in its
        // place.
        QTest::newRow("not JSON, the session token across the cut")
            << QByteArray(QByteArray(2040, 'a') + "sid-4f2a9c7e1b" + run)
            << QByteArray(QByteArray(2040, 'a') + "***" + run) << QStringList{u"sid-"_s};
    }

    void answerLogPrintsALongAnswerInBrief()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, whole);
        QFETCH(QStringList, secrets);
        HttpResponse response;
        response.status = 502;
        response.body = body;
        QStringList lines;
        {
            const CapturedLines captured;
            // The session token is passed in, so the brief print can redact it before cutting.
            AnswerLog::print(u"users"_s, response, u"sid-4f2a9c7e1b"_s);
            lines = captured.lines();
        }
        QCOMPARE(lines.size(), 1);
        const QString line = lines.constFirst();
        // 64 bytes leave room for the operation, status and size note before the shown part.
        QVERIFY2(line.toUtf8().size() <= AnswerLog::shownBytes + 64, qPrintable(line.left(100)));
        for (const QString &secret : std::as_const(secrets)) {
            QVERIFY2(!line.contains(secret), qPrintable(line.left(200)));
        }
        if (whole.isEmpty()) {
            QCOMPARE(line, u"users 502 (withheld: %1 bytes, not JSON)"_s.arg(body.size()));
            return;
        }
        const QString head = u"users 502 (%1 bytes, beginning shown) "_s.arg(body.size());
        QVERIFY2(line.startsWith(head), qPrintable(line.left(100)));
        const QString shown = line.mid(head.size());
        // No replacement character: the cut falls between characters, never inside a two-byte one.
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
        QVERIFY(QString::fromUtf8(whole).startsWith(shown));
        // The cut loses at most a few bytes of the shownBytes allowed.
        QVERIFY2(shown.toUtf8().size() > AnswerLog::shownBytes - 16, qPrintable(QString::number(shown.size())));
    }

    // A request that got no answer prints its error text, in brief too.
    void answerLogPrintsALongErrorInBrief()
    {
        HttpResponse response;
        response.failure = HttpResponse::Failure::Transport;
        // 11 characters of prefix, 100,000 e's and a 14-character token make the 100025 named in
        // the head.
        response.errorText = u"no answer: "_s + QString(100000, u'e') + u"sid-4f2a9c7e1b"_s;
        QStringList lines;
        {
            const CapturedLines captured;
            AnswerLog::print(u"users"_s, response, u"sid-4f2a9c7e1b"_s);
            lines = captured.lines();
        }
        QCOMPARE(lines.size(), 1);
        const QString head = u"users (100025 characters, beginning shown) no answer: eee"_s;
        QVERIFY2(lines.constFirst().startsWith(head), qPrintable(lines.constFirst().left(100)));
        QVERIFY(lines.constFirst().toUtf8().size() <= AnswerLog::shownBytes + 64);
    }

    // Whatever an answer or an error text holds, it prints as one line of
    // at most shownBytes after the prefix: control characters (C0, DEL, C1)
    // escaped, bytes that are not UTF-8 replaced, cut between two printed
    // pieces, never inside an escape or a character.
    void answerLogPrintsOneShortLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("answered"); // the answer's body, else the error text
        QTest::addColumn<QString>("shown"); // after the prefix and any note
        QTest::addColumn<bool>("cut");      // with the note on the size
        const auto times = [](const QString &piece, int count) { return piece.repeated(count); };
        // The 2048 in these rows is the number of bytes shown after the prefix. Each U+FFFD takes
        // 3 UTF-8 bytes, so 682 fit.
        QTest::newRow("invalid bytes") << QByteArray(3000, '\xff') << true << times(u"\uFFFD"_s, 2048 / 3) << true;
        // Each bad byte gives one replacement: the lone byte, the cut sequence, and each of the
        // three bytes of the encoded surrogate.
        QTest::newRow("invalid bytes among others")
            << QByteArray("caf\xe9 \xc3 \xed\xa0\x80!") << true << u"caf\uFFFD \uFFFD \uFFFD\uFFFD\uFFFD!"_s << false;
        QTest::newRow("new lines") << QByteArray("line one\nline two\r\n\tthree") << true
                                   << u"line one\\nline two\\r\\n\\tthree"_s << false;
        QTest::newRow("terminal escapes")
            << QByteArray("\x1b[31mred\x1b[0m\x1b]0;title\x07 \x1b""c") << true
            << u"\\u001b[31mred\\u001b[0m\\u001b]0;title\\u0007 \\u001bc"_s << false;
        QTest::newRow("C1, DEL and NUL") << QByteArray("a\xc2\x85""b\x7f\xc2\x9b""c\0d", 10) << true
                                        << u"a\\u0085b\\u007f\\u009bc\\u0000d"_s << false;
        QTest::newRow("JSON holding control characters")
            << QByteArray("{\"nom\":\"a\\u001bb\xc2\x85\x7f\\nc\"}") << true
            << u"{\"nom\":\"a\\u001bb\\u0085\\u007f\\nc\"}"_s << false;
        // Each escape takes 6 bytes, so 341 whole escapes fit in 2048, and the cut never falls
        // inside one.
        QTest::newRow("a long run of escapes")
            << QByteArray(5000, '\x1b') << true << times(u"\\u001b"_s, 2048 / 6) << true;
        // "x" and "\n" are separate printed pieces: 682 pairs take 2046 bytes, one more "x" makes
        // 2047, and the next escape would pass 2048.
        QTest::newRow("a long answer of short lines")
            << QByteArray("x\n").repeated(100000) << true << times(u"x\\n"_s, 2048 / 3) + u"x"_s << true;
        // The leading [" takes 2 bytes, leaving room for (2048 - 2) / 6 = 341 escapes.
        QTest::newRow("a long JSON text of escapes")
            << QByteArray("[\"" + QByteArray("\\u0001").repeated(1000) + "\"]") << true
            << u"[\""_s + times(u"\\u0001"_s, (2048 - 2) / 6) << true;
        QTest::newRow("an error text with a new line and an escape")
            << QByteArray("refused\nby \x1b[1mproxy") << false << u"refused\\nby \\u001b[1mproxy"_s << false;
        QTest::newRow("a long error text of escapes")
            << QByteArray(3000, '\x1b') << false << times(u"\\u001b"_s, 2048 / 6) << true;
    }

    void answerLogPrintsOneShortLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, answered);
        QFETCH(QString, shown);
        QFETCH(bool, cut);
        HttpResponse response;
        QString prefix = u"users "_s;
        if (answered) {
            response.status = 502;
            response.body = text;
            prefix += u"502 "_s;
            if (cut) {
                // The note counts bytes for an answer's body and characters for an error text.
                prefix += u"(%1 bytes, beginning shown) "_s.arg(text.size());
            }
        } else {
            response.failure = HttpResponse::Failure::Transport;
            response.errorText = QString::fromUtf8(text);
            if (cut) {
                prefix += u"(%1 characters, beginning shown) "_s.arg(response.errorText.size());
            }
        }
        QStringList lines;
        {
            const CapturedLines captured;
            AnswerLog::print(u"users"_s, response, u"sid-4f2a9c7e1b"_s);
            lines = captured.lines();
        }
        QCOMPARE(lines.size(), 1);
        const QString &line = lines.constFirst();
        QCOMPARE(line, prefix + shown);
        QVERIFY(line.toUtf8().size() - prefix.toUtf8().size() <= AnswerLog::shownBytes);
        // Every character left in the line is printable: nothing below 0x20, and nothing from DEL
        // to 0x9F.
        for (const QChar c : line) {
            QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F),
                     qPrintable(QString::number(c.unicode(), 16)));
        }
    }

    // A JSON answer is printed as the reader reads it, then written: its
    // escapes, numbers and depth as before, only its secret keys (at any
    // depth) left out and its control and format characters (a byte-order
    // mark) escaped.
    void answerLogPrintsJsonAsRead_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("printed"); // empty: as JsonText writes what it reads
        // (No raw string here: the meta-object compiler reads escapes in them.)
        // DEL, which the writer keeps raw, is printed escaped.
        QTest::newRow("escapes") << QByteArray(
            "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\\u00e9\\ud83d\\ude00\"]")
                                 << QByteArray("[\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\xc3\xa9\xf0\x9f\x98\x80\"]");
        QTest::newRow("numbers") << QByteArray(
            "[0,-0,1.5,-0.0,1e20,2.5e-3,1e-400,18446744073709551616,-9223372036854775808]")
                                 << QByteArray();
        QTest::newRow("empty containers and blanks")
            << QByteArray(" { \"a\" : [ ] , \"b\" : { } , \"c\" : [ null , true , false ] } ") << QByteArray();
        QTest::newRow("a byte-order mark and a NUL after")
            << QByteArray("\xef\xbb\xbf{\"a\":\"\xef\xbb\xbf\"}\0x", 16) << QByteArray("{\"a\":\"\\ufeff\"}");
        QTest::newRow("deeper than read") << nested(true, 100, "1") << QByteArray();
        // Secret keys go with their whole values, which leaves empty objects behind.
        QTest::newRow("secrets at every depth") << QByteArray(
            R"({"pass":{"x":[1]},"a":[{"tmpass":"t","b":1},{"password":[{"c":2}]},[{"otp":3}]],"token":"x"})")
                                                << QByteArray(R"({"a":[{"b":1},{},[{}]]})");
        QTest::newRow("a secret first and last")
            << QByteArray(R"({"otp":1,"a":2,"token":3})") << QByteArray(R"({"a":2})");
        QTest::newRow("only secrets") << QByteArray(R"([{"otp":1},{"token":[]}])") << QByteArray("[{},{}]");
        // The token lies past the depth bound, so it is read as null and no secret key remains to
        // remove.
        QTest::newRow("a secret deeper than read") << nested(false, 70, R"({"token":"tk"})") << QByteArray();
    }

    void answerLogPrintsJsonAsRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, printed);
        const std::optional<Json> read = JsonText::read(body);
        QVERIFY(read);
        const QByteArray expected = printed.isEmpty() ? JsonText::write(*read) : printed;
        // With a null session token, only the secret keys and the escaping change the print.
        QCOMPARE(AnswerLog::redacted(body, QString()), QString::fromUtf8(expected));
    }

    // The writer's acknowledgement is read without building the answer:
    // the same upid as the built object gives, or none.
    void acknowledgedUpidIsTheBuiltObjectsUpid_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("an object") << QByteArray(R"({"ok":1,"upid":"S1","x":[{"upid":"S2"}]})");
        QTest::newRow("repeated, the last a text") << QByteArray(R"({"upid":"S1","upid":"S2"})");
        QTest::newRow("repeated, the last not a text") << QByteArray(R"({"upid":"S1","upid":{"a":"S2"}})");
        QTest::newRow("repeated, the last a number") << QByteArray(R"({"upid":"S1","upid":5})");
        QTest::newRow("only deeper") << QByteArray(R"({"a":{"upid":"S1"}})");
        QTest::newRow("a number") << QByteArray(R"({"upid":41})");
        QTest::newRow("an escaped key and a byte-order mark")
            << QByteArray("{\"\\u0075pid\":\"\xef\xbb\xbfS\\u00e9\"}");
        QTest::newRow("an array") << QByteArray(R"([{"upid":"S1"}])");
        QTest::newRow("a text") << QByteArray(R"("S1")");
        QTest::newRow("malformed after") << QByteArray(R"({"upid":"S1"} x)");
        QTest::newRow("cut short") << QByteArray(R"({"upid":"S1",)");
        QTest::newRow("empty") << QByteArray();
    }

    void acknowledgedUpidIsTheBuiltObjectsUpid()
    {
        QFETCH(QByteArray, body);
        const std::optional<Json> built = JsonText::read(body);
        // The expected upid is found by building the whole tree; it is null unless the text is an
        // object with a string upid.
        const QString expected = built && built->is_object() ? JsonText::stringAt(*built, u"upid"_s) : QString();
        HttpResponse response;
        response.status = 200;
        response.body = body;
        const QString upid = ChangeSender::acknowledgedUpid(response);
        QCOMPARE(upid, expected);
        // A missing upid (null) must also stay apart from an empty one.
        QCOMPARE(upid.isNull(), expected.isNull());
    }

    // A long text refused near its end is refused within twice its size by
    // the text helper: nothing of it is built first.
    void textHelperRefusesALongMalformedTextWithinTwiceItsSize_data()
    {
        QTest::addColumn<QByteArray>("text");
        // "1," repeated 2M times is a 4 MB text with no end; the other row is 512K objects of 8
        // bytes, ending in a bad literal.
        const qsizetype count = 2 * 1024 * 1024;
        QTest::newRow("numbers cut short") << QByteArray("[" + QByteArray("1,").repeated(count));
        QTest::newRow("objects with a bad literal at the end")
            << QByteArray("[" + QByteArray(R"({"a":1},)").repeated(count / 4) + "tru]");
    }

    void textHelperRefusesALongMalformedTextWithinTwiceItsSize()
    {
        QFETCH(QByteArray, text);
        QVERIFY(AllocationCount::counts());
        bool refused = false;
        std::size_t held = 0;
        {
            const AllocationCount::Peak peak;
            refused = !JsonText::read(text);
            held = peak.bytes();
        }
        QVERIFY(refused);
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
    }

    // The sign-up's answer and the lists of cities and categories are read
    // within twice their text, however long: a long run of numbers beside
    // what is read, after it, or cut short.
    void signUpAndListAnswersAreReadWithinTwiceTheirSize_data()
    {
        QTest::addColumn<bool>("profile"); // else a list
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("entries"); // the list's, or 1 for a profile; -1: refused
        // About 8 MB of numbers to sit beside, after, or instead of the fields that are read.
        const QByteArray numbers = QByteArray("1,").repeated(4 * 1024 * 1024) + "1";
        const QByteArray fields = R"("id":"9","nom":"Awa","uid":"u1","telephone":"771234567","avatar":"a.png",)"
                                  R"("lastpass":"0","otp":"1234","token":"t0k","role":"4")";
        QTest::newRow("sign-up, numbers beside")
            << true << QByteArray("{" + fields + R"(,"x":[)" + numbers + "]}") << 1;
        QTest::newRow("sign-up, numbers first")
            << true << QByteArray(R"({"x":[)" + numbers + "]," + fields + "}") << 1;
        QTest::newRow("sign-up, numbers cut short") << true << QByteArray("{" + fields + R"(,"x":[)" + numbers) << -1;
        QTest::newRow("sign-up, numbers alone") << true << QByteArray("[" + numbers + "]") << -1;
        QTest::newRow("list, numbers beside")
            << false << QByteArray(R"([{"id":"1","nom":"Dakar","x":[)" + numbers + R"(]},{"id":"2","nom":"Thiès"}])")
            << 2;
        QTest::newRow("list, numbers after") << false
                                             << QByteArray(R"([{"id":"1","nom":"Dakar"},)" + numbers + "]") << -1;
        QTest::newRow("list, numbers cut short") << false << QByteArray(R"([{"id":"1","nom":"Dakar"},)" + numbers)
                                                 << -1;
    }

    void signUpAndListAnswersAreReadWithinTwiceTheirSize()
    {
        QFETCH(bool, profile);
        QFETCH(QByteArray, text);
        QFETCH(int, entries);
        QVERIFY(AllocationCount::counts());
        int read = -1;
        QString error;
        std::size_t held = 0;
        {
            const AllocationCount::Peak peak;
            if (profile) {
                const std::optional<Profile> p = Profile::fromJson(text, &error);
                // A profile counts as read only when its token and role come through.
                read = p && p->token == u"t0k" && p->role == u"4" ? 1 : -1;
            } else {
                const std::optional<QList<CityOne>> list = CityOne::listFromJSON(text, &error);
                // The last entry's name, with its accent, must be read, so a list cut after the
                // first entry cannot pass.
                read = list && list->constLast().nom == u"Thiès" ? int(list->size()) : -1;
            }
            held = peak.bytes();
        }
        QCOMPARE(read, entries);
        // The error text does not quote the long input.
        QVERIFY(error.size() < 100);
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
    }

    // An answer that is only checked (a shop switch's) is checked as read()
    // would take it, within twice its size however long: nothing is built.
    void textHelperChecksALongTextWithinTwiceItsSize_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("json");
        const QByteArray numbers = QByteArray("1,").repeated(4 * 1024 * 1024) + "1";
        QTest::newRow("numbers") << QByteArray("[" + numbers + "]") << true;
        QTest::newRow("objects") << QByteArray("[" + QByteArray(R"({"a":"b"},)").repeated(1024 * 1024) + "{}]")
                                 << true;
        QTest::newRow("numbers cut short") << QByteArray("[" + numbers) << false;
        QTest::newRow("numbers, then more") << QByteArray("[" + numbers + "] []") << false;
    }

    void textHelperChecksALongTextWithinTwiceItsSize()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, json);
        QVERIFY(AllocationCount::counts());
        bool checked = !json;
        std::size_t held = 0;
        {
            const AllocationCount::Peak peak;
            // Only isJson runs inside the peak; the read() below is a comparison made outside it.
            checked = JsonText::isJson(text);
            held = peak.bytes();
        }
        QCOMPARE(checked, json);
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
        QCOMPARE(JsonText::read(text).has_value(), json);
    }

    // An expense answered with 10 MB that cannot acknowledge it: the change
    // is queued, the console gets a few short lines, and handling the
    // answer, from its last byte in, holds no more than twice its size
    // beyond the answer itself.
    void aWritersRefusedAnswerIsHandledWithinTwiceItsSize_data()
    {
        QTest::addColumn<QByteArray>("body");
        const qsizetype size = 10 * 1024 * 1024;
        // 10 MiB of one letter; the numbers row is the same size.
        const QByteArray letters(size, 'a');
        const QByteArray numbers = QByteArray("1,").repeated(size / 2);
        QTest::newRow("an HTML page") << QByteArray("<html><body>" + letters);
        QTest::newRow("a list of numbers cut short") << QByteArray(R"({"upid":"S1","rows":[)" + numbers);
        QTest::newRow("a long text with a secret, cut short")
            << QByteArray("{\"token\":\"tk-c0t\",\"nom\":\"" + letters);
        // Valid JSON, but the upid is a number, so the change is not acknowledged.
        QTest::newRow("JSON with a secret and no text upid")
            << QByteArray(R"({"token":"tk-g00d","upid":7,"rows":[)" + numbers + "1]}");
    }

    void aWritersRefusedAnswerIsHandledWithinTwiceItsSize()
    {
        QFETCH(QByteArray, body);
        QVERIFY(AllocationCount::counts());
        server->setReply({200, body});
        // A long deadline, so 10 MB over loopback is not cut off.
        client->setDeadlineMs(120000);
        const ChangeRequest request = expenseRequest();
        std::size_t held = 0;
        QStringList lines;
        std::optional<ChangeOutcome> outcome;
        {
            QObject hooks;
            // Not const, because the hook below restarts it.
            AllocationCount::Peak peak;
            // What the transfer holds until the last byte is the transport's.
            connect(server.get(), &TestHttpServer::requestReceived, &hooks, [&] {
                const auto replies = client->findChildren<QNetworkReply *>();
                for (QNetworkReply *reply : replies) {
                    connect(reply, &QNetworkReply::readChannelFinished, &hooks, [&peak] { peak.restart(); });
                }
            });
            const CapturedLines captured;
            ChangeSender::send(request, &hooks, [&](const ChangeOutcome &o) {
                // Read inside the callback, while the handling is still under way.
                held = peak.bytes();
                outcome = o;
            });
            QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 120000);
            lines = captured.lines();
        }
        QCOMPARE(outcome->result, ChangeOutcome::Result::Queued);
        // Read whole, and held at its size.
        QVERIFY(outcome->response.body == body);
        // The body is held close to its own size, not in a buffer that grew much larger.
        QVERIFY(outcome->response.body.capacity() < body.size() + 1024);
        const auto changes = queued();
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0]->upid, kUpid);
        QCOMPARE(changes[0]->table, u"vente"_s);
        QVERIFY2(held <= 2 * std::size_t(body.size()),
                 qPrintable(u"%1 bytes held for an answer of %2"_s.arg(held).arg(body.size())));
        QVERIFY(!lines.isEmpty());
        // The first printed line names the operation and the status 200.
        QVERIFY(lines.constFirst().startsWith(u"createVente 200 "_s));
        for (const QString &line : std::as_const(lines)) {
            QVERIFY2(line.size() <= AnswerLog::shownBytes + 100, qPrintable(line.left(100)));
            // The secrets in these bodies all begin with "tk-", so no printed line may hold that.
            QVERIFY2(!line.contains(u"tk-"_s), qPrintable(line.left(100)));
        }
    }

    void tcpConnectivityNeedsAListeningPort()
    {
        TcpConnectivity reachable(u"127.0.0.1"_s, server->port());
        // checkAndWait only opens a connection to the port.
        QVERIFY(reachable.checkAndWait());

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        TcpConnectivity unreachable(u"127.0.0.1"_s, port);
        QVERIFY(!unreachable.checkAndWait());

        // The program's check asks the endpoint's own host and port.
        TcpConnectivity endpoint;
        QVERIFY(endpoint.checkAndWait());
        // Connecting sends no HTTP request.
        QVERIFY(server->requests().isEmpty()); // a connection only, no request
    }
};

QTEST_GUILESS_MAIN(TestNet)
#include "tst_net.moc"
