// Changes made while the disk fails every sync (and drops what a failed
// sync covered, as Linux does), then the disk healed: what they cost while
// it fails, and what reaches the disk with no new work once it heals.

#include "boxesonfiles.h"
#include "droppingfilesystem.h"
#include "recordstore.h"
#include "refusingfilesystem.h"
#include "signedinshop.h"
#include "testrecords.h"

#include "common/clock.h"
#include "home.h"
#include "models/allupdate.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "navigation/alerts.h"
#include "navigation/diskalert.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/session.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/changesender.h"
#include "sync/outbox.h"
#include "startup.h"
#include "sync/sessionwork.h"
#include "vente/paymentdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// The disk under the store: syncs fail on it while `failing` says so for
// a file (and drop what they covered); every byte written to a box file is
// counted, and every good sync of one after `heal()` is noted.
struct FailingDisk {
    DroppingFileSystem disk;
    RefusingFileSystem files;
    std::function<bool(const QString &path)> failing;
    qint64 boxBytesWritten = 0;
    std::set<QString> syncedSinceHeal; // box names
    bool healed = false;

    FailingDisk()
    {
        disk.failsSync = [this](const QString &path) { return !healed && failing && failing(path); };
        files.opens = [this](const QString &path, BoxFileSystem::OpenMode mode, QString *error) {
            return disk.open(path, mode, error);
        };
        files.write = [this](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data, qint64 n,
                             QString *error) {
            if (path.endsWith(u".box"_s)) {
                boxBytesWritten += n;
            }
            return real.write(offset, data, n, error);
        };
        files.sync = [this](BoxFileSystem::File &real, const QString &path, bool metadata, QString *error) {
            const bool synced = real.sync(metadata, error);
            if (synced && healed && path.endsWith(u".box"_s)) {
                syncedSinceHeal.insert(QFileInfo(path).baseName());
            }
            return synced;
        };
    }
    void heal() { healed = true; }
    bool synced(const Box *box) const { return syncedSinceHeal.count(box->name()) != 0; }
};

QStringList texts(const QList<Alerts::Alert> &alerts)
{
    QStringList out;
    for (const Alerts::Alert &alert : alerts) {
        out << alert.text;
    }
    return out;
}

bool isBox(const QString &path)
{
    return path.endsWith(u".box"_s);
}

qint64 boxBytes(const QString &dir)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(dir).entryInfoList({u"*.box"_s}, QDir::Files)) {
        total += info.size();
    }
    return total;
}

} // namespace

class TestHealedDisk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    QList<Alerts::Alert> alerts;

    std::unique_ptr<RecordStore> reopen()
    {
        BoxStore::instance()->closeAll();
        return std::make_unique<RecordStore>(shop->dir().path());
    }

    void sell()
    {
        auto *sales = new Dashboards;
        nav->push(sales);
        QPushButton *tile = nullptr;
        QTRY_VERIFY((tile = sales->findChild<QPushButton *>(u"productTileButton"_s)));
        QTest::mouseClick(tile, Qt::LeftButton);
        QTest::keyClicks(sales->findChild<QLineEdit *>(u"recuLineEdit"_s), u"1500"_s);
        QTest::mouseClick(sales->findChild<QPushButton *>(u"venteButton"_s), Qt::LeftButton);
        auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(payment);
        QTest::mouseClick(payment->findChild<QPushButton *>(u"carteTileButton"_s), Qt::LeftButton);
    }

    // An expense of the size of a sale, queued (no service): its note, its
    // record, its queued change, and its own sync at its end.
    static ChangeRequest queuedExpense(int i)
    {
        const Session s = Session::read();
        auto v = std::make_shared<AllVente>();
        v->vid = u"V-%1"_s.arg(i);
        v->date = u"2024-06-10 09:13:20.000"_s;
        v->montant = u"1500"_s;
        v->type = u"3"_s;
        v->client = u"s"_s;
        v->motif = QString(600, u'm') + QString::number(i);
        v->auteur = s.uid;
        v->recu = v->tva = v->mode = v->cpar = v->mtc = u""_s;
        const qint64 key = Boxes::nextKey(&Boxes::getVentes);
        ChangeRequest request(v->vid, u"createVente"_s);
        request.session = s;
        request.sending = ChangeRequest::Sending::Never;
        request.fields = {{u"token"_s, s.token}, {u"shopid"_s, s.shopid}, {u"vid"_s, v->vid}};
        request.changes
            = {{u"vente"_s, u"create"_s,
                RecordMap::ofFields(
                    *v, {u"vid"_s, u"date"_s, u"montant"_s, u"type"_s, u"client"_s, u"motif"_s, u"auteur"_s}),
                QString::number(key)}};
        request.store = [v] { return ChangeSender::store(&Boxes::getVentes, v) != nullptr; };
        return request;
    }

