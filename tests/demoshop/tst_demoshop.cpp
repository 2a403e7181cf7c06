/*
 * Checks that DemoShop::write fills a data directory with a working demo shop. Each test first
 * points the program at a service through VUNO_SERVICE_URL: either a StandinService on a port it
 * picks, or closedServiceUrl() so nothing answers. It then writes into a TempDataDir and reopens
 * the folder through Opened. From there it checks preferences, local records, the service's change
 * log and, once, the shell's home page. The URL must be set before write, and every Boxes check
 * runs while an Opened holds the store and the installed preferences.
 */
#include "closedport.h"
#include "demoshop.h"
#include "recordstore.h"

#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "navigation/src/navbar.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/serviceendpoint.h"
#include "platform/prefs/preferences.h"
#include "standinservice.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/shopdownload.h"
#include "sync/syncboxes.h"
#include "tempdatadir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Checks the EAN-13 check digit: the first twelve digits are weighted 1,3,1,3… from the left and
// summed. For 4006381333931 the sum is 89, so the check is (10 − 9) % 10 = 1, which matches the
// last digit.
bool validEan13(const QString &code)
{
    if (code.size() != 13) {
        return false;
    }
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += code.at(i).digitValue() * (i % 2 ? 3 : 1);
    }
    // The outer % 10 turns a remainder of 0 into check digit 0 rather than 10.
    return code.at(12).digitValue() == (10 - sum % 10) % 10;
}

} // namespace

class TestDemoShop : public QObject
{
    Q_OBJECT

private:
    // Opens what the demo wrote, the way the program does at start-up.
    struct Opened {
        // Built from the same directory the demo wrote into, so the Boxes queries below read the
        // demo's records.
        RecordStore store;
        std::unique_ptr<Preferences> prefs;
        // Loads the default preferences and installs them as the global instance, so code reading
        // Preferences sees what the demo saved.
        explicit Opened(const QString &dir)
            : store(dir)
        {
            prefs = Preferences::createDefault();
            prefs->load();
            Preferences::setInstance(prefs.get());
        }
        // Clears the global pointer before the owned prefs is destroyed, so no later test reaches
        // a deleted object.
        ~Opened() { Preferences::setInstance(nullptr); }
    };

private slots:
    // QtTest calls this after every test function, so one test's service address never leaks into
    // the next.
    void cleanup() { qunsetenv("VUNO_SERVICE_URL"); }

    // Each row runs the test once, for a plain shop and for a restaurant.
    void signsUpAndCreatesTheShopOnTheService_data()
    {
        QTest::addColumn<bool>("restaurant");
        QTest::newRow("shop") << false;
        QTest::newRow("restaurant") << true;
    }

    void signsUpAndCreatesTheShopOnTheService()
    {
        QFETCH(bool, restaurant);
        StandinService service;
        // The test reads the address back from url() instead of fixing a port.
        QVERIFY(service.start(0));
        qputenv("VUNO_SERVICE_URL", service.url().toString().toUtf8());
        TempDataDir dir;

        DemoShop::Options options;
        options.directory = dir.path();
        options.restaurant = restaurant;
        options.password = u"demo-pass"_s;
        const DemoShop::Result result = DemoShop::write(options);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.online);

        Opened opened(dir.path());
        Preferences &prefs = *opened.prefs;
        QCOMPARE(prefs.getString(u"connect"_s), QStringLiteral(VUNO_LOGGED_IN_MARKER_TEXT));
        QCOMPARE(prefs.getString(u"shopid"_s), result.shopid);
        // The business type differs by row: "5" for a restaurant, "1" for a shop.
        QCOMPARE(prefs.getString(u"typebise"_s), restaurant ? u"5"_s : u"1"_s);
        QCOMPARE(prefs.getString(u"role"_s), u"4"_s);
        const QString token = prefs.getString(u"token"_s);
        QVERIFY(!token.isEmpty());
        for (const QString &key : {u"uid"_s, u"boutique"_s, u"ntel"_s, u"adresseb"_s, u"tva"_s, u"device"_s}) {
            QVERIFY2(!prefs.getString(key).isEmpty(), qPrintable(key));
        }
        // The token lives in the credential store, never in the plain file.
        QFile file(prefs.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(token.toUtf8()));

