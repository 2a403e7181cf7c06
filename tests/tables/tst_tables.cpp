#include "common/clock.h"
#include "models/boxes.h"
#include "models/records.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "servedshop.h"
#include "shop/addtable.h"
#include "shop/table.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "store/box.h"
#include "testrecords.h"
#include "widgettest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fixed clock time in milliseconds; a new table's tabid is this number as decimal text, so tests
// can predict it exactly.
const qint64 kNow = QDateTime(QDate(2024, 6, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();

// Collects texts of same-named labels in findChildren order, skipping labels not visible relative
// to the screen, so hidden labels never count as shown rows.
QStringList shownTexts(QWidget *screen, const QString &name)
{
    QStringList texts;
    for (QLabel *l : screen->findChildren<QLabel *>(name)) {
        if (l->isVisibleTo(screen)) {
            texts << l->text();
        }
    }
    return texts;
}

} // namespace

class TestTables : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<HttpClient> client;
    // Null unless goOnline ran in the current test.
    std::unique_ptr<StandinService> service;
    std::unique_ptr<Navigator> nav;
    QString shopId;

    void goOnline()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        shopId = serveSignedInShop(*service, u"5"_s);
        shop->connectivity().setReachable(true);
    }

    // Puts a fresh list screen in the navigator through replaceAll and returns it for inspection.
    Tabale *showTables()
    {
        auto *tables = new Tabale;
        nav->replaceAll(tables);
        return tables;
    }

    // Taps the add button and takes the navigator's top dialog; qFatal stops the whole run if that
    // isn't an AddTable.
    AddTable *openDialog(Tabale *tables)
    {
        tap(child<QToolButton>(tables, u"addTableButton"_s));
        auto *dialog = qobject_cast<AddTable *>(nav->topDialog());
        if (!dialog) {
            qFatal("no add-table dialog");
        }
        return dialog;
    }

    // Types the chairs and presses "Ajouter une Table"; waits for the dialog to close.
    void addOne(Tabale *tables, const QString &chairs, AddTable *dialog = nullptr)
    {
        // A dialog is passed in when the caller already opened it to inspect it first.
        if (!dialog) {
            dialog = openDialog(tables);
        }
        auto *field = child<QLineEdit>(dialog, u"nbcLineEdit"_s);
        // Keyboard focus goes to the field before typing so keyClicks reach it.
        field->setFocus();
        QTest::keyClicks(field, chairs);
        tap(child<QPushButton>(dialog, u"ajouterButton"_s));
        // Waits until every dialog has closed, then settle lets the list reload before callers
        // read labels.
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
    }