private slots:
    void init()
    {
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
        shop = std::make_unique<SignedInShop>();
        shop->connectivity().setReachable(false);
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
        alerts.clear();
        Alerts::setHandler([this](const Alerts::Alert &alert) {
            alerts << alert;
            return 0;
        });
    }

    void cleanup()
    {
        nav.reset();
        shop.reset();
        Alerts::resetHandler();
        Clock::reset();
    }

    // Twenty sales rung while every sync fails, the boxes' or every file's
    // (the note of the changes on their way too); then the disk heals and
    // nothing new is written. Within the retry interval everything is on
    // disk and the notes ended: a power cut then keeps every sale, queued
    // once. The cashier is told once of the failing disk, and once that it
    // saves again.
    void salesRungOnAFailingDiskSurviveACutOnceItHealed_data()
    {
        QTest::addColumn<bool>("noteFails");
        QTest::newRow("the boxes' syncs fail") << false;
        QTest::newRow("every sync fails") << true;
    }
    void salesRungOnAFailingDiskSurviveACutOnceItHealed()
    {
        QFETCH(bool, noteFails);
        storeOpenRegister(u"C1"_s, SignedInShop::uid(), u"2024-06-10 08:00:00.000"_s);
        storeTillProduct(u"P-Riz"_s, u"Riz"_s, u"1500"_s, u"10"_s);
        QVERIFY(BoxStore::instance()->syncNow());
        FailingDisk disk;
        disk.failing = [noteFails](const QString &path) { return noteFails || isBox(path); };
        const BoxesOnFiles back(shop->store(), disk.files, [this] { nav.reset(); });
        shop->store().setSyncRetryMs(100);
        const DiskAlert diskAlert(&shop->store());
        nav->push(new Home);

        constexpr int sales = 20;
        for (int i = 0; i < sales; ++i) {
            Clock::advance(60000); // a sale of its own
            nav->replaceWithHome();
            sell();
            QTRY_COMPARE(Boxes::getVentes()->length(), i + 1);
            QTRY_VERIFY(!SessionWork::instance().isBusy());
        }
        QCOMPARE(Boxes::getUpdates()->length(), sales);
        QCOMPARE(Outbox::pending(), noteFails ? 0 : sales);
        QCOMPARE(texts(alerts), QStringList{Startup::writeFailureText(u"Input/output error"_s)});

        disk.heal();
        QTRY_VERIFY(disk.synced(Boxes::getVentes()) && disk.synced(Boxes::getUpdates()));
        QTRY_COMPARE(Outbox::pending(), 0);
        QTRY_COMPARE(alerts.size(), 2);
        QCOMPARE(alerts.at(1).text, DiskAlert::savedText());

        disk.disk.cut();
        nav.reset();
        shop->store().closeAll();
        shop->store().setFileSystem(nullptr);
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(Boxes::getVentes()->length(), sales);
        QCOMPARE(Boxes::getUpdates()->length(), sales);
    }

    // On screen: the failing disk's one alert stays alone while changes
    // keep failing, and gives way to the saved line once the disk heals.
    void theDiskAlertGivesWayOnceTheDiskHeals()
    {
        Alerts::resetHandler();
        FailingDisk disk;
        disk.failing = isBox;
        const BoxesOnFiles back(shop->store(), disk.files, [this] { nav.reset(); });
        shop->store().setSyncRetryMs(20);
        const DiskAlert diskAlert(&shop->store());
        const auto shown = [this] {
            QWidget *top = nav->topDialog();
            const QLabel *text = top ? top->findChild<QLabel *>(u"alertTextLabel"_s) : nullptr;
            return text ? text->text() : QString();
        };
        QObject context;
        int done = 0;
        for (int i = 0; i < 10; ++i) {
            ChangeSender::send(queuedExpense(i), &context, [&done](const ChangeOutcome &) { ++done; });
            QTRY_COMPARE(done, i + 1);
            QTRY_COMPARE(shown(), Startup::writeFailureText(u"Input/output error"_s));
            QCOMPARE(nav->dialogCount(), 1);
        }
        disk.heal();
        QTRY_COMPARE(shown(), DiskAlert::savedText());
        QCOMPARE(nav->dialogCount(), 1);
    }

    // Two hundred changes, each with its own sync, while the boxes' syncs
    // fail: the tries write again a few times what the changes append, not
    // its square, and the cashier is told once. After the heal, small
    // changes raise no old failure, are on disk within the retry interval,
    // their notes end, and the disk is said to save again.
    void twoHundredChangesOnAFailingDiskCostWritesInProportion()
    {
        FailingDisk disk;
        disk.failing = isBox;
        const BoxesOnFiles back(shop->store(), disk.files);
        shop->store().setSyncRetryMs(3600 * 1000); // no try for the time passed
        const DiskAlert diskAlert(&shop->store());
        const qint64 sizeBefore = boxBytes(shop->dir().path());
        const qint64 writtenBefore = disk.boxBytesWritten;
        QObject context;
        int done = 0;
        constexpr int changes = 200;
        for (int i = 0; i < changes; ++i) {
            ChangeSender::send(queuedExpense(i), &context, [&done](const ChangeOutcome &) { ++done; });
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(done, changes);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        const qint64 appended = boxBytes(shop->dir().path()) - sizeBefore;
        const qint64 rewritten = disk.boxBytesWritten - writtenBefore - appended;
        QVERIFY2(rewritten <= 4 * appended,
                 qPrintable(u"%1 bytes written again for %2"_s.arg(rewritten).arg(appended)));
        QCOMPARE(Outbox::pending(), changes); // kept: none of them is on disk
        QCOMPARE(texts(alerts), QStringList{Startup::writeFailureText(u"Input/output error"_s)});

        disk.heal();
        QSignalSpy failed(&shop->store(), &BoxStore::writeFailed);
        shop->store().setSyncRetryMs(100);
        for (int i = changes; i < changes + 5; ++i) {
            ChangeSender::send(queuedExpense(i), &context, [&done](const ChangeOutcome &) { ++done; });
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(done, changes + 5);
        QTRY_VERIFY(disk.synced(Boxes::getVentes()) && disk.synced(Boxes::getUpdates()));
        QTRY_COMPARE(Outbox::pending(), 0);
        QCOMPARE(failed.size(), 0);
        QTRY_COMPARE(alerts.size(), 2);
        QCOMPARE(alerts.at(1).text, DiskAlert::savedText());

        disk.disk.cut();
        shop->store().closeAll();
        shop->store().setFileSystem(nullptr);
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(Boxes::getVentes()->length(), changes + 5);
        QCOMPARE(Boxes::getUpdates()->length(), changes + 5);
    }
};

QTEST_MAIN(TestHealedDisk)
#include "tst_healeddisk.moc"