        // The service knows this token as the shop's owner.
        const HttpResponse answer = HttpClient::instance().postMultipartAndWait(
            ServiceEndpoint::url(u"getShop"_s), {{u"token"_s, token}, {u"shopid"_s, result.shopid}});
        QCOMPARE(answer.status, 200);
        // The same request with a foreign token must be refused. This shows the 200 above depends
        // on the token, not just on the shop id.
        const HttpResponse stranger = HttpClient::instance().postMultipartAndWait(
            ServiceEndpoint::url(u"getShop"_s), {{u"token"_s, u"not-a-token"_s}, {u"shopid"_s, result.shopid}});
        QCOMPARE(stranger.status, 403);

        // The owner is a manager who can log in locally.
        const QString uid = prefs.getString(u"uid"_s);
        const Boxes::Teams team = Boxes::getUserTeam(uid);
        QCOMPARE(team.size(), 1);
        QCOMPARE(team.constFirst()->role, u"Gerant"_s);
        // The local login matches the phone digits with the hex SHA-1 of the password given in the
        // options.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash("demo-pass", QCryptographicHash::Sha1).toHex());
        QCOMPARE(Boxes::getTeamPass(result.phoneDigits, digest).size(), 1);

        const auto products = Boxes::getProducts()->records<AllProduct>();
        QCOMPARE(products.size(), 12u);
        QSet<QString> codes;
        for (const auto &p : products) {
            QVERIFY2(validEan13(p->upcean), qPrintable(p->upcean));
            QVERIFY(!p->prix.isEmpty());
            // Products carry a typec value only in the restaurant row.
            QCOMPARE(p->typec.isEmpty(), !restaurant);
            codes.insert(p->upcean);
        }
        // Twelve distinct codes among twelve products means no barcode is repeated.
        QCOMPARE(codes.size(), 12);
        QCOMPARE(Boxes::getAllClients().size(), 2);
        QCOMPARE(Boxes::getTabales()->length(), restaurant ? 2 : 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // The service holds one create per record: the owner's contact and account, the
        // products, the customers and the tables.
        const auto log = service.changeLog(result.shopid);
        // 2 owner records + 12 products + 2 customers = 16. The restaurant adds its 2 tables,
        // giving 18.
        QCOMPARE(log.size(), restaurant ? 18 : 16);
        for (const StandinChange &change : log) {
            QCOMPARE(change.action, u"create"_s);
        }

        // The shell opens with its five entries.
        Navigator nav;
        nav.resize(1224, 800);
        nav.show();
        nav.replaceWithHome();
        auto *home = qobject_cast<Home *>(nav.currentPage());
        QVERIFY(home);
        // Entries are named navEntry1Button up to navEntry<pageCount>Button, and each must be
        // visible.
        for (int n = 1; n <= Home::pageCount; ++n) {
            QVERIFY(home->findChild<NavBarItem *>(u"navEntry%1Button"_s.arg(n))->isVisible());
        }
        // The page first on view depends on the business type.
        QCOMPARE(QString::fromLatin1(home->pageOnView()->metaObject()->className()),
                 restaurant ? u"Resto"_s : u"Dashboards"_s);
    }

    void worksOfflineWhenNoServiceAnswers()
    {
        // With no service answering, write must fall back to its offline path instead of failing.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        TempDataDir dir;
        DemoShop::Options options;
        options.directory = dir.path();
        const DemoShop::Result result = DemoShop::write(options);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(!result.online);
        QVERIFY(!result.serviceNote.isEmpty());
        // No password was set in the options, so the result reports one of ten characters.
        QCOMPARE(result.password.size(), 10);
        // Offline, the service's side of the data is written to this file inside the shop's
        // folder.
        QCOMPARE(result.serviceFile, QDir(dir.path()).filePath(u"standin-service.sqlite"_s));

        Opened opened(dir.path());
        QCOMPARE(opened.prefs->getString(u"connect"_s), QStringLiteral(VUNO_LOGGED_IN_MARKER_TEXT));
        QCOMPARE(Boxes::getProducts()->length(), 12);
    }