private slots:
    void init()
    {
        // The clock is fixed before any object can read it, so every tabid and date in a test
        // derives from kNow.
        Clock::setFixed(kNow);
        shop = std::make_unique<SignedInShop>();
        // Tests start offline; only those calling goOnline take the sending path.
        shop->connectivity().setReachable(false);
        client = std::make_unique<HttpClient>();
        HttpClient::setInstance(client.get());
        nav = std::make_unique<Navigator>();
        // The window is sized and shown so isVisibleTo reflects real layout state.
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // The navigator goes first and pending events are processed while the service and client
        // still exist.
        nav.reset();
        settle();
        // Clears the service URL variable so the next test starts without it.
        qunsetenv("VUNO_SERVICE_URL");
        service.reset();
        HttpClient::setInstance(nullptr);
        client.reset();
        shop.reset();
        Clock::reset();
    }

    void emptyListShowsItsMessage()
    {
        Tabale *tables = showTables();
        QCOMPARE(child<QLabel>(tables, u"titleLabel"_s)->text(), u"TABLES"_s);
        QVERIFY(child<QLabel>(tables, u"emptyLabel"_s)->isVisibleTo(tables));
        QCOMPARE(child<QLabel>(tables, u"emptyLabel"_s)->text(), u"Aucune Table!"_s);
        QVERIFY(shownTexts(tables, u"numeroLabel"_s).isEmpty());
    }

    void firstTable_data()
    {
        // Runs firstTable twice: once queued offline, once sent to the service.
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }

    void firstTable()
    {
        QFETCH(bool, online);
        if (online) {
            goOnline();
        }
        Tabale *tables = showTables();
        AddTable *dialog = openDialog(tables);
        QCOMPARE(dialog->width(), 400);
        // For example, kNow as text is both the tabid the dialog shows and the one stored.
        const QString tabid = QString::number(kNow);
        QCOMPARE(dialog->tabidText(), tabid);
        addOne(tables, u"4"_s, dialog);

        // The list was read again when the dialog closed.
        QCOMPARE(shownTexts(tables, u"numeroLabel"_s), QStringList{u"N°: 1"_s});
        QCOMPARE(shownTexts(tables, u"nbcBadgeLabel"_s), QStringList{u"4"_s});
        QVERIFY(!child<QLabel>(tables, u"emptyLabel"_s)->isVisibleTo(tables));

        const auto stored = Boxes::getTabales()->records<AllTabale>();
        QCOMPARE(stored.size(), std::size_t(1));
        const AllTabale &t = *stored.front();
        // The first stored record gets box key 0, and its auteur is the uid while sent or queued
        // auteur fields hold the token.
        QCOMPARE(t.boxKey(), 0);
        QCOMPARE(t.tabid, tabid);
        QCOMPARE(t.nbc, u"4"_s);
        QCOMPARE(t.date, RecordText::dateTimeText(QDateTime::fromMSecsSinceEpoch(kNow)));
        QCOMPARE(t.auteur, SignedInShop::uid());

        const QStringList mapKeys{u"tabid"_s, u"key"_s, u"nbc"_s, u"date"_s, u"auteur"_s};
        Json map;
        // Online, the request carries create=yes and an envelope whose key is 1 while the inner
        // map's key stays 0; the indate keeps the tabid and nothing is queued.
        if (online) {
            QTRY_COMPARE(Boxes::getIndates()->length(), 1);
            const QList<StandinRequest> sent = service->requests(u"tabales"_s);
            QCOMPARE(sent.size(), 1);
            const StandinRequest &r = sent.first();
            QCOMPARE(r.queryValue(u"create"_s), u"yes"_s);
            QCOMPARE(r.fieldNames(), (QStringList{u"tabid"_s, u"nbc"_s, u"numero"_s, u"shopid"_s, u"token"_s,
                                                  u"device"_s, u"data"_s}));
            QCOMPARE(r.field(u"tabid"_s), tabid);
            QCOMPARE(r.field(u"nbc"_s), u"4"_s);
            QCOMPARE(r.field(u"numero"_s), u"1"_s);
            QCOMPARE(r.field(u"shopid"_s), SignedInShop::shopid());
            QCOMPARE(r.field(u"token"_s), SignedInShop::token());
            const Json envelope = *JsonText::read(r.field(u"data"_s).toUtf8());
            QCOMPARE(envelope.size(), std::size_t(1));
            QCOMPARE(keysOf(envelope[0]), (QStringList{u"upid"_s, u"auteur"_s, u"table"_s, u"action"_s, u"data"_s,
                                                       u"key"_s}));
            QCOMPARE(JsonText::stringAt(envelope[0], u"upid"_s), tabid);
            QCOMPARE(JsonText::stringAt(envelope[0], u"auteur"_s), SignedInShop::token());
            QCOMPARE(JsonText::stringAt(envelope[0], u"table"_s), u"tabale"_s);
            QCOMPARE(JsonText::stringAt(envelope[0], u"action"_s), u"create"_s);
            QCOMPARE(envelope[0]["key"].get<int>(), 1);
            map = envelope[0]["data"][0];
            QCOMPARE(Boxes::getIndates()->records<AllIndate>().front()->inid, tabid);
            QCOMPARE(Boxes::getUpdates()->length(), 0);
        } else {
            // Offline, exactly one create update is queued with keyp "0" and no indate is written.
            const auto queued = Boxes::getUpdates()->records<AllUpdate>();
            QCOMPARE(queued.size(), std::size_t(1));
            const AllUpdate &u = *queued.front();
            QCOMPARE(u.upid, tabid);
            QCOMPARE(u.auteur, SignedInShop::token());
            QCOMPARE(u.keyp, u"0"_s);
            QCOMPARE(u.table, u"tabale"_s);
            QCOMPARE(u.action, u"create"_s);
            QVERIFY(u.data && u.data->size() == 1);
            map = JsonText::fromBox(u.data->front());
            QCOMPARE(Boxes::getIndates()->length(), 0);
        }
        QCOMPARE(keysOf(map), mapKeys);
        QVERIFY(map["key"].is_number_integer());
        QCOMPARE(map["key"].get<int>(), 0);
        QCOMPARE(JsonText::stringAt(map, u"tabid"_s), tabid);
        QCOMPARE(JsonText::stringAt(map, u"nbc"_s), u"4"_s);
        QCOMPARE(JsonText::stringAt(map, u"auteur"_s), SignedInShop::token());
    }

    void threeTablesInOrder()
    {
        Tabale *tables = showTables();
        addOne(tables, u"4"_s);
        // Advancing 1000 ms between adds gives each table a distinct tabid: the third is kNow +
        // 2000 with keyp "2".
        Clock::advance(1000);
        addOne(tables, u"deux"_s);
        Clock::advance(1000);
        addOne(tables, u" 6"_s);
        QCOMPARE(shownTexts(tables, u"numeroLabel"_s), (QStringList{u"N°: 1"_s, u"N°: 2"_s, u"N°: 3"_s}));
        // Chair text is stored as typed, so "deux" and " 6" with its leading space are accepted
        // unchanged.
        QCOMPARE(shownTexts(tables, u"nbcBadgeLabel"_s), (QStringList{u"4"_s, u"deux"_s, u" 6"_s}));
        const auto queued = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queued.size(), std::size_t(3));
        QCOMPARE(queued.at(2)->keyp, u"2"_s);
        QCOMPARE(queued.at(2)->upid, QString::number(kNow + 2000));
        // Shown anew on a later visit too.
        Tabale *again = showTables();
        QCOMPARE(shownTexts(again, u"numeroLabel"_s), (QStringList{u"N°: 1"_s, u"N°: 2"_s, u"N°: 3"_s}));
    }

    void emptyChairsAreRefused()
    {
        Tabale *tables = showTables();
        AddTable *dialog = openDialog(tables);
        // Pressing add with an empty field shows the message, leaves the dialog open and not busy,
        // and stores nothing.
        tap(child<QPushButton>(dialog, u"ajouterButton"_s));
        auto *message = child<QLabel>(dialog, u"nbcMessageLabel"_s);
        QVERIFY(message->isVisibleTo(dialog));
        QCOMPARE(message->text(), u"Veillez saisir le nombre de chaise"_s);
        QVERIFY(!dialog->busy());
        QCOMPARE(nav->topDialog(), dialog);
        QCOMPARE(Boxes::getTabales()->length(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void tapOutsideAddsNothing()
    {
        Tabale *tables = showTables();
        AddTable *dialog = openDialog(tables);
        QTest::keyClicks(child<QLineEdit>(dialog, u"nbcLineEdit"_s), u"4"_s);
        // A click near the corner of the dialog's parent, outside the dialog, closes it without
        // adding even though chairs were typed.
        QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(nav->dialogCount(), 0);
        settle();
        QCOMPARE(Boxes::getTabales()->length(), 0);
        QVERIFY(child<QLabel>(tables, u"emptyLabel"_s)->isVisibleTo(tables));
    }

    void secondPressAddsNothing()
    {
        goOnline();
        // The 300 ms delay keeps the first request in flight, so the second tap lands while the
        // dialog is busy and its label hidden; only one request and one table result.
        StandinFault slow;
        slow.delayMs = 300;
        service->setFault(u"tabales"_s, slow);
        Tabale *tables = showTables();
        AddTable *dialog = openDialog(tables);
        QTest::keyClicks(child<QLineEdit>(dialog, u"nbcLineEdit"_s), u"4"_s);
        auto *ajouter = child<QPushButton>(dialog, u"ajouterButton"_s);
        tap(ajouter);
        QVERIFY(dialog->busy());
        QVERIFY(child<QWidget>(dialog, u"ajouterLabel"_s)->isHidden());
        tap(ajouter);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(Boxes::getTabales()->length(), 1);
        QCOMPARE(service->requests(u"tabales"_s).size(), 1);
        QTRY_COMPARE(Boxes::getIndates()->length(), 1);
    }

    void failedSendQueues()
    {
        goOnline();
        // A 500 response still stores the table locally but queues it as an update and writes no
        // indate.
        StandinFault fail;
        fail.status = 500;
        fail.body = R"({"error":"down"})";
        service->setFault(u"tabales"_s, fail);
        Tabale *tables = showTables();
        addOne(tables, u"8"_s);
        QCOMPARE(Boxes::getTabales()->length(), 1);
        const auto queued = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queued.size(), std::size_t(1));
        QCOMPARE(queued.front()->table, u"tabale"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }
};

// Generates main() that creates the application and runs every private slot as a test.
QTEST_MAIN(TestTables)
#include "tst_tables.moc"
