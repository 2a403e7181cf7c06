// The synchronisation: the rules that apply downloaded rows, the download
// and the upload against the in-process stand-in service, the
// synchronisation screen and the reports page's sync tile.
#include "allocationcount.h"
#include "boxesonfiles.h"
#include "common/clock.h"
#include "crm/achat.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "refusingfilesystem.h"
#include "servedshop.h"
#include "shop/chart.h"
#include "shop/synctile.h"
#include "shop/updates.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/batchfeed.h"
#include "sync/changesender.h"
#include "sync/downloadanswer.h"
#include "sync/downloadrules.h"
#include "sync/openorders.h"
#include "sync/pendingreplacement.h"
#include "sync/queueupload.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"
#include "sync/syncboxes.h"
#include "testhttpserver.h"
#include "testrecords.h"
#include "vente/busyindicator.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "waitingcredentialstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The instant init fixes the clock to for every test; timestamps, acknowledgements and the sync
// tile's day and time are all derived from it.
const qint64 kNine = QDateTime(QDate(2024, 6, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();
// The writer id handed to the rules, the download and the upload; downloaded sale lines come back
// with it as their id and acknowledgements as their inid.
const QString kWriter = u"1718000000000"_s;
// The body a faulted endpoint answers with when its text does not matter.
const QByteArray kOops = "oops";
// What an operator puts in place of an answer when the credit has run out.
const QByteArray kPage = "<!DOCTYPE html><html><body><h1>Rechargez votre cr\xc3\xa9" "dit</h1></body></html>";

// Reads a literal JSON text written in the test into the library's tree.
Json parse(const char *text)
{
    return *JsonText::read(QByteArray(text));
}

// `text` as a JSON string, quotes and escapes included.
QByteArray quoted(const char *text)
{
    // Used to put a list of changes inside a batch, whose data field holds the JSON text of that
    // list rather than the list itself.
    return JsonText::write(Json(std::string(text)));
}

// What the rules can read of a value: the bytes of its text, or each key
// (in order) with its value, or each element.
QByteArray describe(const DownloadValue &value)
{
    // Arrays recurse element by element and join with commas, so two readings of the same value
    // give the same bytes.
    if (value.isArray()) {
        QByteArrayList elements;
        for (const DownloadValue &element : value.elements()) {
            elements << describe(element);
        }
        return '[' + elements.join(',') + ']';
    }
    if (value.isObject()) {
        QByteArrayList members;
        for (const std::string &key : value.keys()) {
            // Members come in the order keys() gives them, so the comparison checks key order as
            // well as content.
            members << QByteArray::fromStdString(key) + ':' + describe(*value.find(key.c_str()));
        }
        return '{' + members.join(',') + '}';
    }
    const auto text = value.text();
    // Anything text() gives nothing for prints as a dash, the same mark the tree version uses for
    // booleans, null and containers past the depth bound.
    return text ? '"' + text->toUtf8() + '"' : QByteArray("-");
}

// The same, as the answer gives it: the library's tree (which holds a key
// given twice once, at its first place with its last value), each string
// byte for byte and each number as written; a container `depth` others
// deep or more is no text.
QByteArray describe(const Json &value, int depth)
{
    if (value.is_array() || value.is_object()) {
        // The caller passes the depth at which the value sits: 0 for a batch, 1 for its upid, 2
        // for a change's table and action, 3 for a row. A container at maxDepth or deeper prints
        // as a single dash.
        if (depth >= DownloadValue::maxDepth) {
            return "-";
        }
        QByteArrayList members;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QByteArray member = describe(it.value(), depth + 1);
            members << (value.is_object() ? QByteArray::fromStdString(it.key()) + ':' + member : member);
        }
        return value.is_object() ? '{' + members.join(',') + '}' : '[' + members.join(',') + ']';
    }
    if (value.is_string()) {
        return '"' + QByteArray::fromStdString(value.get<std::string>()) + '"';
    }
    // A number is quoted with the text dump() gives for it, so it compares against the rules'
    // reading of the number as text.
    return value.is_number() ? '"' + QByteArray::fromStdString(value.dump()) + '"' : QByteArray("-");
}

// How deep a value nests without end, in the tests of values nested so.
constexpr std::size_t kEndless = 1000000;

// Arrays nested `levels` deep.
std::string nestedArrays(std::size_t levels)
{
    // Two bytes a level: kEndless levels make a text of two million bytes.
    return std::string(levels, '[') + std::string(levels, ']');
}

// Objects of one key nested `levels` deep.
std::string nestedObjects(std::size_t levels)
{
    std::string objects;
    // Each level writes five bytes of opening text and one closing brace, six in all, plus the
    // single '1' in the middle; a million levels need 6,000,001 bytes.
    objects.reserve(levels * 6 + 1);
    for (std::size_t n = 0; n < levels; ++n) {
        objects += R"({"a":)";
    }
    return objects + '1' + std::string(levels, '}');
}

// An answer of two batches: a product, then one whose new product's name is
// `nom`, `inRow` after it in its row and `inBatch` in the batch object.
QByteArray twoBatches(const std::string &nom, const std::string &inRow, const std::string &inBatch)
{
    // The first batch creates P1 with a quantity of 10, so every test that uses this helper
    // expects P1 at 10 whatever happens to the second batch.
    const std::string first
        = R"([{"table":"product","action":"create","data":[{"pid":"P1","nom":"Riz","quant":"10"}]}])";
    // nom and inRow are spliced into the row text raw, so nom must already be a JSON value (a
    // quoted name or a nested value) and inRow, if not empty, must begin with a comma.
    const std::string second
        = R"([{"table":"product","action":"create","data":[{"pid":"NEW","nom":)" + nom + inRow + R"(,"prix":"500"}]}])";
    // inBatch is spliced after the second batch's upid, again raw, so it too must begin with a
    // comma; both change lists go in through quoted as JSON strings.
    return QByteArray(R"([{"id":"1","upid":"UP1","data":)" + quoted(first.c_str()) + R"(},{"id":"2","upid":"UP2")"
                      + QByteArray::fromStdString(inBatch) + R"(,"data":)" + quoted(second.c_str()) + "}]");
}

// A batch as the service sends it, data holding the JSON text of changes; auteur defaults to
// tok-x, and the tests that check a record's auteur pass their own.
Json batchOf(const QString &id, const QString &upid, const Json &changes, const QString &auteur = u"tok-x"_s)
{
    Json batch = Json::object();
    // JsonText::key turns each QString into the library's string type for the tree.
    batch["id"] = JsonText::key(id);
    batch["upid"] = JsonText::key(upid);
    batch["data"] = JsonText::write(changes).toStdString();
    batch["shopid"] = JsonText::key(SignedInShop::shopid());
    batch["auteur"] = JsonText::key(auteur);
    return batch;
}

// Stores a product straight into its box, past the rules, to stand for what the computer holds
// before a download; nom follows from the pid, so P1 is named "Produit P1".
std::shared_ptr<AllProduct> addProduct(const QString &pid, const QString &quant, const QString &tpd = u"Produit"_s)
{
    auto p = blankRecord<AllProduct>();
    p->pid = pid;
    p->nom = u"Produit "_s + pid;
    p->prix = u"1000"_s;
    p->quant = quant;
    p->tpd = tpd;
    return storeRecord(Boxes::getProducts(), p);
}

// The phone and password set here are what the account checks later ask getTeamPass for.
std::shared_ptr<AllTeam> addMember(const QString &uid, const QString &tid, const QString &password = u"abc"_s)
{
    auto t = blankRecord<AllTeam>();
    t->uid = uid;
    t->tid = tid;
    t->telephone = u"771234567"_s;
    t->password = password;
    t->lastpass = u"1"_s;
    t->role = u"Gerant"_s;
    t->actif = u"1"_s;
    return storeRecord(Boxes::getTeams(), t);
}

template <typename T> std::vector<std::shared_ptr<T>> all(Box *box)
{
    return box->records<T>();
}

QString quantOf(const QString &pid)
{
    const auto products = Boxes::getProduct(pid);
    return products.isEmpty() ? u"<none>"_s : products.first()->quant;
}

// Every file of the data directory, by name: boxes compared byte for byte.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // syncNow first, so what the store still holds in memory reaches the files before they are
    // read; a file that will not open is left out of the map.
    BoxStore::instance()->syncNow();
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) {
            // Keyed by file name alone, so two snapshots of the same directory compare box by box.
            files.insert(it.fileName(), f.readAll());
        }
    }
    return files;
}

// Tiles share one object name, so each is told apart by its productKey property; the result is
// null until the dashboard has drawn the tile, which the callers wait for.
QPushButton *tileOf(const QWidget *root, qint64 key)
{
    const auto tiles = root->findChildren<QPushButton *>(u"productTileButton"_s);
    for (QPushButton *tile : tiles) {
        if (tile->property("productKey").toLongLong() == key) {
            return tile;
        }
    }
    return nullptr;
}