    // The stand-in scripts/run.sh starts on the folder's data file knows the
    // demo's account and shop, and the first synchronisation brings the shop
    // back whole instead of emptying it.
    void firstSynchronisationBringsTheShopBack()
    {
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        TempDataDir dir;
        DemoShop::Options options;
        options.directory = dir.path();
        options.password = u"demo-pass"_s;
        const DemoShop::Result result = DemoShop::write(options);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(!result.serviceFile.isEmpty());

        StandinService service;
        QVERIFY(service.openData(result.serviceFile));
        QVERIFY(service.start(0));
        qputenv("VUNO_SERVICE_URL", service.url().toString().toUtf8());
        // The file opened here holds the same 16 creates the online plain-shop case logs.
        QCOMPARE(service.changeLog(result.shopid).size(), 16);

        Opened opened(dir.path());
        // Reports the network as up, so the download proceeds, and is uninstalled right after it
        // ends.
        FakeConnectivity online(true);
        Connectivity::setInstance(&online);
        auto quantities = [] {
            QStringList out;
            for (const auto &p : Boxes::getProducts()->records<AllProduct>()) {
                out << p->pid + u'=' + p->quant;
            }
            return out;
        };
        // Snapshots each product as pid=quantity, so the comparison after the download shows the
        // stock came back unchanged.
        const QStringList before = quantities();
        ShopDownload::Request request;
        request.upid = u"1718000000000"_s;
        request.session = Session::read();
        request.shopid = request.session.shopid;
        request.emptied = SyncBoxes::synchronisation();
        std::optional<ShopDownload::Result> done;
        // The callback only stores the result; QTRY_VERIFY keeps the event loop running until it
        // arrives or times out.
        ShopDownload::instance().run(request, nullptr, [&done](const ShopDownload::Result &r) { done = r; });
        QTRY_VERIFY(done.has_value());
        Connectivity::setInstance(nullptr);
        QCOMPARE(done->outcome, ShopDownload::Outcome::Replaced);
        QCOMPARE(quantities(), before);
        QCOMPARE(Boxes::getAllClients().size(), 2);
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash("demo-pass", QCryptographicHash::Sha1).toHex());
        QCOMPARE(Boxes::getTeamPass(result.phoneDigits, digest).size(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // Nothing is left to upload, and the 16 incoming records match the 16 creates in the
        // service's log.
        QCOMPARE(Boxes::getIndates()->length(), 16);
    }

    // A second shop of the same owner: listed for the owner's token, and its
    // copy holds the owner's manager account so that a switch keeps the
    // manager pages.
    void secondShop_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("service") << true;
        QTest::newRow("stand-in data file") << false;
    }

    void secondShop()
    {
        QFETCH(bool, online);
        // Declared outside the branch so the reference below can bind to it in the online row.
        StandinService running;
        if (online) {
            QVERIFY(running.start(0));
            qputenv("VUNO_SERVICE_URL", running.url().toString().toUtf8());
        } else {
            qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        }
        TempDataDir dir;
        DemoShop::Options options;
        options.directory = dir.path();
        options.password = u"demo-pass"_s;
        options.secondShop = u"Boutique Deux"_s;
        const DemoShop::Result result = DemoShop::write(options);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.online, online);
        QVERIFY(!result.secondShopid.isEmpty());
        QVERIFY(result.secondShopid != result.shopid);

        StandinService fromFile;
        // Whichever service holds the data is queried: the running one online, or one loaded from
        // the written file offline.
        StandinService &service = online ? running : fromFile;
        if (!online) {
            QVERIFY(fromFile.openData(result.serviceFile));
            QVERIFY(fromFile.start(0));
            qputenv("VUNO_SERVICE_URL", fromFile.url().toString().toUtf8());
        }
        Opened opened(dir.path());
        const QString token = opened.prefs->getString(u"token"_s);
        const HttpResponse list
            = HttpClient::instance().getAndWait(ServiceEndpoint::url(u"configs"_s, {{u"token"_s, token}}));
        QCOMPARE(list.status, 200);
        QStringList names;
        for (const QJsonValue &entry : QJsonDocument::fromJson(list.body).array()) {
            names << entry.toObject().value(u"nom"_s).toString();
        }
        QVERIFY(names.contains(u"Boutique Deux"_s));
        // Exactly two shops are listed for the token: the first demo shop and "Boutique Deux".
        QCOMPARE(names.size(), 2);
        QStringList tables;
        for (const StandinChange &c : service.changeLog(result.secondShopid)) {
            tables << c.table;
        }
        tables.sort();
        // The second shop's log holds only the owner's team and user records, with no products or
        // customers.
        QCOMPARE(tables, (QStringList{u"team"_s, u"user"_s}));
    }

    void refusesADirectoryThatHoldsAShop()
    {
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        TempDataDir dir;
        DemoShop::Options options;
        options.directory = dir.path();
        QVERIFY(DemoShop::write(options).ok);
        // A second write into the same folder must fail with an error naming the existing shop.
        const DemoShop::Result again = DemoShop::write(options);
        QVERIFY(!again.ok);
        QVERIFY(again.error.contains(u"already holds a shop"_s));
        Opened opened(dir.path());
        // The refused write left the first shop's twelve products in place.
        QCOMPARE(Boxes::getProducts()->length(), 12);
    }
};

// Creates the application and runs every private slot in turn. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDemoShop)
#include "tst_demoshop.moc"