void click(QWidget *w)
{
    // QVERIFY returns only from this helper, so a missing widget fails the test while the caller
    // goes on to its next step.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// Each test gets a fresh signed-in shop, a shown navigator and an alert handler from init, and
// loses them in cleanup; only tests that call startService have a service to talk to.
class TestSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<StandinService> service;
    // Every alert shown during the test, in order; the handler answers each one with alertAnswer,
    // which is 0 unless a test sets it to pick a button.
    QList<Alerts::Alert> alerts;
    int alertAnswer = 0;

    void startService()
    {
        // A new service per test, so no request, fault or seeded change carries over from another
        // test.
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        // The service must serve the same shop id the signed-in shop uses, or every request would
        // be for a shop it does not know.
        QCOMPARE(serveSignedInShop(*service), SignedInShop::shopid());
    }

    // A download request for the signed-in session that empties the boxes SyncBoxes lists for a
    // synchronisation; the shop-creation test replaces emptied after calling this.
    ShopDownload::Request request(SyncVariant variant = SyncVariant::Synchronisation)
    {
        ShopDownload::Request r;
        r.variant = variant;
        r.upid = kWriter;
        r.session = Session::read();
        r.shopid = r.session.shopid;
        r.emptied = SyncBoxes::synchronisation();
        return r;
    }

    std::optional<ShopDownload::Result> download(const ShopDownload::Request &r)
    {
        std::optional<ShopDownload::Result> out;
        // The callback stores the result; the wait below spins the event loop so the download's
        // network and timer work can run.
        ShopDownload::instance().run(r, this, [&out](const ShopDownload::Result &result) { out = result; });
        // Waits at most 20 seconds; nullopt tells the caller the download never called back, which
        // QVERIFY(result) turns into a failure.
        if (!QTest::qWaitFor([&out] { return out.has_value(); }, 20000)) {
            return std::nullopt;
        }
        return out;
    }

    std::optional<QueueUpload::Result> upload()
    {
        std::optional<QueueUpload::Result> out;
        // Same pattern as download: run, then wait for the callback with a 20 second limit.
        QueueUpload::run(SignedInShop::shopid(), kWriter, Session::read(), this,
                         [&out](const QueueUpload::Result &result) { out = result; });
        if (!QTest::qWaitFor([&out] { return out.has_value(); }, 20000)) {
            return std::nullopt;
        }
        return out;
    }

    // Puts one change on the upload queue straight into its box; its data is a one-row list whose
    // pid is the upid, so every entry is told apart at the service by that upid.
    void queueChange(const QString &upid, const QString &table, const QString &keyp)
    {
        auto u = std::make_shared<AllUpdate>();
        u->upid = upid;
        u->table = table;
        u->keyp = keyp;
        // The session's token as auteur, the same value the upload test later finds in the entry
        // it sent.
        u->auteur = SignedInShop::token();
        u->action = u"create"_s;
        OrderedMap map;
        map.insert(u"pid"_s, BoxValue(upid));
        u->data = BoxValue::List{BoxValue(std::move(map))};
        storeRecord(Boxes::getUpdates(), u);
    }

    // Opens the synchronisation as the reports page would: a Chart page with the MakeUpdates
    // screen pushed over it. The screen starts work by itself, and tests wait for Home to know it
    // has ended.
    void startSync()
    {
        nav->replaceAll(new Chart);
        nav->pushFromBottom(new MakeUpdates);
    }

    // The service's copy of a small shop, one batch per change: two
    // products, the owner's account, a sale of two P1 and a receipt of five
    // P2. Returns the number of batches.
    int seedSmallShop()
    {
        const QString shopid = SignedInShop::shopid();
        for (const auto &[pid, quant] : {std::pair{u"P1"_s, u"10"_s}, std::pair{u"P2"_s, u"5"_s}}) {
            const QJsonObject row{{u"pid"_s, pid}, {u"nom"_s, pid}, {u"prix"_s, u"500"_s}, {u"quant"_s, quant}};
            if (service->seedChange(shopid, u"product"_s, u"create"_s, row, SignedInShop::token()).isEmpty()) {
                // A failed seed gives -1, and every caller checks for a count above zero before
                // going on.
                return -1;
            }
        }
        const QJsonObject member{
            {u"tid"_s, u"T1"_s},       {u"uid"_s, SignedInShop::uid()}, {u"telephone"_s, u"771234567"_s},
            {u"password"_s, u"abc"_s}, {u"lastpass"_s, u"1"_s},         {u"role"_s, u"Gerant"_s},
            {u"actif"_s, u"1"_s}};
        const QByteArray sale
            = R"({"vid":"V1","montant":"1000","type":"1","items":[{"pid":"P1","nom":"P1","prix":"500","qt":"02","vid":"V1"}]})";
        const QByteArray receipt = R"({"sid":"S1","pid":"P2","quant":"5"})";
        if (service->seedChange(shopid, u"team"_s, u"create"_s, member, SignedInShop::token()).isEmpty()
            || service->seedChange(shopid, u"vente"_s, u"create"_s, sale, SignedInShop::token()).isEmpty()
            || service->seedChange(shopid, u"stock"_s, u"create"_s, receipt, SignedInShop::token()).isEmpty()) {
            return -1;
        }
        // Two products, one account, one sale and one receipt: five seeded changes, hence five
        // batches.
        return 5;
    }

    // A synchronisation that stops dead after `batches` batches, as a killed program would.
    void cutSyncAfter(int batches)
    {
        // The limit has to be set before the screen starts the download.
        ShopDownload::stopAfterBatches(batches);
        startSync();
        // Each applied batch adds one acknowledgement, so the count of indates tells how many
        // batches ran before the stop.
        QTRY_COMPARE(Boxes::getIndates()->length(), batches);
        // One more pass of the event loop before the limit is lifted; the count is checked again
        // afterwards to prove nothing else was applied meanwhile.
        QCoreApplication::processEvents();
        // -1 lifts the limit, so later downloads in the same test run to the end.
        ShopDownload::stopAfterBatches(-1);
        // The note of an unfinished replacement stays on disk; it is what the next start finds.
        QVERIFY(PendingReplacement::isPending());
        QCOMPARE(Boxes::getIndates()->length(), batches);
    }

    // The next start of the program, on the files as they were left: a new
    // store and a Startup (not run yet); the test's store comes back after.
    struct Restart {
        explicit Restart(SignedInShop &shop)
            : shop(shop)
        {
            // BoxStore is pointed at the new store before Startup is built, so the start opens the
            // boxes from their files, as a new process would.
            BoxStore::setInstance(&store);
            startup = std::make_unique<Startup>();
            // Any failure Startup reports fails the running test at once.
            startup->setFailureReporter([](const QString &message) { QFAIL(qPrintable(message)); });
        }
        ~Restart()
        {
            // Startup goes before the test's store is put back, and the default locale is restored
            // to what it was before the start ran.
            startup.reset();
            BoxStore::setInstance(&shop.store());
            QLocale::setDefault(locale);
        }
        SignedInShop &shop;
        BoxStore store;
        // Taken from the default locale when Restart is made, before Startup exists.
        const QLocale locale;
        std::unique_ptr<Startup> startup;
    };

    std::unique_ptr<Restart> restart()
    {
        // The window and every box are closed first, so the files stay as the cut run left them.
        nav.reset();
        BoxStore::instance()->closeAll();
        return std::make_unique<Restart>(*shop);
    }

private slots:
    // Set once, before any test, so every request made in this run sees it.
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    void init()
    {
        // A fixed clock makes every timestamp written by the code under test and every day shown
        // on the tile the same from run to run.
        Clock::setFixed(kNine);
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        // Shown, so mouse clicks reach widgets that have been laid out.
        nav->show();
        alerts.clear();
        alertAnswer = 0;
        // Alerts are recorded instead of shown, and answered at once with alertAnswer, so no
        // dialog blocks a test.
        Alerts::setHandler([this](const Alerts::Alert &alert) {
            alerts.append(alert);
            return alertAnswer;
        });
    }

    void cleanup()
    {
        // Order matters: the handler goes first, then the window, whose deferred deletions are
        // flushed before the service and the shop it may still reach are destroyed.
        Alerts::resetHandler();
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        // Unset in case a test pointed the program at its own HTTP server.
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        Clock::reset();
    }

    // ---- The rules ----

    void stockRow_data()
    {
        // The product starts at 5 in every row. A count (a row with cin) in a synchronisation sets
        // the quantity to the count, 12; in the other variants, and for a plain receipt, the
        // quantity is added: 5 + 12 = 17.
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("cin");
        QTest::addColumn<QString>("quant");
        QTest::addColumn<QString>("after");
        QTest::newRow("count, synchronisation: sets")
            << int(SyncVariant::Synchronisation) << u"KivoInventory"_s << u"12"_s << u"12"_s;
        QTest::newRow("count, code check: adds")
            << int(SyncVariant::CodeCheck) << u"KivoInventory"_s << u"12"_s << u"17"_s;
        QTest::newRow("count, shop creation: adds")
            << int(SyncVariant::ShopCreation) << u"KivoInventory"_s << u"12"_s << u"17"_s;
        QTest::newRow("receipt, synchronisation: adds")
            << int(SyncVariant::Synchronisation) << QString() << u"12"_s << u"17"_s;
        // The grouped "1 500" reads as 1500, giving 5 + 1500 = 1505; a quantity that is no number
        // moves nothing and 5 stays.
        QTest::newRow("grouped quantity") << int(SyncVariant::Synchronisation) << QString() << u"1 500"_s << u"1505"_s;
        QTest::newRow("unreadable quantity") << int(SyncVariant::Synchronisation) << QString() << u"douze"_s << u"5"_s;
    }

    void stockRow()
    {
        QFETCH(int, variant);
        QFETCH(QString, cin);
        QFETCH(QString, quant);
        QFETCH(QString, after);
        addProduct(u"P1"_s, u"5"_s);
        Json row = Json::object();
        row["sid"] = "S1";
        row["pid"] = "P1";
        row["prix"] = "900";
        row["quant"] = JsonText::key(quant);
        row["provider"] = "F1";
        row["date"] = "2024-06-01 10:00:00.000";
        // A null cin leaves the key out of the row, which is what makes it a plain receipt.
        if (!cin.isNull()) {
            row["cin"] = JsonText::key(cin);
        }
        DownloadRules rules(SyncVariant(variant), kWriter);
        // The batch's auteur, tok-b, is what the stock record is expected to carry, not the row's.
        rules.apply(u"stock"_s, u"create"_s, row, batchOf(u"1"_s, u"S1"_s, Json::array(), u"tok-b"_s));
        QCOMPARE(quantOf(u"P1"_s), after);
        const auto stocks = all<AllStock>(Boxes::getStocks());
        QCOMPARE(stocks.size(), size_t(1));
        // The stock is stored with its quantity text as received, even in the row whose quantity
        // could not be read.
        QCOMPARE(QStringList({stocks[0]->sid, stocks[0]->productkey, stocks[0]->achat, stocks[0]->quant,
                              stocks[0]->provider, stocks[0]->auteur}),
                 (QStringList{u"S1"_s, u"P1"_s, u"900"_s, quant, u"F1"_s, u"tok-b"_s}));
    }

    void saleRowsAddLinesAndLowerProducts()
    {
        addProduct(u"P1"_s, u"10"_s);
        addProduct(u"P2"_s, u"4"_s);
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
        // P1 line of quantity 02 and P2 line of 01 take P1 from 10 to 8 and P2 from 4 to 3; the
        // price "1 000" is kept as written on the line.
        const Json sale
            = parse(R"({"vid":"V1","date":"2024-06-01 10:00:00.000","montant":"3000","type":"1",)"
                    R"("client":"","recu":"3000","motif":"","mode":"Cash","tva":"0","auteur":"u1",)"
                    R"("cpar":"","mtc":"","items":[{"key":1,"pid":"P1","nom":"Riz","prix":"1 000",)"
                    R"("qt":"02","vid":"V1"},{"key":2,"pid":"P2","nom":"Sel","prix":"500","qt":"01","vid":"V1"}]})");
        rules.apply(u"vente"_s, u"create"_s, sale, batch);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(quantOf(u"P1"_s), u"8"_s);
        QCOMPARE(quantOf(u"P2"_s), u"3"_s);
        const auto items = all<AllItem>(Boxes::getItems());
        QCOMPARE(items.size(), size_t(2));
        // The lines carry the running screen's writer id, not the sale's.
        QCOMPARE(
            QStringList({items[0]->id, items[0]->vid, items[0]->nom, items[0]->pid, items[0]->quant, items[0]->prix}),
            (QStringList{kWriter, u"V1"_s, u"Riz"_s, u"P1"_s, u"02"_s, u"1 000"_s}));

        // An update with its two lines adds them again and lowers again.
        rules.apply(u"vente"_s, u"update"_s, sale, batch);
        // Still one sale: the update of the same vid does not add a second sale record, while its
        // lines are added again.
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(Boxes::getItems()->length(), 4);
        QCOMPARE(quantOf(u"P1"_s), u"6"_s);

        // items "": no line, no stock change.
        Json plain = sale;
        plain["vid"] = "V2";
        plain["items"] = "";
        // A sale whose items field is an empty text adds a sale and nothing else.
        rules.apply(u"vente"_s, u"create"_s, plain, batch);
        QCOMPARE(Boxes::getVentes()->length(), 2);
        QCOMPARE(Boxes::getItems()->length(), 4);
        QCOMPARE(quantOf(u"P1"_s), u"6"_s);
    }

    void loweredQuantitiesAreWrittenOncePerProduct()
    {
        addProduct(u"P1"_s, u"1000"_s);
        addProduct(u"P2"_s, u"50"_s);
        Box *products = Boxes::getProducts();
        // Read before the loop, so only the writes the download rules cause are counted.
        const int replacedBefore = products->replacedCount();
        {
            DownloadRules rules(SyncVariant::Synchronisation, kWriter);
            const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
            // Three hundred sales, each taking 2 of P1 and 1 of P2: P1 ends at 1000 - 600 = 400
            // and P2 at 50 - 300 = -250, which the receipt of 7 below brings to -243.
            for (int n = 0; n < 300; ++n) {
                Json sale = parse(R"({"vid":"","date":"2024-06-01 10:00:00.000","montant":"500","type":"1",)"
                                  R"("items":[{"pid":"P1","qt":"02","vid":""},{"pid":"P2","qt":"1","vid":""}]})");
                // Each sale gets its own vid, 0 to 299.
                sale["vid"] = JsonText::key(QString::number(n));
                rules.apply(u"vente"_s, u"create"_s, sale, batch);
                // Every row sees the quantity the rows before it left.
                QCOMPARE(quantOf(u"P1"_s), QString::number(1000 - 2 * (n + 1)));
            }
            rules.apply(u"stock"_s, u"create"_s, parse(R"({"sid":"S1","pid":"P2","quant":"7"})"), batch);
            QCOMPARE(quantOf(u"P2"_s), u"-243"_s);
        }
        // One write per product, not one per line: the box was not compacted
        // hundreds of times over.
        QCOMPARE(products->replacedCount() - replacedBefore, 2);

        // What the next start reads back.
        const QString dir = shop->dir().path();
        BoxStore::instance()->closeAll();
        // A store opened over the same directory reads the files as written, showing the lowered
        // quantities reached the disk.
        RecordStore reopened(dir, {nullptr, true, false});
        // The box name is used as it stands, spelled as the store names it.
        const auto back = reopened.box(u"prodcts"_s, &typeid(AllProduct))->records<AllProduct>();
        QCOMPARE(back.size(), size_t(2));
        QCOMPARE(back[0]->quant, u"400"_s);
        QCOMPARE(back[1]->quant, u"-243"_s);
    }

    void settlementPaieTurnsCreditSalesPaid()
    {
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
        // Two credit sales (type 2): V1 for 5000 and V2 for 700.
        rules.apply(u"vente"_s, u"create"_s, parse(R"({"vid":"V1","type":"2","montant":"5000","items":""})"), batch);
        rules.apply(u"vente"_s, u"create"_s, parse(R"({"vid":"V2","type":"2","montant":"700","items":""})"), batch);
        rules.apply(u"reglement"_s, u"create"_s,
                    parse(R"({"rid":"R1","date":"d","client":"C1","montant":"5000","regled":"1",)"
                          R"("auteur":"u1","paie":[{"vid":"V1"},{"vid":"absent"}]})"),
                    batch);
        // V1, listed in paie, becomes paid (type 1); V2, not listed, stays on credit, and the
        // unknown vid is passed over without stopping the row.
        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes[0]->type, u"1"_s);
        QCOMPARE(ventes[1]->type, u"2"_s);
        QCOMPARE(all<AllReglement>(Boxes::getReglements()).at(0)->regled, u"1"_s);
    }

    // A settling payment closes the customer's earlier payments, as on the
    // computer that took it; a partial one closes nothing.
    void settlementClosesTheCustomersEarlierPayments()
    {
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
        const auto pay = [&](const char *row) { rules.apply(u"reglement"_s, u"create"_s, parse(row), batch); };
        const auto regled = [] {
            QStringList out;
            for (const auto &payment : all<AllReglement>(Boxes::getReglements())) {
                out << payment->rid + u':' + payment->regled;
            }
            return out;
        };
        // Two open payments for C1 and one for C2, none settling.
        pay(R"({"rid":"R1","client":"C1","montant":"1000","regled":"0","paie":[]})");
        pay(R"({"rid":"R2","client":"C2","montant":"700","regled":"0","paie":[]})");
        pay(R"({"rid":"R3","client":"C1","montant":"500","regled":"0","paie":[]})");
        QCOMPARE(regled(), (QStringList{u"R1:0"_s, u"R2:0"_s, u"R3:0"_s}));
        pay(R"({"rid":"R4","client":"C1","montant":"3500","regled":"1","paie":[{"vid":"V1"}]})");
        // R4 settles C1's account: R1 and R3, both C1's, are closed with it, while R2 of C2 stays
        // open.
        QCOMPARE(regled(), (QStringList{u"R1:1"_s, u"R2:0"_s, u"R3:1"_s, u"R4:1"_s}));
        // His next payment starts a new account.
        pay(R"({"rid":"R5","client":"C1","montant":"200","regled":"0","paie":[]})");
        QCOMPARE(regled().last(), u"R5:0"_s);
    }

    // The member forms send the phone as "talephone"; "telephone" wins when
    // a row has both.
    void teamPhoneFromEitherKey_data()
    {
        QTest::addColumn<QString>("phones");
        QTest::addColumn<QString>("telephone");
        QTest::newRow("telephone") << uR"("telephone":"771112233")"_s << u"771112233"_s;
        QTest::newRow("talephone only") << uR"("talephone":"784445566")"_s << u"784445566"_s;
        QTest::newRow("both") << uR"("talephone":"784445566","telephone":"771112233")"_s << u"771112233"_s;
        QTest::newRow("neither") << u""_s << u""_s;
    }

    void teamPhoneFromEitherKey()
    {
        QFETCH(QString, phones);
        QFETCH(QString, telephone);
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
        const QString row
            = uR"({"tid":"T1","uid":"U1","actif":"1"%1})"_s.arg(phones.isEmpty() ? phones : u","_s + phones);
        rules.apply(u"team"_s, u"create"_s, *JsonText::read(row.toUtf8()), batch);
        QCOMPARE(all<AllTeam>(Boxes::getTeams()).at(0)->telephone, telephone);
        // An update reads it the same way; without either key the phone stays.
        rules.apply(u"team"_s, u"update"_s, parse(R"({"tid":"T1","talephone":"701234567"})"), batch);
        QCOMPARE(all<AllTeam>(Boxes::getTeams()).at(0)->telephone, u"701234567"_s);
        // This update has neither phone key, and the phone from the update before it stays.
        rules.apply(u"team"_s, u"update"_s, parse(R"({"tid":"T1","actif":"0"})"), batch);
        QCOMPARE(all<AllTeam>(Boxes::getTeams()).at(0)->telephone, u"701234567"_s);
    }

    void userRows()
    {
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array(), u"tok-b"_s);
        // On a create, cin fills the user's nom and cit fills the telephone; the row's own nom is
        // ignored, and auteur comes from the batch.
        rules.apply(u"user"_s, u"create"_s,
                    parse(R"({"uid":"C1","cin":"Moussa","cit":"77 654 32 10","avatar":"default.png",)"
                          R"("email":"","role":"1","actif":"1","nom":"ignored"})"),
                    batch);
        auto users = all<AllUser>(Boxes::getUsers());
        QCOMPARE(QStringList({users[0]->uid, users[0]->nom, users[0]->telephone, users[0]->role, users[0]->auteur,
                              users[0]->actif}),
                 (QStringList{u"C1"_s, u"Moussa"_s, u"77 654 32 10"_s, u"1"_s, u"tok-b"_s, u"1"_s}));
        // An update reads nom and telephone; a missing actif is kept; a number counts as its text.
        rules.apply(u"user"_s, u"update"_s, parse(R"({"uid":"C1","nom":"Moussa Diop","telephone":776543210})"), batch);
        users = all<AllUser>(Boxes::getUsers());
        QCOMPARE(users.size(), size_t(1));
        // The avatar from the create stays, since the update did not carry one.
        QCOMPARE(QStringList({users[0]->nom, users[0]->telephone, users[0]->actif, users[0]->avatar}),
                 (QStringList{u"Moussa Diop"_s, u"776543210"_s, u"1"_s, u"default.png"_s}));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("products");
        // A delete of a sale still creates it; a delete of a product adds nothing.
        QTest::newRow("a sale deleted is created") << u"vente"_s << 1 << 0;
        QTest::newRow("a product deleted is passed over") << u"product"_s << 0 << 0;
    }

    void actions()
    {
        QFETCH(QString, table);
        QFETCH(int, sales);
        QFETCH(int, products);
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        // One row carries both a vid and a pid, so the same text serves either table.
        rules.apply(table, u"delete"_s, parse(R"({"vid":"V9","pid":"P9","items":""})"),
                    batchOf(u"1"_s, u"S1"_s, Json::array()));
        QCOMPARE(Boxes::getVentes()->length(), sales);
        QCOMPARE(Boxes::getProducts()->length(), products);
    }

    void sameIdTwiceUpdatesTheLowerKey()
    {
        // Two products share the pid P1, with quantities 1 and 2.
        addProduct(u"P1"_s, u"1"_s);
        addProduct(u"P1"_s, u"2"_s);
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        rules.apply(u"product"_s, u"update"_s, parse(R"({"pid":"P1","nom":"Neuf","quant":"9"})"),
                    batchOf(u"1"_s, u"S1"_s, Json::array()));
        const auto products = all<AllProduct>(Boxes::getProducts());
        // The first stored, the one with the lower key, takes the update; the other keeps its
        // quantity of 2.
        QCOMPARE(products[0]->nom, u"Neuf"_s);
        QCOMPARE(products[0]->quant, u"9"_s);
        QCOMPARE(products[1]->quant, u"2"_s);
        // A lookup sees what an earlier row created.
        rules.apply(u"product"_s, u"create"_s, parse(R"({"pid":"P7","quant":"3"})"),
                    batchOf(u"1"_s, u"S1"_s, Json::array()));
        // P7 was created at 3 by the row before, so this receipt of 4 finds it and leaves 3 + 4 =
        // 7.
        rules.apply(u"stock"_s, u"create"_s, parse(R"({"sid":"S","pid":"P7","quant":"4"})"),
                    batchOf(u"2"_s, u"S2"_s, Json::array()));
        QCOMPARE(quantOf(u"P7"_s), u"7"_s);
    }

    void shopCreationKeepsItsFields()
    {
        // A local product whose tpd is Service, which the shop creation must not overwrite.
        addProduct(u"P1"_s, u"1"_s, u"Service"_s);
        DownloadRules rules(SyncVariant::ShopCreation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
        rules.apply(u"product"_s, u"update"_s,
                    parse(R"({"pid":"P1","nom":"N","tpd":"Produit","typec":"Plats","quant":"4"})"), batch);
        const auto product = all<AllProduct>(Boxes::getProducts()).at(0);
        // nom and quant come from the row; tpd stays Service and typec stays empty although the
        // row sent values for both.
        QCOMPARE(QStringList({product->nom, product->tpd, product->typec, product->quant}),
                 (QStringList{u"N"_s, u"Service"_s, u""_s, u"4"_s}));
        auto v = blankRecord<AllVente>();
        v->vid = u"V1"_s;
        v->mode = u"Cash"_s;
        v->tva = u"18"_s;
        // A local sale with its own payment mode and tax, which the update below must leave alone.
        storeRecord(Boxes::getVentes(), v);
        rules.apply(u"vente"_s, u"update"_s, parse(R"({"vid":"V1","mode":"Wave","tva":"0","montant":"9","items":""})"),
                    batch);
        // v is the stored record itself, so its fields show the update in place: mode and tva
        // kept, montant taken from the row.
        QCOMPARE(QStringList({v->mode, v->tva, v->montant}), (QStringList{u"Cash"_s, u"18"_s, u"9"_s}));
        rules.apply(u"team"_s, u"create"_s, parse(R"({"uid":"U1","tid":"T1"})"), batch);
        rules.apply(u"tabale"_s, u"create"_s, parse(R"({"tabid":"T1"})"), batch);
        // Team and tabale rows are not applied in a shop creation.
        QCOMPARE(Boxes::getTeams()->length(), 0);
        QCOMPARE(Boxes::getTabales()->length(), 0);
    }

    void teamUpdateFindsByTidElseUid()
    {
        addMember(u"U1"_s, u"T1"_s);
        addMember(u"U2"_s, u"T2"_s);
        DownloadRules rules(SyncVariant::Synchronisation, kWriter);
        const Json batch = batchOf(u"1"_s, u"S1"_s, Json::array());
        // No member has tid "nope", so the member is found by uid U2 and takes nope as its tid.
        rules.apply(u"team"_s, u"update"_s, parse(R"({"tid":"nope","uid":"U2","actif":"0"})"), batch);
        // tid T1 is found first, and the member's uid becomes U9.
        rules.apply(u"team"_s, u"update"_s, parse(R"({"tid":"T1","uid":"U9","role":"3"})"), batch);
        const auto teams = all<AllTeam>(Boxes::getTeams());
        QCOMPARE(QStringList({teams[0]->uid, teams[0]->tid, teams[0]->role}), (QStringList{u"U9"_s, u"T1"_s, u"3"_s}));
        QCOMPARE(QStringList({teams[1]->uid, teams[1]->tid, teams[1]->actif}),
                 (QStringList{u"U2"_s, u"nope"_s, u"0"_s}));
        // The index follows the changed ids.
        rules.apply(u"team"_s, u"update"_s, parse(R"({"tid":"nope","password":"x"})"), batch);
        // teams[1] is the record itself, so the password shows the update found it under its new
        // tid.
        QCOMPARE(teams[1]->password, u"x"_s);
    }

    void variantsFilterTables_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QStringList>("applied");
        // A synchronisation applies all twelve tables; a code check drops caisse and validcaisse;
        // a shop creation drops tabale and ventab as well, leaving eight.
        const QStringList all{u"product"_s, u"stock"_s,       u"tabale"_s, u"ventab"_s, u"inventory"_s, u"vente"_s,
                              u"caisse"_s,  u"validcaisse"_s, u"user"_s,   u"team"_s,   u"config"_s,    u"reglement"_s};
        QTest::newRow("synchronisation") << int(SyncVariant::Synchronisation) << all;
        QStringList code = all;
        code.removeAll(u"caisse"_s);
        code.removeAll(u"validcaisse"_s);
        QTest::newRow("code check") << int(SyncVariant::CodeCheck) << code;
        QStringList creation = code;
        creation.removeAll(u"tabale"_s);
        creation.removeAll(u"ventab"_s);
        QTest::newRow("shop creation") << int(SyncVariant::ShopCreation) << creation;
    }

    void variantsFilterTables()
    {
        QFETCH(int, variant);
        QFETCH(QStringList, applied);
        // shop and createStock are asked too, and no variant applies them.
        const QStringList tables{u"product"_s, u"stock"_s,     u"tabale"_s,      u"ventab"_s,     u"inventory"_s,
                                 u"vente"_s,   u"caisse"_s,    u"validcaisse"_s, u"user"_s,       u"team"_s,
                                 u"config"_s,  u"reglement"_s, u"shop"_s,        u"createStock"_s};
        QStringList seen;
        for (const QString &table : tables) {
            if (DownloadRules::applies(SyncVariant(variant), table)) {
                seen << table;
            }
        }
        QCOMPARE(seen, applied);
    }

    // ---- The download ----

    void downloadAppliesBatchesInOrder()
    {
        startService();
        Json changes1
            = parse(R"([{"table":"product","action":"create","data":[{"pid":"P1","nom":"Riz","quant":"10"}]}])");
        Json changes2 = parse(R"([{"table":"stock","action":"create","data":[{"sid":"S","pid":"P1","quant":"5"}]},)"
                              R"({"table":"caisse","action":"create","data":[{"cid":"C1","etat":"0"}]}])");
        Json answer = Json::array();
        answer.push_back(batchOf(u"41"_s, u"UP1"_s, changes1));
        answer.push_back(batchOf(u"42"_s, u"UP2"_s, changes2));
        service->setDownloadBody(JsonText::write(answer));
        // A local product the replacement must remove.
        addProduct(u"OLD"_s, u"1"_s);

        const auto result = download(request());
        QVERIFY(result);
        QCOMPARE(result->outcome, ShopDownload::Outcome::Replaced);
        // Batch 41 creates P1 at 10 and batch 42 receives 5 of it: 10 + 5 = 15.
        QCOMPARE(quantOf(u"P1"_s), u"15"_s);
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s); // replaced, not merged
        QCOMPARE(Boxes::getCaisses()->length(), 1);
        // Two last records after the replacement: the first with lastid 0, the second with the id
        // of the last batch applied, 42.
        const auto lasts = all<AllLast>(Boxes::getLasts());
        QCOMPARE(lasts.size(), size_t(2));
        QCOMPARE(lasts[0]->lastid, u"0"_s);
        QCOMPARE(lasts[1]->lastid, u"42"_s);
        // One acknowledgement per batch, in the order applied.
        const auto indates = all<AllIndate>(Boxes::getIndates());
        QCOMPARE(indates.size(), size_t(2));
        QCOMPARE(indates[0]->upid, u"UP1"_s);
        QCOMPARE(indates[1]->upid, u"UP2"_s);
        QCOMPARE(indates[1]->inid, kWriter);

        // The download asks the indates endpoint once, with its fields in this order and an empty
        // data list.
        const auto requests = service->requests(u"indates"_s);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"data"_s, u"device"_s}));
        QCOMPARE(requests[0].field(u"data"_s), u"[]"_s);
    }

    // The download gives back what it wrote as it goes: once it is done,
    // the sales, lines and acknowledgements it added are in their frames
    // (the boxes are far below the size the store's own pass looks at),
    // and read back as written.
    void downloadLeavesWhatItWroteInItsFrames()
    {
        startService();
        constexpr int kSales = 30;
        Json answer = Json::array();
        // Thirty batches, each one sale with two lines: 30 sales, 60 lines and 30
        // acknowledgements.
        for (int s = 0; s < kSales; ++s) {
            const std::string vid = "V" + std::to_string(s);
            Json row = Json::object({{"vid", vid}, {"montant", std::to_string(100 + s)}, {"type", "1"}});
            row["items"] = Json::array({Json::object({{"pid", "P1"}, {"qt", "1"}, {"vid", vid}}),
                                        Json::object({{"pid", "P2"}, {"qt", "2"}, {"vid", vid}})});
            Json changes = Json::array({Json::object({{"table", "vente"}, {"action", "create"}})});
            changes[0]["data"] = Json::array({std::move(row)});
            answer.push_back(batchOf(QString::number(s + 1), u"UP%1"_s.arg(s), changes));
        }
        service->setDownloadBody(JsonText::write(answer));

        const auto result = download(request());
        QVERIFY(result);
        QCOMPARE(result->outcome, ShopDownload::Outcome::Replaced);
        for (Box *box : {Boxes::getVentes(), Boxes::getItems(), Boxes::getIndates()}) {
            QVERIFY(box->length() > 0);
            for (std::size_t i = 0; i < std::size_t(box->length()); ++i) {
                // No record of the three boxes may be left built after the download; the box name
                // and index say which one if it is.
                QVERIFY2(!box->isBuilt(i), qPrintable(u"%1 %2"_s.arg(box->name()).arg(i)));
            }
        }
        const auto ventes = all<AllVente>(Boxes::getVentes());
        const auto items = all<AllItem>(Boxes::getItems());
        const auto indates = all<AllIndate>(Boxes::getIndates());
        QCOMPARE(ventes.size(), std::size_t(kSales));
        QCOMPARE(items.size(), std::size_t(2 * kSales));
        QCOMPARE(indates.size(), std::size_t(kSales));
        for (std::size_t s = 0; s < std::size_t(kSales); ++s) {
            QCOMPARE(ventes[s]->vid, u"V%1"_s.arg(s));
            QCOMPARE(ventes[s]->montant, QString::number(100 + s));
            // Each sale read back knows the box it belongs to.
            QCOMPARE(ventes[s]->box(), Boxes::getVentes());
            QCOMPARE(QStringList({items[2 * s]->vid, items[2 * s]->pid, items[2 * s]->quant}),
                     (QStringList{u"V%1"_s.arg(s), u"P1"_s, u"1"_s}));
            QCOMPARE(QStringList({items[2 * s + 1]->vid, items[2 * s + 1]->pid, items[2 * s + 1]->quant}),
                     (QStringList{u"V%1"_s.arg(s), u"P2"_s, u"2"_s}));
            QCOMPARE(items[2 * s]->id, kWriter);
            QCOMPARE(indates[s]->upid, u"UP%1"_s.arg(s));
            QCOMPARE(indates[s]->inid, kWriter);
        }
    }

    void downloadOfShopCreationAddsNoLast()
    {
        startService();
        // One batch with no changes, in a shop creation that empties the boxes SyncBoxes lists for
        // that variant.
        service->setDownloadBody(JsonText::write(Json::array({batchOf(u"7"_s, u"UP"_s, Json::array())})));
        auto r = request(SyncVariant::ShopCreation);
        r.emptied = SyncBoxes::shopCreation();
        const auto result = download(r);
        QVERIFY(result);
        QCOMPARE(result->outcome, ShopDownload::Outcome::Replaced);
        // The batch is acknowledged, but no last record is written.
        QCOMPARE(Boxes::getLasts()->length(), 0);
        QCOMPARE(Boxes::getIndates()->length(), 1);
    }

    void downloadWithoutGoodAnswerChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("offline");
        QTest::newRow("not an array") << 200 << QByteArray(R"({"upid":"x"})") << false << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << false;
        QTest::newRow("500") << 500 << QByteArray("[]") << false << false;
        QTest::newRow("dropped connection") << 0 << QByteArray() << true << false;
        QTest::newRow("offline") << 0 << QByteArray() << false << true;
    }

    void downloadWithoutGoodAnswerChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, offline);
        startService();
        addProduct(u"P1"_s, u"3"_s);
        addMember(SignedInShop::uid(), u"T1"_s);
        // An acknowledgement the failed download must leave in place.
        storeRecord(Boxes::getIndates(), [] {
            auto i = std::make_shared<AllIndate>();
            i->upid = u"S1"_s;
            i->inid = u"1"_s;
            return i;
        }());
        // A fault only when a status or a drop is asked; the offline row instead makes the
        // connectivity unreachable, so no request leaves.
        if (status || drop) {
            service->setFault(u"indates"_s, StandinFault{status, body, "application/json", 0, drop, -1});
        }
        shop->connectivity().setReachable(!offline);
        // Every box file before the download, compared byte for byte afterwards.
        const auto before = snapshot(shop->dir().path());
        const auto result = download(request());
        QVERIFY(result);
        // Offline and Failed are distinct outcomes, which the screen uses to pick its message.
        QCOMPARE(result->outcome, offline ? ShopDownload::Outcome::Offline : ShopDownload::Outcome::Failed);
        QCOMPARE(snapshot(shop->dir().path()), before);
        // Qt may send a request again once when its connection closes unanswered.
        QCOMPARE(service->requests(u"indates"_s).isEmpty(), offline);
    }

    void answerReplacesOnlyWhenEveryElementIsABatch_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replaced");
        const Json product = parse(R"([{"table":"product","action":"create","data":[{"pid":"NEW"}]}])");
        const Json good = batchOf(u"1"_s, u"UP"_s, product);
        // A batch whose data is `data` as it stands (not made the JSON text of a list).
        auto batch = [](const Json &data) {
            Json b = Json::object({{"id", "2"}, {"upid", "UP2"}});
            b["data"] = data;
            return b;
        };
        auto text = [](const char *changes) { return std::string(changes); };
        auto answer = [](std::initializer_list<Json> elements) {
            Json list = Json::array();
            for (const Json &element : elements) {
                list.push_back(element);
            }
            return JsonText::write(list);
        };
        // answer({}) is the text [], so this row's body is {}.
        QTest::newRow("not a list") << answer({}).replace("[]", "{}") << false;
        // Numbers in place of batch objects.
        QTest::newRow("a list of non-objects") << answer({0, 1}) << false;
        QTest::newRow("an object without data") << answer({Json::object({{"oops", 1}})}) << false;
        QTest::newRow("a list of lists") << answer({Json::array({good})}) << false;
        QTest::newRow("data not a list") << answer({batch(text("{}"))}) << false;
        QTest::newRow("data not JSON") << answer({batch(text("[{"))}) << false;
        // data is the list itself rather than the text of a list, which the check refuses.
        QTest::newRow("data a list, not its text") << answer({batch(Json::array())}) << false;
        QTest::newRow("data a number") << answer({batch(7)}) << false;
        QTest::newRow("a change that is not an object") << answer({batch(text("[1]"))}) << false;
        QTest::newRow("a change without table") << answer({batch(text(R"([{"action":"create","data":[]}])"))}) << false;
        QTest::newRow("a change whose rows are not a list")
            << answer({batch(text(R"([{"table":"product","action":"create","data":{}}])"))}) << false;
        QTest::newRow("a row that is not an object")
            << answer({batch(text(R"([{"table":"product","action":"create","data":["P"]}])"))}) << false;
        Json withoutUpid = batch(text("[]"));
        withoutUpid.erase("upid");
        QTest::newRow("a batch without upid") << answer({withoutUpid}) << false;
        // One bad batch among good ones refuses the whole answer, the good ones included.
        QTest::newRow("one bad batch among good ones") << answer({good, batch(text("{}")), good}) << false;
        QTest::newRow("good") << answer({good, batch(text("[]"))}) << true;
        // An empty list is a good answer: the boxes are emptied and nothing is added.
        QTest::newRow("good, empty") << answer({}) << true;
        // Batches written by hand after the good one: a key twice, numbers for texts.
        auto after
            = [&](const QByteArray &second) -> QByteArray { return answer({good}).chopped(1) + ',' + second + ']'; };
        // With data given twice, the value that counts is the last one.
        QTest::newRow("data twice, the last a list") << after(R"({"upid":"U2","data":"{}","data":"[]"})") << true;
        QTest::newRow("data twice, the last not a list") << after(R"({"upid":"U2","data":"[]","data":"{}"})") << false;
        // Numbers in place of the texts for upid, table and action are still accepted.
        QTest::newRow("upid, table and action numbers")
            << after(QByteArray(R"({"upid":2,"data":)" + quoted(R"([{"table":7,"action":1.5,"data":[{}]}])") + "}"))
            << true;
        QTest::newRow("rows twice, the last holding a text") << after(QByteArray(
            R"({"upid":"U2","data":)" + quoted(R"([{"table":"t","action":"a","data":[{}],"data":["x"]}])") + "}"))
                                                             << false;
        // chopped(1) drops the final bracket, so a list of good batches is left unclosed.
        QTest::newRow("cut short after good batches") << answer({good, batch(text("[]"))}).chopped(1) << false;
        QTest::newRow("a bad batch, then text that is not JSON")
            << QByteArray(answer({batch(text("{}"))}).chopped(1) + ",{") << false;
    }

    void answerReplacesOnlyWhenEveryElementIsABatch()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, replaced);
        startService();
        service->setDownloadBody(body);
        // A local product and the signed-in user's account, so both what is removed and what comes
        // back can be checked.
        addProduct(u"OLD"_s, u"3"_s);
        addMember(SignedInShop::uid(), u"T1"_s);
        const auto before = snapshot(shop->dir().path());
        const auto result = download(request());
        QVERIFY(result);
        QCOMPARE(result->outcome, replaced ? ShopDownload::Outcome::Replaced : ShopDownload::Outcome::Failed);
        // No note is left behind, whether the answer was applied or refused.
        QVERIFY(!PendingReplacement::isPending());
        if (!replaced) {
            QCOMPARE(snapshot(shop->dir().path()), before);
            return;
        }
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        // body.size() above 2 tells every replaced row from "good, empty", whose body is the two
        // bytes []: one NEW product from the good batch and two acknowledgements, one per batch.
        QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), body.size() > 2 ? 1 : 0);
        QCOMPARE(Boxes::getIndates()->length(), body.size() > 2 ? 2 : 0);
        // The account went back in, and nothing else was queued.
        QCOMPARE(Boxes::getTeams()->length(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
    }

    // The check keeps only where each batch lies; each one decoded there
    // must be what a reading of the whole answer holds.
    void answerIsDecodedBatchByBatchAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Numbers written right before a closing brace, and an exponent for an id.
        QTest::newRow("numbers before closing braces")
            << QByteArray(R"([{"upid":5,"data":"[]","id":7},{"id":1.5e3,"upid":"U","data":)"
                          + quoted(R"([{"table":"t","action":"a","data":[{"n":1}]}])") + "}]");
        // Blanks around every token and brackets and braces inside texts, which a scan for the
        // batches' bounds must pass over.
        QTest::newRow("blanks and brackets in texts") << QByteArray(
            " [ {\"upid\":\"}{][\" , \"data\":\" [ ] \",\"id\":\"x\"} ,\n{\"upid\":\"U2\",\"data\":\"[]\","
            "\"shopid\":\"\\u00e9\\ud83d\\ude00 \\\"}\"} ] ");
        // Keys given twice, so the reading is checked to agree with the tree on which value is
        // kept.
        QTest::newRow("keys twice") << QByteArray(
            R"([{"id":"1","upid":"A","data":"{}","upid":"B","data":"[]","id":"2"}])");
        // A byte-order mark before the answer, and a batch id that is an object.
        QTest::newRow("byte order mark") << QByteArray(
            "\xEF\xBB\xBF[{\"upid\":\"U\",\"data\":\"[]\",\"id\":{\"a\":1}}]");
        // A fraction, a negative number, escapes and a key twice inside a row, and in the next
        // batch an integer larger than 64 bits.
        QTest::newRow("numbers and escapes in rows") << QByteArray(
            R"([{"upid":"U","data":)"
            + quoted("[{\"table\":\"vente\",\"action\":\"create\",\"data\":[{\"qt\":2.5,\"n\":-7,"
                     "\"nom\":\"Caf\\u00e9 \\\"noir\\\"\",\"k\":1,\"k\":\"2\"}]}]")
            + R"(},{"upid":"V","data":)"
            + quoted(R"([{"table":"stock","action":"update","data":[{"quant":12345678901234567890}]}])") + "}]");
        // A batch member that nests objects and arrays beside data.
        QTest::newRow("nested values") << QByteArray(
            R"([{"upid":"U","x":[{"data":1},[]],"data":)"
            + quoted(R"([{"table":"vente","action":"create","data":[{"items":[{"qt":"1"}]}]}])") + "}]");
        QTest::newRow("keys twice in a row") << QByteArray(
            R"([{"upid":"U","data":)"
            + quoted(R"([{"table":"t","action":"a","data":[{"k":"1","n":"x","k":"2"},{"k":{"a":"1","a":[]}}]}])")
            + "}]");
        // A leading U+FEFF is a character of the text, written as is or escaped.
        const QByteArray marked = "[{\"upid\":\"\xEF\xBB\xBFU\",\"shopid\":\"\\ufeffS\",\"data\":"
            + quoted("[{\"table\":\"\xEF\xBB\xBFstock\",\"action\":\"create\",\"data\":[{\"nom\":\"\xEF\xBB\xBFRiz\","
                     "\"quant\":\"\\ufeff7\",\"m\":\"\xEF\xBB\xBF\xEF\xBB\xBF\",\"x\":\"a\xEF\xBB\xBF\"}]}]");
        QTest::newRow("byte-order marks in texts") << QByteArray(marked + "}]");
        // A fraction leaves the batch to the library's trees.
        QTest::newRow("byte-order marks in texts, through the trees") << QByteArray(marked + R"(,"f":1.5}])");
        // Values nested past what a row is built to.
        const auto deep = [](int levels) {
            return std::string(std::size_t(levels), '[') + "\"x\"" + std::string(std::size_t(levels), ']');
        };
        // With the row at depth 3, the innermost array of a sits at maxDepth - 2 and is kept
        // whole, while b's reaches maxDepth and prints as a dash.
        const std::string nestedRow = R"([{"table":"t","action":"a","data":[{"a":)" + deep(DownloadValue::maxDepth - 5)
            + R"(,"b":)" + deep(DownloadValue::maxDepth - 3) + R"(,"c":"1"}]}])";
        // The batch's x nests past the bound too; its innermost levels, at maxDepth and beyond,
        // are no text.
        QTest::newRow("nested to the bound")
            << QByteArray(R"([{"upid":"U","x":)" + QByteArray::fromStdString(deep(DownloadValue::maxDepth + 1))
                          + R"(,"data":)" + quoted(nestedRow.c_str()) + "}]");
        QTest::newRow("nested to the bound, through the trees")
            << QByteArray(R"([{"upid":"U","f":0.5,"x":)" + QByteArray::fromStdString(deep(DownloadValue::maxDepth + 1))
                          + R"(,"data":)" + quoted(nestedRow.c_str()) + "}]");
    }

    void answerIsDecodedBatchByBatchAsAWhole()
    {
        QFETCH(QByteArray, body);
        QString why;
        // The check gives where each batch lies in the body, or nothing with a reason in why.
        const auto answer = DownloadAnswer::check(body, &why);
        QVERIFY2(answer, qPrintable(why));
        const Json whole = *JsonText::read(body);
        // As many batches as the whole answer read as one tree holds.
        QCOMPARE(answer->size(), whole.size());
        // Where the check says the batches lie: each one whole, in order.
        QByteArrayList texts;
        for (std::size_t n = 0; n < answer->size(); ++n) {
            texts << answer->textOf(n).toByteArray();
        }
        // The texts joined back into a list read as the whole answer does, so none was cut or left
        // out.
        QCOMPARE(JsonText::write(*JsonText::read('[' + texts.join(',') + ']')), JsonText::write(whole));
        for (std::size_t n = 0; n < whole.size(); ++n) {
            // A batch is read on its own: as deep as it nests, not as the answer does.
            Json expected = *JsonText::read(texts[qsizetype(n)]);
            const Json changes = *JsonText::read(QByteArray::fromStdString(expected["data"].get<std::string>()));
            // data is taken out of the batch, since its changes are compared one by one below.
            expected["data"] = nullptr;

            // What the download applies, read straight from the text: the same
            // as the trees.
            const auto decoded = BatchFeed::decode(answer->textOf(n));
            QVERIFY(decoded);
            QCOMPARE(describe(decoded->batch), describe(expected, 0));
            // As the trees, whichever reader read it: the rules' own reading of a tree.
            QCOMPARE(describe(DownloadValue::of(expected)), describe(expected, 0));
            // The upid decoded matches the tree's reading of it at depth 1.
            QCOMPARE('"' + decoded->upid.toUtf8() + '"', describe(expected["upid"], 1));
            QCOMPARE(decoded->changes.size(), changes.size());
            for (std::size_t c = 0; c < changes.size(); ++c) {
                const Json &change = changes[c];
                QCOMPARE('"' + decoded->changes[c].table.toUtf8() + '"', describe(change["table"], 2));
                QCOMPARE('"' + decoded->changes[c].action.toUtf8() + '"', describe(change["action"], 2));
                QByteArrayList rows;
                for (const Json &row : change["data"]) {
                    rows << describe(row, 3);
                }
                QByteArrayList decodedRows;
                for (const DownloadValue &row : decoded->changes[c].rows) {
                    decodedRows << describe(row);
                }
                QCOMPARE(decodedRows, rows);
            }
        }
        // lastId is the id of the answer's last batch, or an empty text when that batch has none.
        QCOMPARE(answer->lastId(), DownloadRules::textAt(whole.back(), "id").value_or(u""_s));
    }

    // The feed decodes every batch of a long answer in order, gives back the
    // text it has read, and never the text of an answer someone else holds.
    void theFeedGivesBackTheTextItRead_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("held by the download alone") << false;
        QTest::newRow("held elsewhere too") << true;
    }

    void theFeedGivesBackTheTextItRead()
    {
        QFETCH(bool, shared);
        QByteArray body = "[";
        const int count = 20000; // about 12 MiB: the text goes back 4 MiB at a time
        for (int n = 0; n < count; ++n) {
            if (n > 0) {
                body += ',';
            }
            // Each batch a sale whose vid is its number and whose nom is 500 bytes long, so the
            // body grows past 12 MiB.
            body += "{\"upid\":\"U" + QByteArray::number(n) + "\",\"data\":"
                + quoted(("[{\"table\":\"vente\",\"action\":\"create\",\"data\":[{\"vid\":\"" + std::to_string(n)
                          + "\",\"nom\":\"" + std::string(500, 'x') + "\"}]}]")
                             .c_str())
                + "}";
        }
        body += "]";
        // A copy with its own allocation, so it cannot be affected by what the feed does to the
        // body's text.
        const QByteArray original(body.constData(), body.size()); // a copy of its own
        QString why;
        auto checked = DownloadAnswer::check(body, &why);
        QVERIFY2(checked, qPrintable(why));
        // Where the second batch lies, for the system to say whether it still
        // holds the memory there; the feed takes the answer, and no one can
        // read that text once given back.
        const auto second = reinterpret_cast<std::uintptr_t>(checked->textOf(1).data());
        if (!shared) {
            // Without the body, the feed holds the answer's only reference to its text.
            body.clear();
        }
        auto feed = std::make_shared<BatchFeed>(std::move(*checked));
        // The checked answer was moved into the feed; resetting the optional leaves no other
        // holder.
        checked.reset();

        // The feed decodes on its own thread while this one takes the batches and gives them back.
        std::thread reader([feed] { feed->run(); });
        // The guard stops the feed and joins the thread even when a QVERIFY returns early.
        auto stopReader = qScopeGuard([&] {
            feed->stop();
            reader.join();
        });
        for (int n = 0; n < count; ++n) {
            auto batch = feed->take();
            QVERIFY(batch);
            QCOMPARE(batch->upid, u"U%1"_s.arg(n));
            QCOMPARE(batch->changes.size(), std::size_t(1));
            QCOMPARE(batch->changes[0].rows.size(), std::size_t(1));
            // Every batch comes back in order: the n-th carries vid n.
            QCOMPARE(batch->changes[0].rows[0].textAt("vid"), std::optional<QString>(QString::number(n)));
            // Giving the batch back is what allows its share of the text to be released.
            feed->giveBack(std::move(batch));
        }
        // After the last batch, take gives nothing.
        QVERIFY(!feed->take());
        if (shared) {
            // With the body shared, the text read stays as it was.
            QCOMPARE(body, original);
        }
#ifdef Q_OS_LINUX
        // The first whole page of the text read: still held by the process
        // only when someone else shares the text. The feed, alive, keeps the
        // allocation.
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        unsigned char held = 0;
        // Rounds the second batch's address up to a page boundary, so only a page wholly inside
        // the text is asked about; with 4096-byte pages, 5000 becomes 8192. Bit 0 of held is set
        // when the page is resident.
        QCOMPARE(::mincore(reinterpret_cast<void *>((second + page - 1) / page * page), page, &held), 0);
        QCOMPARE(bool(held & 1), shared);
#endif
    }

    // Texts are stored as the answer gives them, a leading U+FEFF included,
    // and a quantity holding anything but a sign and digits moves no stock,
    // whichever reader read the batch.
    void aLeadingByteOrderMarkIsKept_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("the quick reader") << QByteArray();
        // A fraction leaves the batch to the library's trees.
        QTest::newRow("through the trees") << QByteArray(R"(,"f":1.5)");
    }

    void aLeadingByteOrderMarkIsKept()
    {
        QFETCH(QByteArray, extra);
        startService();
        const char *changes
            = "[{\"table\":\"product\",\"action\":\"create\",\"data\":[{\"pid\":\"P1\",\"nom\":\"\xEF\xBB\xBFRiz\","
              "\"quant\":\"10\"},{\"pid\":\"\\ufeffP2\",\"quant\":\"5\"}]},"
              "{\"table\":\"stock\",\"action\":\"create\",\"data\":[{\"sid\":\"S1\",\"pid\":\"P1\",\"quant\":"
              "\"\\ufeff7\"}]},"
              "{\"table\":\"vente\",\"action\":\"create\",\"data\":[{\"vid\":\"V1\",\"items\":[{\"pid\":\"P1\","
              "\"qt\":\"\\ufeff2\"},{\"pid\":\"P1\",\"qt\":\"\\t1\"},{\"pid\":\"P1\",\"qt\":\"\\u00a03\"}]}]}]";
        // extra is spliced after the upid, so the second row adds a member holding a fraction.
        service->setDownloadBody(R"([{"id":"1","upid":"UP")" + extra + R"(,"data":)" + quoted(changes) + "}]");
        const auto result = download(request());
        QVERIFY(result);
        QCOMPARE(result->outcome, ShopDownload::Outcome::Replaced);
        const QString bom(QChar(0xFEFF));
        QCOMPARE(Boxes::getProduct(u"P1"_s).value(0)->nom, bom + u"Riz"_s);
        // A pid that begins with a BOM is a different pid: it is found as written and not as P2.
        QCOMPARE(quantOf(bom + u"P2"_s), u"5"_s);
        QCOMPARE(quantOf(u"P2"_s), u"<none>"_s);
        // Only the line whose quantity is a number with a blank moved stock.
        QCOMPARE(quantOf(u"P1"_s), u"7"_s);
        // The receipt of a BOM then 7 moved nothing, yet it is stored with its text as received.
        const auto stocks = all<AllStock>(Boxes::getStocks());
        QCOMPARE(stocks.size(), std::size_t(1));
        QCOMPARE(stocks[0]->quant, bom + u"7"_s);
        const auto items = all<AllItem>(Boxes::getItems());
        QCOMPARE(items.size(), std::size_t(3));
        // Each line's quantity is stored as received, moved stock or not.
        QCOMPARE(QStringList({items[0]->quant, items[1]->quant, items[2]->quant}),
                 (QStringList{bom + u"2"_s, u"\t1"_s, QChar(0x00A0) + u"3"_s}));
    }

    // A value nested a million deep, in a row or in the batch, whichever
    // reader reads it: no text, and the answer is applied as any other. A
    // start that resumes the replacement gets it too.
    void aValueNestedWithoutEndIsNoText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("resumed");
        const std::string arrays = nestedArrays(kEndless);
        const std::string objects = nestedObjects(kEndless);
        // The deep value stands where the new product's nom goes; it is no text, so nom is stored
        // empty.
        QTest::newRow("an array in a row") << twoBatches(arrays, "", "") << u""_s << false;
        QTest::newRow("an object in a row") << twoBatches(objects, "", "") << u""_s << false;
        // A fraction leaves the batch to the library's trees.
        QTest::newRow("an array in a row, through the trees")
            << twoBatches(arrays, R"(,"f":1.5)", "") << u""_s << false;
        // Here the deep value sits in the batch beside data, and the row's nom, Riz, is kept.
        QTest::newRow("an object in the batch")
            << twoBatches(R"("Riz")", "", R"(,"x":)" + objects) << u"Riz"_s << false;
        QTest::newRow("an array in a row, at the start that resumes") << twoBatches(arrays, "", "") << u""_s << true;
    }

    void aValueNestedWithoutEndIsNoText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, nom);
        QFETCH(bool, resumed);
        startService();
        service->setDownloadBody(body);
        addMember(SignedInShop::uid(), u"T1"_s);
        addProduct(u"OLD"_s, u"1"_s);
        std::unique_ptr<Restart> next;
        if (resumed) {
            // Cut after the first batch, the note on disk: the next start finishes it.
            shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
            cutSyncAfter(1);
            next = restart();
            // run gives 0 when the start went well; the resumed replacement then runs and the
            // start ends at Home.
            QCOMPARE(next->startup->run(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!PendingReplacement::isPending(), 20000);
            QTRY_VERIFY(qobject_cast<Home *>(next->startup->window()->currentPage()));
        } else {
            const auto result = download(request());
            QVERIFY(result);
            QCOMPARE(result->outcome, ShopDownload::Outcome::Replaced);
            QVERIFY(!PendingReplacement::isPending());
        }
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        // P1 comes from the first batch, as in every row of this test.
        QCOMPARE(quantOf(u"P1"_s), u"10"_s);
        const auto added = Boxes::getProduct(u"NEW"_s);
        QCOMPARE(added.size(), 1);
        // The deep row is still applied: NEW is created with its price, its nom empty or Riz as
        // the row says.
        QCOMPARE(QStringList({added[0]->nom, added[0]->prix}), (QStringList{nom, u"500"_s}));
        QCOMPARE(Boxes::getIndates()->length(), 2);
    }

    // A batch nested a million deep holds, while it is decoded, at most
    // twice its text, whatever its rows hold (a fraction, an exponent, an
    // integer beyond 64 bits, a leading byte-order mark): what is too deep to
    // build is only counted, never built first and cut after, and no good
    // answer is left to the library's reader, whose copy of the characters
    // read would grow past that.
    void aDeepBatchHoldsNoMoreThanItsTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("nom");
        const std::string arrays = nestedArrays(kEndless);
        const std::string objects = nestedObjects(kEndless);
        const std::string fraction = R"(,"f":1.5)";
        // A fraction, an exponent too small for a double, and 2^64, one past the largest 64-bit
        // unsigned value.
        const std::string numbers = R"(,"f":[2.5e-3,1e-400,18446744073709551616])";
        QTest::newRow("arrays in a row") << twoBatches(arrays, "", "") << QString();
        QTest::newRow("objects in a row") << twoBatches(objects, "", "") << QString();
        QTest::newRow("arrays in a row with a fraction") << twoBatches(arrays, fraction, "") << QString();
        QTest::newRow("objects in a row with a fraction") << twoBatches(objects, fraction, "") << QString();
        QTest::newRow("arrays in a row with other numbers") << twoBatches(arrays, numbers, "") << QString();
        QTest::newRow("arrays in the batch with a fraction")
            << twoBatches(R"("Riz")", "", R"(,"x":)" + arrays + fraction) << u"Riz"_s;
        QTest::newRow("objects in the batch with a fraction")
            << twoBatches(R"("Riz")", "", R"(,"x":)" + objects + fraction) << u"Riz"_s;
    }

    // A service answer nested a million deep (a writer's answer, the code
    // check's), read by the JSON text helper: at most twice its text, its
    // values beside the deep one kept, the deep one null past the bound.
    void aDeepAnswerReadByTheTextHelperHoldsNoMoreThanItsText_data()
    {
        QTest::addColumn<QByteArray>("text");
        const std::string arrays = nestedArrays(kEndless);
        const std::string objects = nestedObjects(kEndless);
        QTest::newRow("arrays") << QByteArray::fromStdString(R"({"upid":"S1","x":)" + arrays + R"(,"f":1.5})");
        QTest::newRow("objects") << QByteArray::fromStdString(R"({"upid":"S1","x":)" + objects + R"(,"f":1.5})");
    }

    void aDeepAnswerReadByTheTextHelperHoldsNoMoreThanItsText()
    {
        QFETCH(QByteArray, text);
        // Checked first, or a bound on counted bytes would pass with nothing counted.
        QVERIFY(AllocationCount::counts());
        std::size_t held = 0;
        std::optional<Json> answer;
        {
            // The Peak lives in a block so the bytes held are read while only the reading has run.
            const AllocationCount::Peak peak;
            answer = JsonText::read(text);
            held = peak.bytes();
        }
        QVERIFY(answer);
        QCOMPARE(JsonText::stringAt(*answer, u"upid"_s), u"S1"_s);
        QCOMPARE(answer->at("f").get<double>(), 1.5);
        const Json *deepest = &answer->at("x");
        int depth = 1;
        // Walks down the first member of each level, counting, until it meets something that is
        // neither a non-empty array nor a non-empty object.
        while (deepest->is_structured() && !deepest->empty()) {
            deepest = deepest->is_array() ? &deepest->at(0) : &deepest->begin().value();
            ++depth;
        }
        QVERIFY(deepest->is_null());
        // The null sits at JsonText::maxDepth, the level at which the deep value stops being
        // built.
        QCOMPARE(depth, JsonText::maxDepth);
        // For the objects row the text is a little over six million bytes, so the bound is about
        // twelve million.
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
    }

    // A malformed answer nested deep (a run of brackets around a broken
    // literal, or one never closed) is refused within twice its text, as a
    // good one is read: none goes to the library's reader, which keeps such
    // a run and copies it into its error message, several times its text.
    void aMalformedDeepAnswerIsRefusedWithinTwiceItsText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("download"); // read as a download, else as a writer's answer
        // A run of 4 MiB of opening brackets.
        const QByteArray run(4 * 1024 * 1024, '[');
        const QByteArray closing(run.size(), ']');
        QTest::newRow("download, a broken literal") << QByteArray(run + "tru" + closing) << true;
        QTest::newRow("download, never closed") << run << true;
        QTest::newRow("download, a batch's data with a broken literal")
            << QByteArray(R"([{"upid":"UP1","data":")" + run + R"(tru"}])") << true;
        QTest::newRow("download, a batch's data never closed")
            << QByteArray(R"([{"upid":"UP1","data":")" + run + R"("}])") << true;
        QTest::newRow("writer's answer, a broken literal")
            << QByteArray(R"({"upid":"S1","x":)" + run + "tru" + closing + "}") << false;
        QTest::newRow("writer's answer, never closed") << QByteArray(R"({"upid":"S1","x":)" + run) << false;
    }

    void aMalformedDeepAnswerIsRefusedWithinTwiceItsText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, download);
        QVERIFY(AllocationCount::counts());
        std::size_t held = 0;
        QString why;
        bool refused = false;
        {
            const AllocationCount::Peak peak;
            if (download) {
                refused = !DownloadAnswer::check(text, &why);
            } else {
                HttpResponse response;
                response.status = 200;
                response.body = text;
                // A writer's answer is refused when no upid can be read from it.
                refused = ChangeSender::acknowledgedUpid(response).isNull();
            }
            held = peak.bytes();
        }
        QVERIFY(refused);
        // Said in a few words, with no copy of the text.
        QVERIFY2(why.size() < 100, qPrintable(why.left(100)));
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
    }

    void aDeepBatchHoldsNoMoreThanItsTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, nom);
        QString why;
        const auto answer = DownloadAnswer::check(body, &why);
        QVERIFY2(answer, qPrintable(why));
        // The second batch is the deep one; only its decoding is measured below.
        const QByteArrayView text = answer->textOf(1);
        // Checked after the answer's own check, so the Peak that follows counts the decoding
        // alone.
        QVERIFY(AllocationCount::counts());
        std::size_t held = 0;
        std::unique_ptr<BatchFeed::Batch> batch;
        {
            const AllocationCount::Peak peak;
            batch = BatchFeed::decode(text);
            held = peak.bytes();
        }
        QVERIFY(batch);
        QCOMPARE(batch->changes.size(), std::size_t(1));
        QCOMPARE(batch->changes[0].rows.size(), std::size_t(1));
        // Rows whose nom is the deep value expect no text; the others expect Riz.
        QCOMPARE(batch->changes[0].rows[0].textAt("nom"), nom.isNull() ? std::nullopt : std::optional<QString>(nom));
        QCOMPARE(batch->changes[0].rows[0].textAt("prix"), std::optional<QString>(u"500"_s));
        QVERIFY2(held <= 2 * std::size_t(text.size()),
                 qPrintable(u"%1 bytes held for a text of %2"_s.arg(held).arg(text.size())));
    }

    void quantityBeyondRangeLeavesTheProduct_data()
    {
        QTest::addColumn<QString>("quant");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("after");
        const QString max = QString::number(std::numeric_limits<qint64>::max());
        const QString min = QString::number(std::numeric_limits<qint64>::min());
        // The product starts at 9223372036854775800: a receipt of 8 would give one more than the
        // largest qint64, 9223372036854775807, so nothing moves, while a receipt of 7 lands
        // exactly on it.
        QTest::newRow("receipt over the top")
            << u"9223372036854775800"_s << u"stock"_s << u"8"_s << u"9223372036854775800"_s;
        QTest::newRow("receipt up to the top") << u"9223372036854775800"_s << u"stock"_s << u"7"_s << max;
        // In the same way, taking 9 would go one below the smallest qint64 and is refused, while
        // taking 8 reaches it exactly.
        QTest::newRow("sale below the bottom")
            << u"-9223372036854775800"_s << u"vente"_s << u"9"_s << u"-9223372036854775800"_s;
        QTest::newRow("sale down to the bottom") << u"-9223372036854775800"_s << u"vente"_s << u"8"_s << min;
        // Taking the smallest qint64 from 0 would need its negation, which does not fit, so 0
        // stays.
        QTest::newRow("sale of the lowest quantity") << u"0"_s << u"vente"_s << min << u"0"_s;
        // Twenty nines are past any qint64 and move nothing.
        QTest::newRow("receipt beyond any quantity") << u"5"_s << u"stock"_s << u"99999999999999999999"_s << u"5"_s;
        // A NUL, a byte-order mark or a tab in the quantity makes it no number, and the product
        // keeps its 5.
        QTest::newRow("receipt of a text with a NUL") << u"5"_s << u"stock"_s << u"5\0abc"_s << u"5"_s;
        QTest::newRow("sale of a text with a NUL") << u"5"_s << u"vente"_s << u"2\0abc"_s << u"5"_s;
        QTest::newRow("receipt of a text with a byte-order mark") << u"5"_s << u"stock"_s << u"\ufeff7"_s << u"5"_s;
        QTest::newRow("sale of a text with a byte-order mark") << u"5"_s << u"vente"_s << u"\ufeff2"_s << u"5"_s;
        QTest::newRow("receipt of a text with a tab") << u"5"_s << u"stock"_s << u"7\t"_s << u"5"_s;
        // A leading plus sign is read: 5 + 7 = 12.
        QTest::newRow("receipt with a sign") << u"5"_s << u"stock"_s << u"+7"_s << u"12"_s;
    }

    void quantityBeyondRangeLeavesTheProduct()
    {
        QFETCH(QString, quant);
        QFETCH(QString, table);
        QFETCH(QString, moved);
        QFETCH(QString, after);
        // The product's starting quantity is the row's quant column.
        addProduct(u"P1"_s, quant);
        Json row = Json::object();
        if (table == u"stock") {
            row = Json::object({{"sid", "S1"}, {"pid", "P1"}, {"quant", JsonText::key(moved)}});
        } else {
            row = Json::object(
                {{"vid", "V1"}, {"items", Json::array({Json::object({{"pid", "P1"}, {"qt", JsonText::key(moved)}})})}});
        }
        {
            // The rules object is destroyed at the closing brace, before the product is read back.
            DownloadRules rules(SyncVariant::Synchronisation, kWriter);
            rules.apply(table, u"create"_s, row, batchOf(u"1"_s, u"S1"_s, Json::array()));
        }
        QCOMPARE(quantOf(u"P1"_s), after);
        // The row itself is stored all the same.
        QCOMPARE(table == u"stock" ? Boxes::getStocks()->length() : Boxes::getItems()->length(), 1);
    }

    void replacementKeepsTheUsersAccount()
    {
        startService();
        service->setDownloadBody(JsonText::write(Json::array({batchOf(
            u"1"_s, u"UP"_s,
            parse(R"([{"table":"team","action":"create","data":[{"uid":"OTHER","tid":"T9","role":"3"}]}])"))})));
        // The signed-in user's account exists only here; the service's copy holds another member.
        const auto mine = addMember(SignedInShop::uid(), u"T1"_s);
        const auto result = download(request());
        QVERIFY(result);
        QCOMPARE(result->outcome, ShopDownload::Outcome::Replaced);
        const auto teams = all<AllTeam>(Boxes::getTeams());
        // The downloaded member first, then the user's account, added back after the replacement
        // with its own tid, password and role.
        QCOMPARE(teams.size(), size_t(2));
        QCOMPARE(teams[1]->uid, SignedInShop::uid());
        QCOMPARE(QStringList({teams[1]->tid, teams[1]->password, teams[1]->role}),
                 (QStringList{u"T1"_s, u"abc"_s, u"Gerant"_s}));
        QVERIFY(!Boxes::getTeamPass(u"771234567"_s, u"abc"_s).isEmpty());
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        // The account's return is queued as a team create, keyed by its box key and written with
        // the session's token.
        QCOMPARE(QStringList({queued[0]->table, queued[0]->action, queued[0]->keyp, queued[0]->auteur}),
                 (QStringList{u"team"_s, u"create"_s, QString::number(teams[1]->boxKey()), SignedInShop::token()}));

        // Downloaded again with the account in the service's copy: nothing added.
        service->clearDownloadBody();
        // The upload sends that create, so the service's copy now holds the account and the next
        // download brings it with the rest.
        QCOMPARE(upload()->ok, true);
        QCOMPARE(download(request())->outcome, ShopDownload::Outcome::Replaced);
        QCOMPARE(Boxes::getTeams()->length(), 1);
        QCOMPARE(all<AllTeam>(Boxes::getTeams()).at(0)->uid, SignedInShop::uid());
        // Nothing queued: the account came down with the service's copy, so it was not added back
        // again.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // ---- The upload ----

    void uploadSendsTheWholeQueueInOrder()
    {
        startService();
        for (int i = 0; i < 150; ++i) {
            // The upid is the index padded to three digits (7 gives W007); the fourth change is a
            // createStock.
            queueChange(u"W%1"_s.arg(i, 3, 10, QChar(u'0')), i == 3 ? u"createStock"_s : u"product"_s,
                        QString::number(1000 + i));
        }
        const auto result = upload();
        QVERIFY(result);
        QVERIFY(result->ok);
        QCOMPARE(result->sent, 150);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        const auto requests = service->requests(u"updates"_s);
        // One request carries all 150 changes, in queue order.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"upid"_s, u"data"_s, u"device"_s}));
        QCOMPARE(requests[0].field(u"upid"_s), kWriter);
        QCOMPARE(requests[0].field(u"device"_s), SignedInShop::device());
        const Json entries = *JsonText::read(requests[0].field(u"data"_s).toUtf8());
        QCOMPARE(int(entries.size()), 150);
        for (int i = 0; i < 150; ++i) {
            QCOMPARE(JsonText::stringAt(entries[i], u"upid"_s), u"W%1"_s.arg(i, 3, 10, QChar(u'0')));
            QCOMPARE(entries[i]["key"].get<int>(), i); // its own box key, not keyp
        }
        // The whole entry as sent, its fields in this order and its box key last.
        QCOMPARE(JsonText::write(entries[3]),
                 QByteArray(R"({"upid":"W003","auteur":"tok-awa","table":"createStock","action":"create",)"
                            R"("data":[{"pid":"W003"}],"key":3})"));
    }

    void uploadKeepsAChangeQueuedMeanwhile()
    {
        startService();
        queueChange(u"A"_s, u"product"_s, u"0"_s);
        queueChange(u"B"_s, u"product"_s, u"1"_s);
        // The fault on the upload's answer leaves time to queue C while A and B are on their way.
        service->setFault(u"updates"_s, StandinFault{200, "{}", "application/json", 300, false, 1});
        std::optional<QueueUpload::Result> out;
        QueueUpload::run(SignedInShop::shopid(), kWriter, Session::read(), this,
                         [&out](const QueueUpload::Result &r) { out = r; });
        QTRY_COMPARE(service->requests(u"updates"_s).size(), 1);
        // Queued after the request arrived, so the upload did not send it.
        queueChange(u"C"_s, u"product"_s, u"2"_s);
        QTRY_VERIFY(out.has_value());
        QVERIFY(out->ok);
        const auto left = all<AllUpdate>(Boxes::getUpdates());
        // Only what was sent is taken off the queue; C is left for the next upload.
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0]->upid, u"C"_s);
    }

    void uploadRefusedKeepsTheQueue()
    {
        startService();
        queueChange(u"A"_s, u"product"_s, u"0"_s);
        // A 500 for the upload, which must leave the queue file as it was.
        service->setFault(u"updates"_s, StandinFault{500, "oops", "text/plain", 0, false, -1});
        const auto before = snapshot(shop->dir().path());
        const auto result = upload();
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(snapshot(shop->dir().path()), before);
    }

    // ---- The synchronisation screen ----

    void syncEndToEnd()
    {
        startService();
        const QString shopid = SignedInShop::shopid();
        // Two products with grouped prices, seeded one change each.
        for (const auto &[pid, quant] : {std::pair{u"P1"_s, u"10"_s}, std::pair{u"P2"_s, u"20"_s}}) {
            QJsonObject row{{u"pid"_s, pid},
                            {u"nom"_s, QString(u"Produit "_s + pid)},
                            {u"upcean"_s, QString(u"11"_s + pid)},
                            {u"prix"_s, u"1 500"_s},
                            {u"image"_s, u"default.png"_s},
                            {u"quant"_s, quant},
                            {u"tpd"_s, u"Produit"_s},
                            {u"typec"_s, u""_s}};
            QVERIFY(!service->seedChange(shopid, u"product"_s, u"create"_s, row, SignedInShop::token()).isEmpty());
        }
        // The owner's account is in the service's copy too.
        QJsonObject member{{u"tid"_s, u"T1"_s},       {u"uid"_s, SignedInShop::uid()}, {u"telephone"_s, u"771234567"_s},
                           {u"password"_s, u"abc"_s}, {u"lastpass"_s, u"1"_s},         {u"role"_s, u"Gerant"_s},
                           {u"actif"_s, u"1"_s}};
        QVERIFY(!service->seedChange(shopid, u"team"_s, u"create"_s, member, SignedInShop::token()).isEmpty());
        // The same account locally, so nothing is queued when it comes back with the download.
        addMember(SignedInShop::uid(), u"T1"_s);
        startSync();
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // After a completed synchronisation the connect preference holds the logged-in marker.
        QCOMPARE(Preferences::instance().getString(u"connect"_s), Startup::loggedInMarker());
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(quantOf(u"P1"_s), u"10"_s);
        QVERIFY(alerts.isEmpty());

        // Offline: open the register, sell two lines in cash, then one on credit to a new customer.
        shop->connectivity().setReachable(false);
        auto *d = new Dashboards;
        nav->replaceAll(d);
        const auto products = all<AllProduct>(Boxes::getProducts());
        // The dashboard draws its tiles after it is shown; the second product's tile shows they
        // are there.
        QTRY_VERIFY(tileOf(d, products[1]->boxKey()));
        QTest::keyClicks(d->findChild<QLineEdit *>(u"recuLineEdit"_s), u"100"_s);
        // With no register open, the sale button asks for one first.
        click(d->findChild<QPushButton *>(u"venteButton"_s));
        auto *caisse = qobject_cast<AddCaisse *>(nav->topDialog());
        QVERIFY(caisse);
        // A float of 5000, the other payment fields zero.
        QTest::keyClicks(caisse->findChild<QLineEdit *>(u"fondLineEdit"_s), u"5000"_s);
        for (const QString &name : {u"omLineEdit"_s, u"waveLineEdit"_s, u"paypalLineEdit"_s, u"carteLineEdit"_s}) {
            QTest::keyClicks(caisse->findChild<QLineEdit *>(name), u"0"_s);
        }
        click(caisse->findChild<QPushButton *>(u"demarrerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);

        d = new Dashboards;
        nav->replaceAll(d);
        QTRY_VERIFY(tileOf(d, products[1]->boxKey()));
        // P1 once and P2 twice: the cash sale takes P1 from 10 to 9 and P2 from 20 to 18.
        click(tileOf(d, products[0]->boxKey()));
        click(tileOf(d, products[1]->boxKey()));
        click(tileOf(d, products[1]->boxKey()));
        QTest::keyClicks(d->findChild<QLineEdit *>(u"recuLineEdit"_s), u"10000"_s);
        click(d->findChild<QPushButton *>(u"venteButton"_s));
        auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));

        d = new Dashboards;
        nav->replaceAll(d);
        QTRY_VERIFY(tileOf(d, products[0]->boxKey()));
        // The credit sale takes one more P1, from 9 to 8.
        click(tileOf(d, products[0]->boxKey()));
        click(d->findChild<QPushButton *>(u"creditButton"_s));
        auto *credit = qobject_cast<CreditDialog *>(nav->topDialog());
        QVERIFY(credit);
        click(credit->findChild<QPushButton *>(u"addClientButton"_s));
        QTest::keyClicks(credit->findChild<QLineEdit *>(u"nomLineEdit"_s), u"Moussa Diop"_s);
        QTest::keyClicks(credit->findChild<QLineEdit *>(u"telephoneLineEdit"_s), u"776543210"_s);
        click(credit->findChild<QPushButton *>(u"ajouterButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));

        QCOMPARE(quantOf(u"P1"_s), u"8"_s);
        QCOMPARE(quantOf(u"P2"_s), u"18"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 4); // register, sale, customer, credit sale
        // The box names as the store names them.
        const QStringList kept{u"prodcts"_s, u"allsventttes"_s, u"ussers"_s, u"items"_s, u"caisse"_s, u"teamse"_s};
        QMap<QString, int> counts;
        for (const QString &name : kept) {
            const RecordKind *kind = recordKindForBox(name);
            counts.insert(name, BoxStore::instance()->box(name, &kind->type)->length());
        }
        // Two sales, three lines and one new customer before the synchronisation.
        QCOMPARE(counts.value(u"allsventttes"_s), 2);
        QCOMPARE(counts.value(u"items"_s), 3);
        QCOMPARE(counts.value(u"ussers"_s), 1);

        // Online again: the queue goes up, the service's copy comes back, whole and once.
        shop->connectivity().setReachable(true);
        startSync();
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QVERIFY(alerts.isEmpty());
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // The four queued changes go up in a single upload request.
        QCOMPARE(service->requests(u"updates"_s).size(), 1);
        // Each box holds after the synchronisation what it held before, so nothing came down
        // twice.
        for (const QString &name : kept) {
            const RecordKind *kind = recordKindForBox(name);
            QCOMPARE(BoxStore::instance()->box(name, &kind->type)->length(), counts.value(name));
        }
        QCOMPARE(quantOf(u"P1"_s), u"8"_s);
        QCOMPARE(quantOf(u"P2"_s), u"18"_s);
        QCOMPARE(all<AllUser>(Boxes::getUsers()).at(0)->nom, u"Moussa Diop"_s);
        // The second sale is still a credit sale.
        QCOMPARE(all<AllVente>(Boxes::getVentes()).at(1)->type, u"2"_s);
    }

    void syncFailureKeepsEveryBox_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("offline");
        QTest::newRow("upload answered 500") << true << u"updates"_s << 500 << kOops << false << false;
        // A web page with a 200 status in place of the upload's answer.
        QTest::newRow("upload answered 200 with a web page") << true << u"updates"_s << 200 << kPage << false << false;
        // With the queue empty the upload has nothing to send, so the download is where the fault
        // hits.
        QTest::newRow("download answered 200 with a web page, empty queue")
            << false << u"indates"_s << 200 << kPage << false << false;
        QTest::newRow("download dropped, empty queue") << false << u"indates"_s << 0 << kOops << true << false;
        QTest::newRow("offline") << true << QString() << 0 << kOops << false << true;
    }

    void syncFailureKeepsEveryBox()
    {
        QFETCH(bool, queued);
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, offline);
        startService();
        addProduct(u"P1"_s, u"3"_s);
        addMember(SignedInShop::uid(), u"T1"_s);
        if (queued) {
            queueChange(u"A"_s, u"product"_s, u"0"_s);
        }
        if (!operation.isEmpty()) {
            // Every fault answers as text/html.
            service->setFault(operation, StandinFault{status, body, "text/html", 0, drop, -1});
        }
        shop->connectivity().setReachable(!offline);
        const auto before = snapshot(shop->dir().path());
        startSync();
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QTRY_COMPARE(alerts.size(), 1);
        // An offline start shows the no-internet alert; any other failure shows the screen's
        // failure text.
        QCOMPARE(alerts[0].text, offline ? Alerts::noInternetAlert().text : MakeUpdates::failureText());
        // One button only, to leave.
        QCOMPARE(alerts[0].buttons, QStringList{u"Sortir"_s});
        QCOMPARE(snapshot(shop->dir().path()), before);
        // When a queued upload fails, no download is asked; with an empty queue, the download was
        // asked and failed.
        QCOMPARE(service->requests(u"indates"_s).isEmpty(), queued);
    }

    // An operator's page answered with 200 in place of the service: the
    // queue stays whole, and the next synchronisation puts each change at
    // the service once.
    void webPageInPlaceOfTheUploadsAnswerKeepsTheQueue()
    {
        startService();
        queueChange(u"A"_s, u"product"_s, u"0"_s);
        queueChange(u"B"_s, u"product"_s, u"1"_s);
        // The web page answers the first upload only; the second synchronisation reaches the
        // service.
        service->setFault(u"updates"_s, StandinFault{200, kPage, "text/html", 0, false, 1});
        startSync();
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, MakeUpdates::failureText());
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        const auto kept = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(kept.size(), size_t(2));
        QCOMPARE(kept[0]->upid, u"A"_s);
        QCOMPARE(kept[1]->upid, u"B"_s);
        // Nothing reached the service's log, and no download followed the failed upload.
        QVERIFY(service->changeLog(SignedInShop::shopid()).isEmpty());
        QVERIFY(service->requests(u"indates"_s).isEmpty());

        startSync();
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // No second alert: the second synchronisation completed.
        QCOMPARE(alerts.size(), 1);
        // Two upload requests in all, and A and B at the service once each, in order.
        QCOMPARE(service->requests(u"updates"_s).size(), 2);
        QStringList atTheService;
        for (const StandinChange &change : service->changeLog(SignedInShop::shopid())) {
            atTheService.append(change.writerUpid);
        }
        QCOMPARE(atTheService, (QStringList{u"A"_s, u"B"_s}));
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // An answer that moves a few bytes a second never meets the time-out
    // of silence: a download or an upload whose answer stalls so fails as a
    // cut one does, quickly, with every box as it was.
    void stalledAnswerFailsTheSync_data()
    {
        QTest::addColumn<bool>("queued"); // with a change queued, the upload goes first
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("download stalls") << false << "[" + QByteArray(300, ' ') + "]";
        QTest::newRow("upload stalls") << true << R"({"upid":"S1")" + QByteArray(300, ' ') + "}";
    }

    void stalledAnswerFailsTheSync()
    {
        QFETCH(bool, queued);
        QFETCH(QByteArray, body);
        // Its own HTTP server, reached through VUNO_SERVICE_URL, which cleanup unsets.
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply({200, body, TestHttpServer::Mode::Trickle, 50});
        qputenv("VUNO_SERVICE_URL", server.baseUrl().toUtf8());
        // A short window for the test; the guard puts the default back even when the test fails
        // early.
        HttpClient::instance().setStallWindowMs(500);
        const auto restore
            = qScopeGuard([] { HttpClient::instance().setStallWindowMs(HttpClient::defaultStallWindowMs); });
        addProduct(u"P1"_s, u"3"_s);
        addMember(SignedInShop::uid(), u"T1"_s);
        if (queued) {
            queueChange(u"A"_s, u"product"_s, u"0"_s);
        }
        const auto before = snapshot(shop->dir().path());
        startSync();
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, MakeUpdates::failureText());
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // One request only: the first step failed and nothing else was asked.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(snapshot(shop->dir().path()), before);
        // No replacement is noted, and the session holds no work once the screen is gone.
        QVERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(!SessionWork::instance().isBusy());
    }

    void openOrdersAreConfirmed_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Annuler") << 0;
        QTest::newRow("Continuer") << 1;
    }

    void openOrdersAreConfirmed()
    {
        QFETCH(int, answer);
        startService();
        addMember(SignedInShop::uid(), u"T1"_s);
        for (int i = 0; i < 3; ++i) {
            auto t = blankRecord<AllTabale>();
            t->tabid = u"T%1"_s.arg(i + 1);
            storeRecord(Boxes::getTabales(), t);
        }
        auto o = blankRecord<AllVentab>();
        o->tabid = u"T3"_s;
        // Only T3 has an open order with a line, so the warning names table 3 alone.
        o->selecteds = uR"([{"key":0,"pid":"P","nom":"Riz","prix":"500","image":"","qt":"01"}])"_s;
        storeRecord(Boxes::getVentabs(), o);
        // Button 0 is Annuler and 1 is Continuer, as the buttons below are listed.
        alertAnswer = answer;
        startSync();
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, u"Les commandes en cours des tables N° 3 seront perdues."_s);
        QCOMPARE(alerts[0].buttons, (QStringList{u"Annuler"_s, u"Continuer"_s}));
        // Cancelling stops the synchronisation before any request and keeps the order; continuing
        // empties the open orders.
        QCOMPARE(service->requests().isEmpty(), answer == 0);
        QCOMPARE(Boxes::getVentabs()->length(), answer == 0 ? 1 : 0);
    }

    // ---- A replacement cut short ----

    void interruptedReplacementIsFinishedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("resumeFails");
        QTest::newRow("finished at the start") << false;
        QTest::newRow("fails again, then a synchronisation") << true;
    }

    void interruptedReplacementIsFinishedAtTheNextStart()
    {
        QFETCH(bool, resumeFails);
        startService();
        const QString shopid = SignedInShop::shopid();
        // The service's copy, one batch per change: three products, the
        // owner's account, six sales of two P1 each and a receipt of five P2.
        for (const auto &[pid, quant] :
             {std::pair{u"P1"_s, u"50"_s}, std::pair{u"P2"_s, u"30"_s}, std::pair{u"P3"_s, u"10"_s}}) {
            const QJsonObject row{
                {u"pid"_s, pid}, {u"nom"_s, pid}, {u"prix"_s, u"500"_s}, {u"quant"_s, quant}, {u"tpd"_s, u"Produit"_s}};
            QVERIFY(!service->seedChange(shopid, u"product"_s, u"create"_s, row, SignedInShop::token()).isEmpty());
        }
        const QJsonObject member{
            {u"tid"_s, u"T1"_s},       {u"uid"_s, SignedInShop::uid()}, {u"telephone"_s, u"771234567"_s},
            {u"password"_s, u"abc"_s}, {u"lastpass"_s, u"1"_s},         {u"role"_s, u"Gerant"_s},
            {u"actif"_s, u"1"_s}};
        QVERIFY(!service->seedChange(shopid, u"team"_s, u"create"_s, member, SignedInShop::token()).isEmpty());
        for (int n = 0; n < 6; ++n) {
            const QByteArray vid = "V" + QByteArray::number(n);
            QVERIFY(!service
                         ->seedChange(shopid, u"vente"_s, u"create"_s,
                                      QByteArray(R"({"vid":")" + vid
                                                 + R"(","montant":"1000","type":"1","items":[{"pid":"P1",)"
                                                 + R"("nom":"P1","prix":"500","qt":"02","vid":")" + vid + R"("}]})"),
                                      SignedInShop::token())
                         .isEmpty());
        }
        QVERIFY(!service
                     ->seedChange(shopid, u"stock"_s, u"create"_s, QByteArray(R"({"sid":"S1","pid":"P2","quant":"5"})"),
                                  SignedInShop::token())
                     .isEmpty());
        // Three products, one account, six sales and one receipt: 11 batches.
        const int batches = 11;

        // This computer: synchronised the day before, signed in.
        addMember(SignedInShop::uid(), u"T1"_s);
        addProduct(u"OLD"_s, u"1"_s);
        auto ack = std::make_shared<AllIndate>();
        ack->upid = u"S0"_s;
        // An acknowledgement a day before the fixed clock: the last completed synchronisation.
        ack->inid = QString::number(kNine - 24 * 3600 * 1000);
        storeRecord(Boxes::getIndates(), ack);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());

        // The synchronisation stops dead after four batches, as a killed program would.
        cutSyncAfter(4);

        // The next start, on the files as they were left.
        if (resumeFails) {
            service->setFault(u"indates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
        }
        const auto next = restart();
        Startup *startup = next->startup.get();
        QCOMPARE(startup->run(), 0);
        Navigator *window = startup->window();
        // The start opens the synchronisation directly, and its first alert says it is resuming.
        QVERIFY(qobject_cast<MakeUpdates *>(window->currentPage()));
        QCOMPARE(alerts.value(0).text, Startup::resumeText());
        // The tile tells of the last synchronisation that completed, not of the cut one.
        auto tileDay = [] {
            SyncTile tile;
            return tile.findChild<QLabel *>(u"syncDayLabel"_s)->text();
        };
        QCOMPARE(tileDay(), u"09-06-2024 "_s);

        if (resumeFails) {
            QTRY_COMPARE(alerts.size(), 2);
            QCOMPARE(alerts[1].text, MakeUpdates::failureText());
            auto *home = qobject_cast<Home *>(window->currentPage());
            QVERIFY(home);
            auto *line = home->findChild<QLabel *>(u"syncIncompleteLabel"_s);
            QVERIFY(line && !line->isHidden());
            QCOMPARE(line->text(), u"Synchronisation incomplète : synchronisez avant de vendre."_s);
            // The failure leaves the note, so the Home page shows the incomplete line and the tile
            // keeps the older day.
            QVERIFY(PendingReplacement::isPending());
            QCOMPARE(tileDay(), u"09-06-2024 "_s);
            // Until a synchronisation completes: here, one opened from the reports page.
            window->pushFromBottom(new MakeUpdates);
        }
        // Only a completed replacement removes the note and hides the line.
        QTRY_VERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(qobject_cast<Home *>(window->currentPage()));
        QVERIFY(window->currentPage()->findChild<QLabel *>(u"syncIncompleteLabel"_s)->isHidden());
        QCOMPARE(alerts.size(), resumeFails ? 2 : 1);

        // The shop is the service's copy, whole and once, quantities right.
        QCOMPARE(quantOf(u"P1"_s), u"38"_s);
        QCOMPARE(quantOf(u"P2"_s), u"35"_s);
        QCOMPARE(quantOf(u"P3"_s), u"10"_s);
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        QCOMPARE(Boxes::getProducts()->length(), 3);
        QCOMPARE(Boxes::getVentes()->length(), 6);
        QCOMPARE(Boxes::getItems()->length(), 6);
        QCOMPARE(Boxes::getStocks()->length(), 1);
        QCOMPARE(Boxes::getTeams()->length(), 1);
        // One acknowledgement per batch, 11, the one from the day before gone with the rest.
        QCOMPARE(Boxes::getIndates()->length(), batches);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // The tile now shows the fixed clock's day.
        QCOMPARE(tileDay(), u"10-06-2024 "_s);
        QCOMPARE(Preferences::instance().getString(u"connect"_s), Startup::loggedInMarker());
    }

    // A replacement stopped after the boxes were emptied, whose service copy
    // holds no account of the signed-in user, then finished at the next start
    // on a new store over the same files: the account comes back from the
    // note and its "team" create is queued, as without the cut. Its texts
    // and the road's preferences come back as written, a leading U+FEFF
    // included.
    void resumedReplacementKeepsTheUsersAccount_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("a password") << u"abc"_s;
        QTest::newRow("a password that begins with U+FEFF") << u"\ufeffpw"_s;
    }

    void resumedReplacementKeepsTheUsersAccount()
    {
        QFETCH(QString, password);
        startService();
        for (const QString &pid : {u"P1"_s, u"P2"_s, u"P3"_s}) {
            const QJsonObject row{{u"pid"_s, pid}, {u"nom"_s, pid}, {u"prix"_s, u"500"_s}, {u"quant"_s, u"5"_s}};
            QVERIFY(!service->seedChange(SignedInShop::shopid(), u"product"_s, u"create"_s, row, SignedInShop::token())
                         .isEmpty());
        }
        // The user's account with the row's password, and another member, which the download will
        // not bring back.
        addMember(SignedInShop::uid(), u"T1"_s, password);
        addMember(u"OTHER"_s, u"T2"_s);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());

        cutSyncAfter(1);
        // After the first batch, the product one, the teams box has been emptied and nothing has
        // refilled it.
        QCOMPARE(Boxes::getTeams()->length(), 0);
        // A preference of the road whose text begins with U+FEFF.
        auto noted = PendingReplacement::read();
        QVERIFY(noted);
        // A preference added to the note, which begin writes back to disk.
        noted->preferences.append({u"boutique"_s, u"\ufeffChez Awa"_s});
        QVERIFY(PendingReplacement::begin(*noted));
        const auto next = restart();
        Startup *startup = next->startup.get();
        QCOMPARE(startup->run(), 0);
        QTRY_VERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(qobject_cast<Home *>(startup->window()->currentPage()));

        QCOMPARE(Boxes::getProducts()->length(), 3);
        const auto teams = all<AllTeam>(Boxes::getTeams());
        QCOMPARE(teams.size(), size_t(1));
        // The account comes back from the note with its tid, its password as written and its role.
        QCOMPARE(QStringList({teams[0]->uid, teams[0]->tid, teams[0]->password, teams[0]->role}),
                 (QStringList{SignedInShop::uid(), u"T1"_s, password, u"Gerant"_s}));
        QVERIFY(!Boxes::getTeamPass(u"771234567"_s, password).isEmpty());
        QCOMPARE(Preferences::instance().getString(u"boutique"_s), u"\ufeffChez Awa"_s);
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        // Its return is queued once as a team create keyed by its box key.
        QCOMPARE(QStringList({queued[0]->table, queued[0]->action, queued[0]->keyp}),
                 (QStringList{u"team"_s, u"create"_s, QString::number(teams[0]->boxKey())}));
    }

    // A replacement whose last sync fails (EIO) is not finished: its note
    // stays, the synchronisation says why, and the next start finishes it.
    void aReplacementWhoseLastSyncFailsStaysNoted()
    {
        startService();
        for (const QString &pid : {u"P1"_s, u"P2"_s}) {
            const QJsonObject row{{u"pid"_s, pid}, {u"nom"_s, pid}, {u"prix"_s, u"500"_s}, {u"quant"_s, u"5"_s}};
            QVERIFY(!service->seedChange(SignedInShop::shopid(), u"product"_s, u"create"_s, row, SignedInShop::token())
                         .isEmpty());
        }
        addMember(SignedInShop::uid(), u"T1"_s);
        addProduct(u"OLD"_s, u"1"_s);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        RefusingFileSystem files;
        // Only syncs of the indates file fail; every other file syncs through the real file
        // system.
        files.sync = [](BoxFileSystem::File &real, const QString &path, bool metadata, QString *error) {
            if (QFileInfo(path).baseName() == u"indates"_s) {
                *error = u"Input/output error"_s;
                return false;
            }
            return real.sync(metadata, error);
        };
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });

        startSync();
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QTRY_COMPARE(alerts.size(), 1);
        // The failure text names the disk's error.
        QCOMPARE(alerts[0].text, MakeUpdates::failureText(u"Input/output error"_s));
        QVERIFY(PendingReplacement::isPending());
        // The Home page shows the incomplete line.
        QVERIFY(!nav->currentPage()->findChild<QLabel *>(u"syncIncompleteLabel"_s)->isHidden());

        // The next start, the disk working again, finishes it.
        const auto next = restart();
        Startup *startup = next->startup.get();
        QCOMPARE(startup->run(), 0);
        // The next start, whose disk works again, opens the synchronisation directly.
        QVERIFY(qobject_cast<MakeUpdates *>(startup->window()->currentPage()));
        QTRY_VERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(qobject_cast<Home *>(startup->window()->currentPage()));
        QCOMPARE(quantOf(u"P1"_s), u"5"_s);
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        QCOMPARE(Boxes::getProducts()->length(), 2);
        // The user's account, kept by the note, went up once and came back once.
        QCOMPARE(all<AllTeam>(Boxes::getTeams()).size(), size_t(1));
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // Counts the team changes in the service's log: the account went up once.
        int teams = 0;
        for (const StandinChange &c : service->changeLog(SignedInShop::shopid())) {
            teams += c.table == u"team"_s ? 1 : 0;
        }
        QCOMPARE(teams, 1);
    }

    // The preferences' write, or their sync, refused as the download ends:
    // the file is as it was, the synchronisation names the disk's error, the
    // replacement stays noted, and the next start, still signed in, finishes it.
    void refusedPreferencesKeepTheReplacementNoted_data()
    {
        QTest::addColumn<bool>("sync");
        QTest::newRow("their write") << false;
        QTest::newRow("their sync") << true;
    }

    void refusedPreferencesKeepTheReplacementNoted()
    {
        QFETCH(bool, sync);
        startService();
        const int batches = seedSmallShop();
        QVERIFY(batches > 0);
        addMember(SignedInShop::uid(), u"T1"_s);
        addProduct(u"OLD"_s, u"1"_s);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        // The preferences file's bytes before the synchronisation, compared after it.
        QFile file(shop->prefs().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const QString error = sync ? u"Input/output error"_s : u"No space left on device"_s;
        RefusingFileSystem files;
        // Writes to the preferences file fail, or its sync does when sync is true, with the error
        // the row names.
        files.failFiles([](const QString &path) { return path.contains(u"preferences.json"_s); }, sync, error);
        shop->prefs().setFileSystem(&files);
        // The guard puts the real file system back even when the test fails early.
        const auto ownFiles = qScopeGuard([this] { shop->prefs().setFileSystem(nullptr); });

        startSync();
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, MakeUpdates::failureText(error));
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QVERIFY(PendingReplacement::isPending());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The failed write left the preferences file byte for byte as it was.
        QCOMPARE(file.readAll(), before);
        file.close();

        // The next start reads the file back, the disk working again.
        shop->prefs().setFileSystem(nullptr);
        // The preferences are loaded back from the file before the next start.
        QVERIFY(shop->prefs().load());
        const auto next = restart();
        QCOMPARE(next->startup->run(), 0);
        Navigator *window = next->startup->window();
        QVERIFY(qobject_cast<MakeUpdates *>(window->currentPage()));
        QTRY_VERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(qobject_cast<Home *>(window->currentPage()));
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(alerts.size(), 2); // the start's word that it resumes
        QCOMPARE(shop->prefs().getString(u"connect"_s), Startup::loggedInMarker());
        // P1 starts at 10 at the service and its one sale takes 2: 8.
        QCOMPARE(quantOf(u"P1"_s), u"8"_s);
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        QCOMPARE(Boxes::getIndates()->length(), batches);
    }

    // A replacement that added the user's account back and queued it, then
    // stopped on the preferences the disk refused, is finished by the next
    // download with no upload between: her account is here once, and
    // queued once.
    void keptAccountIsQueuedOnceAfterACut()
    {
        startService();
        const QJsonObject row{{u"pid"_s, u"P1"_s}, {u"nom"_s, u"P1"_s}, {u"prix"_s, u"500"_s}, {u"quant"_s, u"5"_s}};
        QVERIFY(!service->seedChange(SignedInShop::shopid(), u"product"_s, u"create"_s, row, SignedInShop::token())
                     .isEmpty());
        addMember(SignedInShop::uid(), u"T1"_s);
        RefusingFileSystem files;
        files.failFiles([](const QString &path) { return path.contains(u"preferences.json"_s); }, false,
                        u"No space left on device"_s);
        shop->prefs().setFileSystem(&files);
        auto ownFiles = qScopeGuard([this] { shop->prefs().setFileSystem(nullptr); });
        ShopDownload::Request cut = request();
        // The download is asked to write a preference at its end; the refused write makes it
        // Unfinished.
        cut.preferences = {{u"connect"_s, Startup::loggedInMarker()}};
        QCOMPARE(download(cut)->outcome, ShopDownload::Outcome::Unfinished);
        // The account had already been added back and queued before the refusal.
        QCOMPARE(Boxes::getUpdates()->length(), 1);

        // The guard is dismissed because the next line puts the real file system back by hand.
        ownFiles.dismiss();
        shop->prefs().setFileSystem(nullptr);
        const std::optional<ShopDownload::Result> finished = download(request());
        QVERIFY(finished.has_value());
        QCOMPARE(finished->outcome, ShopDownload::Outcome::Replaced);
        QCOMPARE(Boxes::getProducts()->length(), 1);
        const auto teams = all<AllTeam>(Boxes::getTeams());
        QCOMPARE(teams.size(), size_t(1));
        QCOMPARE(teams[0]->tid, u"T1"_s);
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(QStringList({queued[0]->table, queued[0]->action}), (QStringList{u"team"_s, u"create"_s}));
        // The one queued create is the account's, its tid T1.
        QCOMPARE(queued[0]->data->front().toMap().value(u"tid"_s).toText(), u"T1"_s);
    }

    // Every write to one box refused during the download: the replacement
    // stops there and stays noted, the synchronisation names the disk's
    // error, and once the disk takes writes again the same run's next
    // synchronisation, or the next start, fills the box again.
    void aRefusedBoxKeepsTheReplacementNotedUntilItIsFinished_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("restarted");
        // Five boxes, each refused both ways: ten rows.
        for (const char *box : {"allsventttes", "items", "prodcts", "stocks", "indates"}) {
            QTest::addRow("%s, the next synchronisation", box) << QString::fromLatin1(box) << false;
            QTest::addRow("%s, the next start", box) << QString::fromLatin1(box) << true;
        }
    }

    void aRefusedBoxKeepsTheReplacementNotedUntilItIsFinished()
    {
        QFETCH(QString, box);
        QFETCH(bool, restarted);
        startService();
        const int batches = seedSmallShop();
        QVERIFY(batches > 0);
        addMember(SignedInShop::uid(), u"T1"_s);
        addProduct(u"OLD"_s, u"1"_s);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        RefusingFileSystem files;
        // Every write to the file whose base name is the box refuses.
        files.refuses = [box](const QString &path) { return QFileInfo(path).baseName() == box; };
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });

        startSync();
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, MakeUpdates::failureText(u"No space left on device"_s));
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QVERIFY(PendingReplacement::isPending());
        QTRY_VERIFY(!SessionWork::instance().isBusy());

        // From here the disk takes writes again.
        files.refuses = nullptr; // the disk takes writes again
        Navigator *window = nav.get();
        std::unique_ptr<Restart> next;
        if (restarted) {
            next = restart();
            QCOMPARE(next->startup->run(), 0);
            window = next->startup->window();
            QVERIFY(qobject_cast<MakeUpdates *>(window->currentPage()));
        } else {
            startSync();
        }
        QTRY_VERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(qobject_cast<Home *>(window->currentPage()));
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(alerts.size(), restarted ? 2 : 1); // the start's word that it resumes
        // P1: 10 less the sale's 2 is 8; P2: 5 plus the receipt's 5 is 10.
        QCOMPARE(quantOf(u"P1"_s), u"8"_s);
        QCOMPARE(quantOf(u"P2"_s), u"10"_s);
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        QCOMPARE(Boxes::getProducts()->length(), 2);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(Boxes::getItems()->length(), 1);
        QCOMPARE(Boxes::getStocks()->length(), 1);
        QCOMPARE(Boxes::getTeams()->length(), 1);
        // One acknowledgement per seeded batch, five, and the queue empty.
        QCOMPARE(Boxes::getIndates()->length(), batches);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // A disk refusal before any batch is applied names the disk's error too:
    // the folder's sync as the note is written, the note's own write, the
    // emptying of a box, or, before the download, taking the changes sent
    // off the queue.
    void aRefusalAtTheStartNamesTheDisksError_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("noted"); // the replacement noted, stays so
        // The note is taken back: a write whose folder sync failed is no write.
        QTest::newRow("the folder's sync as the note is written") << u"folder"_s << u"Input/output error"_s << false;
        // The note's own write refused, so the replacement never begins.
        QTest::newRow("the note's write") << u"note"_s << u"No space left on device"_s << false;
        QTest::newRow("emptying a box") << u"emptying"_s << u"Input/output error"_s << true;
        QTest::newRow("the queue's shortening after the upload") << u"queue"_s << u"Input/output error"_s << false;
    }

    void aRefusalAtTheStartNamesTheDisksError()
    {
        QFETCH(QString, step);
        QFETCH(QString, error);
        QFETCH(bool, noted);
        startService();
        QVERIFY(seedSmallShop() > 0);
        addMember(SignedInShop::uid(), u"T1"_s);
        addProduct(u"OLD"_s, u"1"_s);
        if (step == u"queue"_s) {
            queueChange(u"A"_s, u"product"_s, u"0"_s);
        }
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        RefusingFileSystem files;
        // In the queue step the emptying refused is the queue's box after the upload; in the
        // others it is the stocks box.
        const QString emptied = step == u"queue"_s ? u"updatess.box"_s : u"stocks.box"_s;
        if (step == u"folder"_s) {
            // Every directory sync fails with the row's error.
            files.syncsDirectory = [error](const QString &, QString *why) {
                *why = error;
                return false;
            };
        } else if (step == u"note"_s) {
            // Refuses any file whose name begins with the note's name, so its temporary file as
            // well.
            files.refuses = [](const QString &path) {
                return QFileInfo(path).fileName().startsWith(PendingReplacement::fileName());
            };
        } else {
            files.truncate
                = [emptied, error](BoxFileSystem::File &real, const QString &path, qint64 size, QString *why) {
                      // Only a truncation to zero of that one file fails; every other goes
                      // through.
                      if (size == 0 && QFileInfo(path).fileName() == emptied) {
                          *why = error;
                          return false;
                      }
                      return real.truncate(size, why);
                  };
        }
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });

        startSync();
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, MakeUpdates::failureText(error));
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(PendingReplacement::isPending(), noted);
        // Only in the emptying row is the local product gone: the replacement had started and is
        // still noted.
        QCOMPARE(quantOf(u"OLD"_s), step == u"emptying"_s ? u"<none>"_s : u"1"_s);
        QCOMPARE(Boxes::getStocks()->length(), 0);
        // The queue step keeps its change, since taking it off the queue failed.
        QCOMPARE(Boxes::getUpdates()->length(), step == u"queue"_s ? 1 : 0);
    }

    // The note keeps its texts as written, a leading U+FEFF included; it is
    // the compact object Qt's JSON wrote, and a note Qt's JSON wrote reads.
    void theNoteKeepsItsTextsAsWritten_data()
    {
        QTest::addColumn<bool>("writtenByQt");
        QTest::newRow("written now") << false;
        QTest::newRow("written by Qt's JSON") << true;
    }

    void theNoteKeepsItsTextsAsWritten()
    {
        QFETCH(bool, writtenByQt);
        const QString bom(QChar(0xFEFF));
        // The shop id, two preferences, the last synchronisation, the account's uid and the
        // account's three fields, each but the uid with a leading BOM.
        const PendingReplacement::State state{bom + u"S1"_s,
                                              {{u"boutique"_s, bom + u"Chez Awa"_s}, {bom + u"k"_s, u"é"_s}},
                                              bom + u"1718000000000"_s,
                                              u"U1"_s,
                                              {bom + u"pw"_s, u"T1"_s, u""_s}};
        QJsonArray preferences;
        for (const auto &[key, value] : state.preferences) {
            preferences.append(QJsonArray{key, value});
        }
        // QJsonObject keeps its keys sorted, so the compact text to match starts with account and
        // ends with shopid.
        const QByteArray byQt = QJsonDocument(QJsonObject{{u"shopid"_s, state.shopid},
                                                          {u"preferences"_s, preferences},
                                                          {u"lastSync"_s, state.lastSync},
                                                          {u"accountUid"_s, state.accountUid},
                                                          {u"account"_s, QJsonArray::fromStringList(state.account)}})
                                    .toJson(QJsonDocument::Compact);
        QFile note(QDir(BoxStore::instance()->directory()).filePath(PendingReplacement::fileName()));
        if (writtenByQt) {
            QVERIFY(note.open(QIODevice::WriteOnly));
            QCOMPARE(note.write(byQt), byQt.size());
            note.close();
        } else {
            QVERIFY(PendingReplacement::begin(state));
            QVERIFY(note.open(QIODevice::ReadOnly));
            // The note written by begin is byte for byte what Qt's JSON wrote.
            QCOMPARE(note.readAll(), byQt);
            note.close();
        }
        // Whichever wrote it, reading gives back every field as it was, the BOMs included.
        const auto read = PendingReplacement::read();
        QVERIFY(read);
        QCOMPARE(read->shopid, state.shopid);
        QCOMPARE(read->preferences, state.preferences);
        QCOMPARE(read->lastSync, state.lastSync);
        QCOMPARE(read->accountUid, state.accountUid);
        QCOMPARE(read->account, state.account);
    }

    // A folder where the note goes: the synchronisation fails with its
    // message and changes nothing; the start's clearing moves it out of the
    // way, and the next synchronisation completes.
    void aFolderInTheNotesPlaceFailsOnceThenIsCleared_data()
    {
        QTest::addColumn<bool>("holdsAFile");
        QTest::newRow("empty folder: removed") << false;
        QTest::newRow("folder with a file: moved aside") << true;
    }

    void aFolderInTheNotesPlaceFailsOnceThenIsCleared()
    {
        QFETCH(bool, holdsAFile);
        startService();
        const QJsonObject row{{u"pid"_s, u"P1"_s}, {u"nom"_s, u"P1"_s}, {u"prix"_s, u"500"_s}, {u"quant"_s, u"5"_s}};
        QVERIFY(!service->seedChange(SignedInShop::shopid(), u"product"_s, u"create"_s, row, SignedInShop::token())
                     .isEmpty());
        addProduct(u"OLD"_s, u"1"_s);
        const QDir data(BoxStore::instance()->directory());
        // A directory with the note's name, which the note's rename cannot replace.
        QVERIFY(data.mkpath(PendingReplacement::fileName()));
        if (holdsAFile) {
            QFile inside(data.filePath(PendingReplacement::fileName() + u"/kept.txt"_s));
            QVERIFY(inside.open(QIODevice::WriteOnly));
            inside.write("kept");
        }
        QVERIFY(!PendingReplacement::isPending()); // a folder is no note

        startSync();
        QTRY_COMPARE(alerts.size(), 1);
        const QString note = data.filePath(PendingReplacement::fileName());
        // The temporary note cannot be renamed over a directory: the message names the path and
        // the system's text for EISDIR.
        QCOMPARE(alerts[0].text,
                 MakeUpdates::failureText(
                     u"Could not rename %1.tmp: %2"_s.arg(note, QString::fromLocal8Bit(std::strerror(EISDIR)))));
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(quantOf(u"OLD"_s), u"1"_s);

        // The start's clearing removes an empty directory and moves one that holds files aside.
        QVERIFY(PendingReplacement::clearBlockers());
        QVERIFY(!QFileInfo::exists(data.filePath(PendingReplacement::fileName())));
        const QStringList aside = data.entryList({PendingReplacement::fileName() + u".aside-*"_s}, QDir::Dirs);
        // The aside copy exists only when the directory held a file, and that file is still inside
        // it.
        QCOMPARE(aside.size(), holdsAFile ? 1 : 0);
        if (holdsAFile) {
            QVERIFY(QFileInfo::exists(data.filePath(aside[0] + u"/kept.txt"_s)));
        }

        startSync();
        // The next synchronisation completes: one batch acknowledged, the local product replaced.
        QTRY_COMPARE(Boxes::getIndates()->length(), 1);
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(quantOf(u"OLD"_s), u"<none>"_s);
        QCOMPARE(quantOf(u"P1"_s), u"5"_s);
        QVERIFY(!PendingReplacement::isPending());
        QCOMPARE(alerts.size(), 1);
    }

    // ---- Work in flight and session changes ----

    // A session change runs once nothing holds, in the order asked; one that
    // starts work makes the next wait again; a waiter whose context died is
    // dropped; a moved hold is released once.
    void sessionChangesWaitForEveryHold()
    {
        SessionWork &work = SessionWork::instance();
        QVERIFY(!work.isBusy());
        QStringList order;
        SessionWork::Hold sale = work.hold(u"sale"_s);
        SessionWork::Hold upload = work.hold(u"upload"_s);
        SessionWork::Hold switching;
        // Waiters run in the order asked, once no hold is left.
        work.whenIdle(this, [&order] { order << u"logout"_s; });
        auto *gone = new QObject;
        // The waiter's context is deleted before anything is released, so it must never run.
        work.whenIdle(gone, [&order] { order << u"gone"_s; });
        delete gone;
        // This waiter takes a hold of its own, so the waiter after it has to wait again.
        work.whenIdle(this, [&] {
            order << u"switch"_s;
            switching = work.hold(u"switch"_s);
        });
        work.whenIdle(this, [&order] { order << u"after the switch"_s; });

        sale.release();
        // Moving the hold leaves upload empty; releasing it releases nothing, so only moved's
        // release counts.
        SessionWork::Hold moved = std::move(upload);
        upload.release();
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        // Only the moved hold is still running.
        QCOMPARE(work.running(), QStringList{u"upload"_s});
        moved.release();
        // The logout and the switch run; the last waiter waits on the switch's hold.
        QTRY_COMPARE(order, (QStringList{u"logout"_s, u"switch"_s}));
        QVERIFY(work.isBusy());
        switching.release();
        QTRY_COMPARE(order, (QStringList{u"logout"_s, u"switch"_s, u"after the switch"_s}));
        QVERIFY(!work.isBusy());
    }

    // ---- The sync tile ----

    void syncTileShowsTheLastAcknowledgement()
    {
        auto *tile = new SyncTile;
        nav->replaceAll(tile);
        auto *icon = tile->findChild<QLabel *>(u"syncIconLabel"_s);
        // The icon is 26 pixels with no acknowledgement and the day is hidden.
        QCOMPARE(icon->font().pixelSize(), 26);
        QVERIFY(tile->findChild<QLabel *>(u"syncDayLabel"_s)->isHidden());
        // Two acknowledgements an hour apart; the tile shows the later one.
        for (const qint64 inid : {kNine - 3600000, kNine}) {
            auto i = std::make_shared<AllIndate>();
            i->upid = u"S"_s;
            i->inid = QString::number(inid);
            storeRecord(Boxes::getIndates(), i);
        }
        tile->rebuild();
        // With an acknowledgement the icon shrinks to 20 pixels and the day and time appear.
        QCOMPARE(icon->font().pixelSize(), 20);
        QCOMPARE(tile->findChild<QLabel *>(u"syncDayLabel"_s)->text(), u"10-06-2024 "_s);
        QCOMPARE(tile->findChild<QLabel *>(u"syncTimeLabel"_s)->text(), u"09:00"_s);
    }

    void syncTileOpensTheSynchronisationOnce()
    {
        startService();
        addMember(SignedInShop::uid(), u"T1"_s);
        auto *chart = new Chart;
        nav->replaceAll(chart);
        auto *button = chart->findChild<QPushButton *>(u"syncButton"_s);
        QVERIFY(button);
        // Offline, the tile only alerts; no page is pushed.
        shop->connectivity().setReachable(false);
        click(button);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts[0].text, Alerts::noInternetAlert().text);
        QCOMPARE(nav->pages().size(), 1);

        // Online: the synchronisation slides in; a second tap while it runs opens nothing more.
        service->setFault(u"indates"_s, StandinFault{200, "[]", "application/json", 500, false, 1});
        shop->connectivity().setReachable(true);
        click(button);
        QTRY_VERIFY(qobject_cast<MakeUpdates *>(nav->currentPage()));
        const int checks = shop->connectivity().checks();
        // button->click, since the page lies under the screen and a mouse click at its place would
        // not reach it.
        button->click(); // the page lies under the synchronisation screen
        // The second tap did its connectivity check.
        QTRY_VERIFY(shop->connectivity().checks() > checks);
        QCoreApplication::processEvents();
        // Still only the Chart page and one synchronisation screen.
        QCOMPARE(nav->pages().size(), 2);
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // One download request in all.
        QCOMPARE(service->requests(u"indates"_s).size(), 1);
    }

    // The screen reads the session's token from the credential service,
    // which answers through a nested event loop; an event of that loop
    // replaces the screen. The screen lives until the answer is in, then
    // goes without starting anything.
    void syncScreenReplacedWhileTheTokenIsReadStartsNothing()
    {
        startService();
        addMember(SignedInShop::uid(), u"T1"_s);
        auto credentials = std::make_shared<WaitingCredentialStore>();
        credentials->put(Preferences::tokenKey(), SignedInShop::token());
        // A separate preferences file whose token comes only from the waiting credential store.
        Preferences waiting(QDir(shop->dir().path()).filePath(u"waiting.json"_s), credentials);
        QVERIFY(waiting.load());
        const QStringList keys = shop->prefs().keys();
        for (const QString &key : keys) {
            // Every key but the token is copied, so the screen has to ask the credential store for
            // it.
            if (key != Preferences::tokenKey()) {
                waiting.setString(key, shop->prefs().getString(key));
            }
        }
        Preferences::setInstance(&waiting);
        // The guard puts the shop's own preferences back even when the test fails early.
        const auto restore = qScopeGuard([this] { Preferences::setInstance(&shop->prefs()); });

        nav->replaceAll(new QWidget);
        nav->pushFromBottom(new MakeUpdates);
        QPointer<QWidget> screen = nav->currentPage();
        QVERIFY(qobject_cast<MakeUpdates *>(screen));
        // Runs inside the credential store's nested loop and replaces the screen with Home.
        credentials->meanwhile = [this] { nav->replaceWithHome(); };
        bool aliveAtAnswer = false;
        // Records whether the screen was still alive when the answer came.
        credentials->answered = [&aliveAtAnswer, &screen] { aliveAtAnswer = !screen.isNull(); };
        QTRY_VERIFY(!screen);
        // One wait for the token only.
        QCOMPARE(credentials->waits(), 1);
        QVERIFY(aliveAtAnswer);
        QVERIFY(qobject_cast<Home *>(nav->currentPage()));
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCoreApplication::processEvents();
        // Nothing was sent or asked: the replaced screen started no work.
        QVERIFY(service->requests(u"updates"_s).isEmpty());
        QVERIFY(service->requests(u"indates"_s).isEmpty());
        QVERIFY(alerts.isEmpty());
    }

    // The ring fills with the answer received, turns while it is checked,
    // then fills again with the batches applied.
    void syncScreenShowsHowFarItIs()
    {
        startService();
        addMember(SignedInShop::uid(), u"T1"_s);
        const Json product = parse(R"([{"table":"product","action":"create","data":[{"pid":"NEW"}]}])");
        const QByteArray body
            = JsonText::write(Json::array({batchOf(u"1"_s, u"U1"_s, product), batchOf(u"2"_s, u"U2"_s, Json::array()),
                                           batchOf(u"3"_s, u"U3"_s, Json::array())}));
        service->setDownloadBody(body);
        startSync();
        auto *screen = qobject_cast<MakeUpdates *>(nav->currentPage());
        QVERIFY(screen);
        QPointer<BusyIndicator> ring = screen->findChild<BusyIndicator *>(u"syncBusyIndicator"_s);
        QVERIFY(ring);
        // -1 before any report.
        QCOMPARE(ring->progress(), -1.0);
        struct Seen {
            ShopDownload::Stage stage;
            qint64 done;
            qint64 total;
            qreal shown;
        };
        QList<Seen> seen;
        // Connected after the screen's own: the ring has taken each report when this runs.
        connect(&ShopDownload::instance(), &ShopDownload::progressed, this,
                [&seen, ring](ShopDownload::Stage stage, qint64 done, qint64 total) {
                    // -2 marks a report that came after the ring was gone.
                    seen.append({stage, done, total, ring ? ring->progress() : -2.0});
                });
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QVERIFY(!seen.isEmpty());
        QList<ShopDownload::Stage> stages;
        for (const Seen &s : seen) {
            if (stages.isEmpty() || stages.last() != s.stage) {
                stages.append(s.stage);
            }
            // Each report leaves the ring at done over total, or at -1 while total is 0, as in
            // checking.
            QCOMPARE(s.shown, s.total > 0 ? qreal(s.done) / qreal(s.total) : -1.0);
        }
        QCOMPARE(stages,
                 (QList<ShopDownload::Stage>{ShopDownload::Stage::Receiving, ShopDownload::Stage::Checking,
                                             ShopDownload::Stage::Applying}));
        const auto last = [&seen](ShopDownload::Stage stage) {
            Seen out{};
            for (const Seen &s : seen) {
                if (s.stage == stage) {
                    out = s;
                }
            }
            return out;
        };
        // Receiving counts the body's bytes, up to its whole size.
        QCOMPARE(last(ShopDownload::Stage::Receiving).total, qint64(body.size()));
        QCOMPARE(last(ShopDownload::Stage::Receiving).done, qint64(body.size()));
        QCOMPARE(last(ShopDownload::Stage::Checking).total, qint64(0));
        // Applying counts the batches, three, up to three.
        QCOMPARE(last(ShopDownload::Stage::Applying).total, qint64(3));
        QCOMPARE(last(ShopDownload::Stage::Applying).done, qint64(3));
        QCOMPARE(last(ShopDownload::Stage::Applying).shown, 1.0);
        QCOMPARE(Boxes::getProduct(u"NEW"_s).size(), 1);
    }

    void ringDrawsTheShareDone()
    {
        const QColor blue(0xFF003FA2);
        // A 32-pixel ring, centre at 16, with its track at radius 12.
        BusyIndicator ring(32, blue);
        // The colour on the ring (radius 12 from the centre) at a clock angle, 0 at twelve o'clock.
        const auto at = [&ring](int degrees) {
            const qreal r = qDegreesToRadians(qreal(degrees));
            // The pixel at that angle: at 45 degrees x = 16 + 12 × 0.707 ≈ 24 and y = 16 - 8.49 ≈
            // 8.
            return ring.grab().toImage().pixelColor(qRound(16 + 12 * std::sin(r)), qRound(16 - 12 * std::cos(r))).rgb();
        };
        // A quarter done: from twelve to three o'clock.
        ring.setProgress(0.25);
        QCOMPARE(ring.progress(), 0.25);
        // Done from twelve to three o'clock, the rest a faint track.
        QCOMPARE(at(45), blue.rgb());
        // At 200 and 300 degrees both lie on the undone track, so they match each other and differ
        // from the done colour.
        QVERIFY(at(200) != blue.rgb());
        QCOMPARE(at(200), at(300));
        // Progress above 1 is held at 1, and the whole ring shows as done.
        ring.setProgress(2);
        QCOMPARE(ring.progress(), 1.0);
        QCOMPARE(at(300), blue.rgb());
    }

    // ---- Open orders ----

    void openOrdersNameTheirTables()
    {
        for (int i = 0; i < 5; ++i) {
            auto t = blankRecord<AllTabale>();
            t->tabid = u"T%1"_s.arg(i + 1);
            storeRecord(Boxes::getTabales(), t);
        }
        auto order = [](const QString &tabid, const QString &vid, const QByteArray &selecteds) {
            auto o = blankRecord<AllVentab>();
            o->tabid = tabid;
            o->vid = vid;
            o->selecteds = QString::fromUtf8(selecteds);
            storeRecord(Boxes::getVentabs(), o);
        };
        const QByteArray line = R"([{"key":0,"pid":"P","nom":"Riz","prix":"500","image":"","qt":"01"}])";
        // T5 and T2 have open orders; T3's is paid, since it has a vid, and T4's has no lines.
        order(u"T5"_s, u""_s, line);
        order(u"T2"_s, u""_s, line);
        order(u"T3"_s, u"V1"_s, line); // paid
        order(u"T4"_s, u""_s, "[]");   // empty
        // Only the open, unpaid, non-empty orders count, and their table numbers come sorted
        // although T5 was stored first.
        QCOMPARE(OpenOrders::tableNumbers(), (QList<int>{2, 5}));
        QCOMPARE(OpenOrders::warning({2, 5}), u"Les commandes en cours des tables N° 2, 5 seront perdues."_s);
    }
};

// One QApplication for every test, built by the macro before the test object runs.
QTEST_MAIN(TestSync)
#include "tst_sync.moc"
