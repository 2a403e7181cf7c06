#include "builtpath.h"
#include "allocationcount.h"
#include "boxesonfiles.h"
#include "droppingfilesystem.h"
#include "limitedstartrun.h"
#include "recordstore.h"
#include "refusingfilesystem.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testhttpserver.h"
#include "testrecords.h"
#include "writers.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "platform/net/jsontext.h"
#include "registration/register.h"
#include "shop/updates.h"
#include "standinservice.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/changesender.h"
#include "sync/outbox.h"
#include "sync/sessionwork.h"
#include "vente/paymentdialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<AllUpdate> change(const QString &upid, const QString &table, const QString &pid)
{
    auto u = std::make_shared<AllUpdate>();
    u->upid = upid;
    u->table = table;
    u->keyp = u"3"_s;
    u->data = BoxValue::List{JsonText::toBox(
        Json::parse(u"{\"pid\":\"%1\",\"nom\":\"Caf\u00e9 \\\"noir\\\"\",\"n\":7}"_s.arg(pid).toStdString()))};
    u->auteur = SignedInShop::token();
    u->action = u"create"_s;
    return u;
}

QStringList describe(const std::vector<std::shared_ptr<AllUpdate>> &updates)
{
    QStringList out;
    for (const auto &u : updates) {
        out << QStringList{u->upid,   u->table,
                           u->keyp,   u->auteur,
                           u->action, QString::fromUtf8(JsonText::write(JsonText::fromBox(BoxValue(*u->data))))}
                   .join(u'|');
    }
    return out;
}

QByteArray noteBytes(const QString &dir)
{
    QFile file(dir + u"/"_s + Outbox::fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void seedTill()
{
    storeOpenRegister(u"C1"_s, SignedInShop::uid(), u"2024-06-10 08:00:00.000"_s);
    storeTillProduct(u"P-Riz"_s, u"Riz"_s, u"1500"_s, u"10"_s);
}

// A file system on which the note of the changes on their way cannot be opened.
void refuseTheNote(RefusingFileSystem &files)
{
    files.opens = [](const QString &opened, BoxFileSystem::OpenMode mode, QString *error) {
        if (opened.endsWith(Outbox::fileName())) {
            *error = u"Permission denied"_s;
            return std::unique_ptr<BoxFileSystem::File>();
        }
        return BoxFileSystem::standard()->open(opened, mode, error);
    };
}

// What Home's band says while the note at `path` cannot be read.
QString unreadableBand(const QString &path)
{
    return u"Fichier des envois illisible : vos opérations sont gardées et envoyées, mais la boutique n'est plus "
           u"téléchargée du service tant qu'il le reste.\nRendez-le lisible par Vuno (ne le supprimez pas), puis "
           u"redémarrez : "_s
        + QDir::toNativeSeparators(path);
}

// A sync that fails (EIO) for the queue's box file only.
bool failingQueueSync(BoxFileSystem::File &real, const QString &path, bool metadata, QString *error)
{
    if (QFileInfo(path).baseName() == u"updatess"_s) {
        *error = u"Input/output error"_s;
        return false;
    }
    return real.sync(metadata, error);
}

// The upids of the queue, in order.
QStringList queuedUpids()
{
    QStringList upids;
    for (const auto &u : Boxes::getUpdates()->records<AllUpdate>()) {
        upids << u->upid;
    }
    return upids;
}

int changesIn(StandinService &service, const QString &shopId, const QString &table)
{
    int n = 0;
    for (const StandinChange &c : service.changeLog(shopId)) {
        n += c.table == table ? 1 : 0;
    }
    return n;
}

int salesIn(StandinService &service, const QString &shopId)
{
    return changesIn(service, shopId, u"vente"_s);
}

// How many records of the writers' changes to `table` the boxes hold: of
// the products, only the writers' "Mil".
int recordsIn(const QString &table)
{
    Box *box = table == u"caisse"_s ? Boxes::getCaisses()
        : table == u"product"_s     ? Boxes::getProducts()
        : table == u"stock"_s       ? Boxes::getStocks()
                                    : Boxes::getVentes();
    int n = 0;
    for (const BoxValue &value : box->values()) {
        const auto product = value.as<AllProduct>();
        n += !product || product->nom == u"Mil"_s ? 1 : 0;
    }
    return n;
}

// What a writer's change needs in the boxes: a product on the till, and
// for a sale or an expense an open register too.
void seedFor(const QString &writer)
{
    if (writer == u"opening"_s || writer == u"receipt"_s) {
        storeTillProduct(u"P-Riz"_s, u"Riz"_s, u"1500"_s, u"10"_s);
    } else if (writer != u"product"_s) {
        seedTill();
    }
}

// A note that no disk holds whole: `head`, then `run` bytes of 'x' made
// up as they are read, then `tail`. It is only read.
class MadeUpNote : public BoxFileSystem::File
{
public:
    MadeUpNote(QByteArray head, qint64 run, QByteArray tail)
        : m_head(std::move(head))
        , m_run(run)
        , m_tail(std::move(tail))
    {
    }
    qint64 size(QString *) override { return m_head.size() + m_run + m_tail.size(); }
    bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *) override
    {
        const qint64 runEnd = m_head.size() + m_run;
        const qint64 end = std::min(offset + n, runEnd + m_tail.size());
        for (qint64 at = offset; at < end;) {
            char *to = data + (at - offset);
            qint64 count = 0;
            if (at < m_head.size()) {
                count = std::min<qint64>(end, m_head.size()) - at;
                std::memcpy(to, m_head.constData() + at, std::size_t(count));
            } else if (at < runEnd) {
                count = std::min(end, runEnd) - at;
                std::memset(to, 'x', std::size_t(count));
            } else {
                count = end - at;
                std::memcpy(to, m_tail.constData() + (at - runEnd), std::size_t(count));
            }
            at += count;
        }
        *got = std::max<qint64>(0, end - offset);
        return true;
    }
    bool write(qint64, const char *, qint64, QString *error) override { return refuse(error); }
    bool truncate(qint64, QString *error) override { return refuse(error); }
    bool sync(bool, QString *error) override { return refuse(error); }

private:
    static bool refuse(QString *error)
    {
        *error = u"Read-only file system"_s;
        return false;
    }

    QByteArray m_head;
    qint64 m_run;
    QByteArray m_tail;
};

// The next start of the program on the folder, as it runs: a store of its
// own while it lives, then `previous` again.
struct NextStart {
    struct Installed {
        BoxStore *previous;
        Installed(BoxStore *now, BoxStore *back)
            : previous(back)
        {
            BoxStore::setInstance(now);
        }
        ~Installed() { BoxStore::setInstance(previous); }
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
    };

    explicit NextStart(BoxStore &previous)
        : installed(&store, &previous)
    {
        startup.setFailureReporter([](const QString &message) { QFAIL(qPrintable(message)); });
    }

    BoxStore store;
    Installed installed;
    Startup startup;
};

} // namespace

class TestOutbox : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    QList<Alerts::Alert> alerts;

    // The next run of the program on the files as they are: a new store on
    // the same folder, as the program opens it.
    std::unique_ptr<RecordStore> reopen()
    {
        BoxStore::instance()->closeAll();
        return std::make_unique<RecordStore>(shop->dir().path());
    }

    void sell(Navigator *window)
    {
        auto *sales = new Dashboards;
        window->push(sales);
        QPushButton *tile = nullptr;
        QTRY_VERIFY((tile = sales->findChild<QPushButton *>(u"productTileButton"_s)));
        QTest::mouseClick(tile, Qt::LeftButton);
        QTest::keyClicks(sales->findChild<QLineEdit *>(u"recuLineEdit"_s), u"1500"_s);
        QTest::mouseClick(sales->findChild<QPushButton *>(u"venteButton"_s), Qt::LeftButton);
        auto *payment = qobject_cast<PaymentDialog *>(window->topDialog());
        QVERIFY(payment);
        QTest::mouseClick(payment->findChild<QPushButton *>(u"carteTileButton"_s), Qt::LeftButton);
    }

private slots:
    void init()
    {
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
        shop = std::make_unique<SignedInShop>();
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
        qunsetenv("VUNO_SERVICE_URL");
    }

    // What the note keeps across the end of a run: the changes without an
    // end go to the queue at the next start, whole and in order; a line cut
    // short by the end of the run never named a posted change.
    void noteOutlivesTheRun_data()
    {
        QTest::addColumn<bool>("settleFirst");
        QTest::addColumn<QByteArray>("tail");    // bytes left after the last line, as by a cut mid-write
        QTest::addColumn<QStringList>("queued"); // upids, in order
        QTest::newRow("both cut") << false << QByteArray() << QStringList{u"101"_s, u"101"_s, u"102"_s};
        QTest::newRow("first acknowledged") << true << QByteArray() << QStringList{u"102"_s};
        QTest::newRow("a line cut short") << false << QByteArray("{\"add\":9,\"changes\":[{\"upid\":\"1")
                                          << QStringList{u"101"_s, u"101"_s, u"102"_s};
        QTest::newRow("a line of zeros") << true << QByteArray(40, '\0') << QStringList{u"102"_s};
    }

    void noteOutlivesTheRun()
    {
        QFETCH(bool, settleFirst);
        QFETCH(QByteArray, tail);
        QFETCH(QStringList, queued);
        const Outbox::Changes first{change(u"101"_s, u"product"_s, u"P1"_s),
                                    change(u"101"_s, u"createStock"_s, u"P1"_s)};
        const Outbox::Changes second{change(u"102"_s, u"vente"_s, u"V1"_s)};
        const quint64 a = Outbox::note(first);
        const quint64 b = Outbox::note(second);
        QVERIFY(a != 0 && b != 0 && a != b);
        QCOMPARE(Outbox::pending(), 2);
        if (settleFirst) {
            QVERIFY(Outbox::settle(a));
        }
        // Only the owner may read it: it holds what the queue holds, the token included.
        const QString path = shop->dir().filePath(Outbox::fileName());
        QCOMPARE(QFile::permissions(path)
                     & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        if (!tail.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(tail);
        }
        // In this run they are on their way: none is queued by a look for cut ones.
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);

        const auto next = reopen();
        QCOMPARE(Outbox::pending(), settleFirst ? 1 : 2);
        QCOMPARE(Outbox::recover(), queued.size());
        const auto got = Boxes::getUpdates()->records<AllUpdate>();
        QStringList upids;
        for (const auto &u : got) {
            upids << u->upid;
        }
        QCOMPARE(upids, queued);
        Outbox::Changes expected = settleFirst ? second : first;
        if (!settleFirst) {
            expected.insert(expected.end(), second.begin(), second.end());
        }
        QCOMPARE(describe(got), describe(expected));
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());

        // Queued once: the start after it finds nothing more.
        const auto third = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), qsizetype(queued.size()));
    }

    // Whatever a cut left after the last whole line (a line cut short, the
    // zeros a power cut leaves, a whole line without its newline), a change
    // noted in the next run and cut in flight too is queued at the start
    // after it: its line is read on its own.
    void aCutTailNeverHidesTheNextChange_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("a line cut short") << QByteArray("{\"add\":9,\"changes\":[{\"upid\":\"1");
        QTest::newRow("zeros") << QByteArray(40, '\0');
        QTest::newRow("a whole line without its newline") << QByteArray("{\"add\":7,\"changes\":[]}");
    }

    void aCutTailNeverHidesTheNextChange()
    {
        QFETCH(QByteArray, tail);
        QVERIFY(Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)}) != 0);
        {
            QFile file(shop->dir().filePath(Outbox::fileName()));
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(tail), tail.size());
        }
        // The next run: a change noted, then cut in flight.
        const auto second = reopen();
        QVERIFY(Outbox::note({change(u"102"_s, u"vente"_s, u"V1"_s)}) != 0);
        QVERIFY(noteBytes(shop->dir().path()).endsWith('\n'));

        const auto third = reopen();
        QCOMPARE(Outbox::recover(), 2);
        QCOMPARE(queuedUpids(), (QStringList{u"101"_s, u"102"_s}));
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
    }

    // Zeros are a cut wherever they lie: a whole line after a run of them
    // (a file emptied whose size never reached the disk, a power cut) is
    // read on its own, and only the line they cut into is lost.
    void zerosBeforeALineAreACut_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("zeros before the first line") << 0 << QStringList{u"101"_s, u"102"_s};
        QTest::newRow("zeros between two lines") << 1 << QStringList{u"101"_s, u"102"_s};
        QTest::newRow("a line cut by zeros, then a whole one") << 2 << QStringList{u"102"_s};
    }

    void zerosBeforeALineAreACut()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, queued);
        QVERIFY(Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)}) != 0);
        const QByteArray first = noteBytes(shop->dir().path());
        QVERIFY(Outbox::note({change(u"102"_s, u"vente"_s, u"V1"_s)}) != 0);
        const QByteArray second = noteBytes(shop->dir().path()).mid(first.size());
        const QByteArray zeros(521, '\0');
        const QByteArray text = layout == 0 ? zeros + first + second
            : layout == 1                   ? first + zeros + second
                                            : first.left(first.size() / 2) + zeros + second;
        {
            QFile file(shop->dir().filePath(Outbox::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(text), text.size());
        }
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), queued.size());
        QCOMPARE(queuedUpids(), queued);
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
    }

    // The note emptied once its last change ended, the sync of that
    // emptying failed (EIO): the next change's line goes at the start of
    // the file, under the next id (the old lines may come back), and a
    // start after a cut queues it. Once an emptying is synced, the ids
    // start again at 1.
    void anEmptyingNotSyncedLeavesTheNextLineAtTheStart()
    {
        RefusingFileSystem files;
        files.failSyncOfEmptied(Outbox::fileName());
        shop->store().setFileSystem(&files);
        const auto back = qScopeGuard([this] { shop->store().setFileSystem(nullptr); });
        const quint64 a = Outbox::note({change(u"101"_s, u"vente"_s, u"V1"_s)});
        QCOMPARE(a, quint64(1));
        QVERIFY(Outbox::settle(a));
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
        const quint64 b = Outbox::note({change(u"102"_s, u"vente"_s, u"V2"_s)});
        QCOMPARE(b, quint64(2));
        const QByteArray text = noteBytes(shop->dir().path());
        QVERIFY2(text.startsWith("{\"add\":2,") && !text.contains('\0'), text.left(80).constData());

        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 1);
        QCOMPARE(queuedUpids(), QStringList{u"102"_s});
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
        QCOMPARE(Outbox::note({change(u"103"_s, u"vente"_s, u"V3"_s)}), quint64(1));
    }

    // The note emptied, the sync of that emptying failed (EIO), then a cut
    // lost the emptying but kept the next change's line, written over the
    // start of the old note: whatever of the old lines survives after it
    // (their ends included), the next start queues that change.
    void anEmptyingLostByACutNeverEndsTheNextChange_data()
    {
        QTest::addColumn<QList<int>>("oldLengths"); // of the old changes' pids, ended in the opposite order
        QTest::addColumn<int>("newLength");         // of the next change's pid
        QTest::addColumn<bool>("firstPageOnly");    // the rest of the first 4 KiB page: zeros
        QTest::newRow("the old first line longer") << QList<int>{300} << 10 << false;
        QTest::newRow("the new line cutting into the old end") << QList<int>{10} << 300 << false;
        QTest::newRow("two old changes") << QList<int>{300, 10} << 10 << false;
        QTest::newRow("the new line's page written, the old pages after it") << QList<int>{5000} << 10 << true;
    }

    void anEmptyingLostByACutNeverEndsTheNextChange()
    {
        QFETCH(QList<int>, oldLengths);
        QFETCH(int, newLength);
        QFETCH(bool, firstPageOnly);
        // Every byte written to the note, with no emptying: the disk as a
        // cut that lost the emptying leaves it.
        QByteArray disk;
        RefusingFileSystem files;
        files.failSyncOfEmptied(Outbox::fileName());
        files.write = [&disk](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data, qint64 n,
                              QString *error) {
            if (path.endsWith(Outbox::fileName())) {
                if (disk.size() < offset + n) {
                    disk.resize(offset + n, '\0');
                }
                disk.replace(offset, n, QByteArray(data, n));
            }
            return real.write(offset, data, n, error);
        };
        shop->store().setFileSystem(&files);
        const auto back = qScopeGuard([this] { shop->store().setFileSystem(nullptr); });
        std::vector<quint64> ids;
        for (int i = 0; i < oldLengths.size(); ++i) {
            ids.push_back(Outbox::note({change(QString::number(101 + i), u"vente"_s, QString(oldLengths[i], u'x'))}));
            QVERIFY(ids.back() != 0);
        }
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            QVERIFY(Outbox::settle(*id));
        }
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
        const QByteArray old = disk;
        QVERIFY(Outbox::note({change(u"201"_s, u"vente"_s, QString(newLength, u'y'))}) != 0);
        const QByteArray line = noteBytes(shop->dir().path());
        QVERIFY(disk.startsWith(line));
        shop->store().setFileSystem(nullptr);

        const QByteArray cut = firstPageOnly ? line + QByteArray(4096 - line.size(), '\0') + old.mid(4096) : disk;
        QVERIFY(cut.size() == qMax(old.size(), line.size()));
        {
            QFile file(shop->dir().filePath(Outbox::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(cut), cut.size());
        }
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 1);
        QCOMPARE(queuedUpids(), QStringList{u"201"_s});
        QCOMPARE(Outbox::pending(), 0);
    }

    // The note emptied once its change ended, a sync of that emptying
    // failed (EIO) and the disk dropped what it covered, as Linux does;
    // then, in the same run or in the next one after a kill, a change
    // noted, and a power cut. Whatever the disk kept of the old lines, the
    // next start queues that change, once: no old end names it, and no old
    // line runs into it.
    void anEmptyingTheDiskDroppedNeverEndsALaterChange_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("anyCut"); // the sync after any cut of the note fails, not only after one to nothing
        QTest::newRow("within a run") << false << false;
        QTest::newRow("across a restart") << true << false;
        QTest::newRow("within a run, every cut") << false << true;
        QTest::newRow("across a restart, every cut") << true << true;
    }

    void anEmptyingTheDiskDroppedNeverEndsALaterChange()
    {
        QFETCH(bool, restart);
        QFETCH(bool, anyCut);
        // The first sync of the note after it was cut fails.
        bool cut = false;
        DroppingFileSystem disk;
        disk.failsSync = [&cut](const QString &path) {
            const bool fails = cut && path.endsWith(Outbox::fileName());
            cut = cut && !fails;
            return fails;
        };
        RefusingFileSystem files;
        files.opens = [&disk](const QString &path, BoxFileSystem::OpenMode mode, QString *error) {
            return disk.open(path, mode, error);
        };
        files.truncate = [&cut, anyCut](BoxFileSystem::File &real, const QString &path, qint64 size, QString *error) {
            cut = cut || ((size == 0 || anyCut) && path.endsWith(Outbox::fileName()));
            return real.truncate(size, error);
        };
        shop->store().setFileSystem(&files);
        const auto back = qScopeGuard([this] { shop->store().setFileSystem(nullptr); });
        const quint64 a = Outbox::note({change(u"101"_s, u"vente"_s, u"V1"_s)});
        QVERIFY(a != 0);
        QVERIFY(Outbox::settle(a));
        std::unique_ptr<RecordStore> killed;
        if (restart) {
            BoxStore::instance()->closeAll();
            RecordStore::Options options;
            options.files = &files;
            options.openBoxes = false;
            killed = std::make_unique<RecordStore>(shop->dir().path(), options);
        }
        QVERIFY(Outbox::note({change(u"201"_s, u"vente"_s, u"V2"_s)}) != 0);
        disk.cut();

        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 1);
        QCOMPARE(queuedUpids(), QStringList{u"201"_s});
        QCOMPARE(Outbox::pending(), 0);
        const auto third = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(queuedUpids(), QStringList{u"201"_s});
    }

    // A "line" far longer than any change (1 GiB here, made up as it is
    // read) is damaged, and the start reads the note past it holding a small
    // part of it at most: the changes noted before and after it are found.
    void aLineOfAnyLengthIsReadInBoundedMemory()
    {
        QVERIFY(AllocationCount::counts());
        QVERIFY(Outbox::note({change(u"101"_s, u"vente"_s, u"V1"_s)}) != 0);
        const QByteArray first = noteBytes(shop->dir().path());
        QVERIFY(Outbox::note({change(u"102"_s, u"vente"_s, u"V2"_s)}) != 0);
        const QByteArray second = noteBytes(shop->dir().path()).mid(first.size());
        QVERIFY(Outbox::note({change(u"103"_s, u"vente"_s, u"V3"_s)}) != 0);
        const QByteArray third = noteBytes(shop->dir().path()).mid(first.size() + second.size());
        // The second line cut in two by the run.
        const qint64 run = qint64(1) << 30;
        const QByteArray head = first + second.left(second.size() / 2);
        const QByteArray tail = second.mid(second.size() / 2) + third;
        RefusingFileSystem files;
        files.opens = [&](const QString &path, BoxFileSystem::OpenMode mode, QString *error) {
            if (path.endsWith(Outbox::fileName())) {
                return std::unique_ptr<BoxFileSystem::File>(std::make_unique<MadeUpNote>(head, run, tail));
            }
            return BoxFileSystem::standard()->open(path, mode, error);
        };
        BoxStore::instance()->closeAll();
        RecordStore::Options options;
        options.files = &files;
        options.openBoxes = false;
        const RecordStore next(shop->dir().path(), options);
        std::size_t held = 0;
        int pending = 0;
        {
            const AllocationCount::Peak peak;
            pending = Outbox::pending();
            held = peak.bytes();
        }
        QVERIFY2(held < std::size_t(run / 4), qPrintable(u"%1 MiB held"_s.arg(held >> 20)));
        QCOMPARE(pending, 2);
        QCOMPARE(Outbox::unreadable(), QString());
    }

    // A note of 2 GiB (a damaged one: a run of zeros between its lines) on
    // a machine with less memory than that: the start reads it, queues its
    // changes and goes on. The start runs in a program of its own limited
    // to 1.5 GiB of address space; the file is sparse and takes no room.
    void aNoteLargerThanMemoryStillStarts()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        const quint64 a = Outbox::note({change(u"101"_s, u"vente"_s, u"V1"_s)});
        const quint64 b = Outbox::note({change(u"102"_s, u"vente"_s, u"V2"_s)});
        QVERIFY(a != 0 && b != 0 && Outbox::settle(b));
        const QByteArray head = noteBytes(shop->dir().path());
        QVERIFY(Outbox::note({change(u"103"_s, u"vente"_s, u"V3"_s)}) != 0);
        const QByteArray last = noteBytes(shop->dir().path()).mid(head.size());

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString path = data.filePath(Outbox::fileName());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(head), head.size());
            QVERIFY(file.seek((qint64(2) << 30) - last.size()));
            QCOMPARE(file.write(last), last.size());
        }
        struct stat facts = {};
        if (::stat(QFile::encodeName(path).constData(), &facts) != 0 || facts.st_blocks > (qint64(64) << 20) / 512) {
            QSKIP("this file system holds no sparse file");
        }
        const std::optional<QStringList> queued = limitedStart(data.path());
        QVERIFY(queued.has_value());
        QCOMPARE(*queued, (QStringList{u"101"_s, u"103"_s}));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // An append refused half-way (a full disk), the truncation after it
    // refused too: the next change's line still starts a line of its own.
    void aFailedAppendLeavesTheNextLineWhole()
    {
        RefusingFileSystem files;
        int refusals = 0;
        files.write = [&refusals](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data,
                                  qint64 n, QString *error) {
            if (path.endsWith(Outbox::fileName()) && refusals > 0) {
                --refusals;
                real.write(offset, data, n / 2, error);
                *error = u"No space left on device"_s;
                return false;
            }
            return real.write(offset, data, n, error);
        };
        files.truncate = [](BoxFileSystem::File &, const QString &, qint64, QString *error) {
            *error = u"Input/output error"_s;
            return false;
        };
        shop->store().setFileSystem(&files);
        const auto back = qScopeGuard([this] { shop->store().setFileSystem(nullptr); });
        QVERIFY(Outbox::note({change(u"100"_s, u"product"_s, u"P0"_s)}) != 0);
        refusals = 1;
        QCOMPARE(Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)}), quint64(0));
        QVERIFY(Outbox::note({change(u"102"_s, u"vente"_s, u"V1"_s)}) != 0);
        shop->store().setFileSystem(nullptr);

        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 2);
        QCOMPARE(queuedUpids(), (QStringList{u"100"_s, u"102"_s}));
    }

    // The start reads the note in a time that grows with its length however
    // damaged it is: a note sixteen times as long takes well under three
    // times sixteen times as long (the quicker of three reads of each).
    void theNoteIsReadInATimeThatGrowsWithItsLength_data()
    {
        QTest::addColumn<QByteArray>("unit"); // repeated up to the note's length
        QTest::newRow("lines cut short and run into the next")
            << QByteArray("{\"add\":1,\"changes\":[{\"upid\":\"1{\"done\":1}\n"
                          "{\"add\":2,\"changes\":[]}\n{\"done\":2}\n");
        QByteArray zeros;
        for (int i = 0; i < 100; ++i) {
            zeros += "{\"add\":" + QByteArray::number(i + 1) + ",\"changes\":[]}\n";
        }
        QTest::newRow("a run of zeros now and then") << zeros + QByteArray(64, '\0');
        QTest::newRow("long lines") << "{\"add\":3,\"changes\":[{\"upid\":\"" + QByteArray(64 * 1024, 'x')
                + "\"}]}\n{\"done\":3}\n";
    }

    void theNoteIsReadInATimeThatGrowsWithItsLength()
    {
        QFETCH(QByteArray, unit);
        RefusingFileSystem files;
        // The disk's own time is not the read's.
        files.sync = [](BoxFileSystem::File &, const QString &, bool, QString *) { return true; };
        int run = 0;
        // The time of the start's read of a note of `size` bytes, in a
        // folder of its own: a new run of the program each time.
        const auto readTime = [&](qint64 size) -> qint64 {
            QByteArray text;
            text.reserve(size + unit.size() + 64);
            while (text.size() < size) {
                text += unit;
            }
            // One change left noted, then a line cut short.
            text += "{\"add\":999,\"changes\":[]}\n{\"add\":1000,\"changes\":[{\"upid\":\"1";
            const QString dir = shop->dir().filePath(u"run"_s + QString::number(++run));
            if (!QDir().mkpath(dir)) {
                return -1;
            }
            QFile file(QDir(dir).filePath(Outbox::fileName()));
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
                return -1;
            }
            file.close();
            BoxStore store;
            store.setFileSystem(&files);
            store.init(dir);
            BoxStore *previous = BoxStore::instance();
            BoxStore::setInstance(&store);
            QElapsedTimer clock;
            clock.start();
            const int pending = Outbox::pending();
            const qint64 ns = clock.nsecsElapsed();
            BoxStore::setInstance(previous);
            return pending >= 1 ? ns : -1;
        };
        const qint64 small = 1 << 20;
        const qint64 large = 16 << 20;
        qint64 smallTime = std::numeric_limits<qint64>::max();
        qint64 largeTime = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            const qint64 a = readTime(small);
            const qint64 b = readTime(large);
            QVERIFY(a > 0 && b > 0);
            smallTime = qMin(smallTime, a);
            largeTime = qMin(largeTime, b);
        }
        const double ratio = double(largeTime) / double(smallTime);
        QVERIFY2(ratio < 3.0 * double(large / small),
                 qPrintable(u"%1 ms for 1 MiB, %2 ms for 16 MiB"_s.arg(smallTime / 1e6).arg(largeTime / 1e6)));
    }

    // Ids that do not fit are damaged lines: they neither end a change nor
    // wrap the next id, and a note whose every change has ended is emptied
    // at the start.
    void idsNeverWrap()
    {
        const quint64 a = Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)});
        QVERIFY(a != 0);
        {
            QFile file(shop->dir().filePath(Outbox::fileName()));
            QVERIFY(file.open(QIODevice::Append));
            file.write("{\"done\":18446744073709551615}\n{\"add\":18446744073709551615,\"changes\":[]}\n");
        }
        const auto next = reopen();
        QCOMPARE(Outbox::pending(), 1);
        const quint64 b = Outbox::note({change(u"102"_s, u"vente"_s, u"V1"_s)});
        QCOMPARE(b, a + 1);
        QVERIFY(Outbox::settle(a));
        QVERIFY(Outbox::settle(b));
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());

        // Every change ended, the note not emptied (a cut came first): the
        // start empties it.
        {
            QFile file(shop->dir().filePath(Outbox::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"add\":4,\"changes\":[]}\n{\"done\":4}\n");
        }
        const auto third = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
    }

    // A sale whose send fails (500), then whose queue cannot be synced
    // (EIO): the store says so, the note still names the sale, and after a
    // restart and a synchronisation the sale is on the service once.
    void aQueueNotSyncedKeepsTheNote()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        qputenv("VUNO_SERVICE_URL", service.url().toString().toUtf8());
        service.setFault(u"createVente"_s, StandinFault{500, R"({"error":"boom"})", {}, 0, false, 1});
        seedTill();
        RefusingFileSystem files;
        files.sync = failingQueueSync;
        shop->store().closeAll();
        shop->store().setFileSystem(&files);
        openRecordBoxes(shop->store());
        const auto back = qScopeGuard([this] { shop->store().setFileSystem(nullptr); });
        QStringList failures;
        connect(&shop->store(), &BoxStore::writeFailed, this,
                [&failures](const QString &box, const QString &, const QString &) { failures << box; });

        sell(nav.get());
        QTRY_COMPARE(service.requests(u"createVente"_s).size(), 1);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 1);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QVERIFY(failures.contains(u"updatess"_s));
        QCOMPARE(Outbox::pending(), 1);

        // The next run: the queue is there and the note names the sale once more.
        nav.reset();
        shop->store().closeAll();
        shop->store().setFileSystem(nullptr);
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        auto window = std::make_unique<Navigator>();
        window->push(new Home);
        window->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(window->currentPage()), 30000);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(salesIn(service, shopId), 1);
    }

    // A sale refused by the service (500) and queued, the queue's sync
    // failing (EIO) on a disk that drops what it did not write, as Linux
    // does; a second sale, whose end syncs the store, then a power cut. The
    // next start has the first sale still queued, and after a
    // synchronisation both sales are on the service and in the boxes once.
    void aQueueWhoseSyncWasDroppedSurvivesACut()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        qputenv("VUNO_SERVICE_URL", service.url().toString().toUtf8());
        service.setFault(u"createVente"_s, StandinFault{500, R"({"error":"boom"})", {}, 0, false, 1});
        seedTill();
        bool refusing = true;
        DroppingFileSystem files;
        files.failsSync
            = [&refusing](const QString &path) { return refusing && QFileInfo(path).baseName() == u"updatess"_s; };
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });
        nav->push(new Home);

        sell(nav.get());
        QTRY_COMPARE(service.requests(u"createVente"_s).size(), 1);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 1);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(Outbox::pending(), 1);

        refusing = false;
        Clock::advance(60000); // a sale of its own, not the first one again
        nav->replaceWithHome();
        sell(nav.get());
        QTRY_COMPARE(service.requests(u"createVente"_s).size(), 2);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        // Its end, or the retry interval's try after it, syncs the queue.
        QTRY_COMPARE(Outbox::pending(), 0);

        // The power cut, then the next start on the same folder.
        files.cut();
        nav.reset();
        shop->store().closeAll();
        shop->store().setFileSystem(nullptr);
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        const auto queue = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queue.size(), std::size_t(1));
        QCOMPARE(queue.front()->table, u"vente"_s);

        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        auto window = std::make_unique<Navigator>();
        window->push(new Home);
        window->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(window->currentPage()), 30000);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(salesIn(service, shopId), 2);
        QCOMPARE(Boxes::getVentes()->length(), 2);
    }

    // A change answered, but the disk did not take its end: the write of
    // its acknowledgement failed, or its sync (EIO), or the line ending its
    // note could not be written. The note stays, and is ended in the same
    // run by the next sync that succeeds: another sale's end, or the next
    // synchronisation, which then downloads; the change is then once on the
    // service and once in the boxes. While the disk still fails the
    // synchronisation says why, and downloads nothing.
    void aNoteKeptByAFailedSyncEndsInTheSameRun_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("table");   // of its change on the service
        QTest::addColumn<QString>("failing"); // what the disk refuses once the change is answered
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("healed"); // the disk works again before `then`
        const QString sale = u"sale"_s;
        const QString vente = u"vente"_s;
        const QString synchronisation = u"synchronisation"_s;
        QTest::newRow("acknowledgement's sync, then a synchronisation")
            << sale << vente << u"sync"_s << synchronisation << true;
        QTest::newRow("end's line, then a synchronisation") << sale << vente << u"end"_s << synchronisation << true;
        QTest::newRow("acknowledgement's sync, then a sale") << sale << vente << u"sync"_s << sale << true;
        QTest::newRow("the disk still failing, then a synchronisation")
            << sale << vente << u"sync"_s << synchronisation << false;
        const QList<std::pair<QString, QString>> writers{{sale, vente},
                                                         {u"expense"_s, vente},
                                                         {u"opening"_s, u"caisse"_s},
                                                         {u"product"_s, u"product"_s},
                                                         {u"receipt"_s, u"stock"_s}};
        for (const auto &[writer, table] : writers) {
            QTest::addRow("%s: acknowledgement's write, then a synchronisation", qPrintable(writer))
                << writer << table << u"write"_s << synchronisation << true;
        }
        QTest::newRow("acknowledgement's write, then a sale") << sale << vente << u"write"_s << sale << true;
        QTest::newRow("acknowledgement's write still refused, then a synchronisation")
            << sale << vente << u"write"_s << synchronisation << false;
        QTest::newRow("receipt: acknowledgements' writes still refused, then a synchronisation")
            << u"receipt"_s << u"stock"_s << u"write"_s << synchronisation << false;
    }

    void aNoteKeptByAFailedSyncEndsInTheSameRun()
    {
        QFETCH(QString, writer);
        QFETCH(QString, table);
        QFETCH(QString, failing);
        QFETCH(QString, then);
        QFETCH(bool, healed);
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        seedFor(writer);
        bool refusing = false;
        RefusingFileSystem files;
        files.sync = [&](BoxFileSystem::File &real, const QString &path, bool metadata, QString *error) {
            if (refusing && failing == u"sync"_s && QFileInfo(path).baseName() == u"indates"_s) {
                *error = u"Input/output error"_s;
                return false;
            }
            return real.sync(metadata, error);
        };
        files.write = [&](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data, qint64 n,
                          QString *error) {
            if ((refusing && failing == u"end"_s && path.endsWith(Outbox::fileName())
                 && QByteArray(data, int(n)).startsWith("{\"done\""))
                || (refusing && failing == u"write"_s && QFileInfo(path).baseName() == u"indates"_s)) {
                *error = u"Input/output error"_s;
                return false;
            }
            return real.write(offset, data, n, error);
        };
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });
        nav->push(new Home);

        refusing = true;
        if (writer == u"sale"_s) {
            sell(nav.get());
        } else {
            const QString wrong = Writers::makeChange(*nav, writer);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        // A stock receipt from a new supplier is two changes: the supplier, then the receipt.
        const int changes = writer == u"receipt"_s ? 2 : 1;
        QTRY_COMPARE(changesIn(service, shopId, table), 1);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(Boxes::getIndates()->length(), failing == u"write"_s ? 0 : changes);
        QCOMPARE(Outbox::pending(), changes);
        refusing = !healed;
        if (healed && failing == u"sync"_s && then == u"synchronisation"_s) {
            // No try of the store's own comes before the synchronisation:
            // right after the heal, its sync goes through at once, however
            // recent the failed one, and ends the note.
            shop->store().setSyncRetryMs(3600 * 1000);
        }

        if (then == u"sale"_s) {
            nav->replaceWithHome();
            sell(nav.get());
            QTRY_COMPARE(service.requests(u"createVente"_s).size(), 2);
            QTRY_VERIFY(!SessionWork::instance().isBusy());
            QCOMPARE(Outbox::pending(), 0);
            QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
            QCOMPARE(Boxes::getIndates()->length(), 2);
            return;
        }
        nav->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        if (!healed) {
            QCOMPARE(service.requests(u"indates"_s).size(), 0);
            QCOMPARE(Outbox::pending(), changes);
            QCOMPARE(alerts.size(), 1);
            QCOMPARE(alerts[0].text, MakeUpdates::failureText(u"Input/output error"_s));
            QVERIFY(alerts[0].text.contains(u"Enregistrement impossible sur le disque : libérez de la place ou vérifiez "
                                            u"le disque. (erreur d'entrée/sortie du disque)"_s));
            // A second synchronisation on the same failing disk says so again and changes nothing.
            alerts.clear();
            nav->pushFromBottom(new MakeUpdates);
            QTRY_COMPARE(alerts.size(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
            QTRY_VERIFY(!SessionWork::instance().isBusy());
            QCOMPARE(alerts[0].text, MakeUpdates::failureText(u"Input/output error"_s));
            QCOMPARE(service.requests(u"indates"_s).size(), 0);
            QCOMPARE(Outbox::pending(), changes);
            // Once the disk works again, the note ends by itself within
            // the retry interval, and the next one goes through.
            refusing = false;
            QTRY_COMPARE(Outbox::pending(), 0);
            alerts.clear();
            nav->pushFromBottom(new MakeUpdates);
            QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"indates"_s).size(), 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
        }
        QCOMPARE(service.requests(u"indates"_s).size(), 1);
        QVERIFY2(alerts.isEmpty(), qPrintable(alerts.value(0).text));
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
        QCOMPARE(changesIn(service, shopId, table), 1);
        QCOMPARE(recordsIn(table), 1);
    }

    // A sale whose acknowledgement the disk refused, while an earlier sale
    // waits in the queue and "indates" is not empty: the synchronisation
    // only uploads, no download follows, and it still ends the sale's note
    // once the disk takes the acknowledgement, or says why while it does not.
    void aSynchronisationThatOnlyUploadsEndsAWaitingNote_data()
    {
        QTest::addColumn<bool>("healed"); // the disk works again before the synchronisation
        QTest::newRow("the disk healed") << true;
        QTest::newRow("the disk still refusing") << false;
    }

    void aSynchronisationThatOnlyUploadsEndsAWaitingNote()
    {
        QFETCH(bool, healed);
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        service.setFault(u"createVente"_s, StandinFault{500, R"({"error":"boom"})", {}, 0, false, 1});
        seedTill();
        bool refusing = false;
        RefusingFileSystem files;
        files.write = [&refusing](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data,
                                  qint64 n, QString *error) {
            if (refusing && QFileInfo(path).baseName() == u"indates"_s) {
                *error = u"Input/output error"_s;
                return false;
            }
            return real.write(offset, data, n, error);
        };
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });
        nav->push(new Home);

        sell(nav.get()); // refused by the service: queued
        QTRY_COMPARE(Boxes::getUpdates()->length(), 1);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        auto earlier = std::make_shared<AllIndate>();
        earlier->upid = u"1"_s;
        earlier->inid = u"1"_s;
        QVERIFY(Boxes::getIndates()->add(BoxValue(std::static_pointer_cast<Record>(earlier))) >= 0);

        refusing = true;
        Clock::advance(60000); // a sale of its own
        nav->replaceWithHome();
        sell(nav.get());
        QTRY_COMPARE(service.requests(u"createVente"_s).size(), 2);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(Outbox::pending(), 1);
        refusing = !healed;

        nav->pushFromBottom(new MakeUpdates);
        QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"updates"_s).size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(service.requests(u"indates"_s).size(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        if (!healed) {
            QCOMPARE(alerts.size(), 1);
            QCOMPARE(alerts[0].text, MakeUpdates::failureText(u"Input/output error"_s));
            QCOMPARE(Outbox::pending(), 1);
            refusing = false;
            alerts.clear();
            nav->pushFromBottom(new MakeUpdates);
            QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"indates"_s).size(), 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
            QTRY_VERIFY(!SessionWork::instance().isBusy());
        }
        QVERIFY2(alerts.isEmpty(), qPrintable(alerts.value(0).text));
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
        QCOMPARE(salesIn(service, shopId), 2);
    }

    // A start whose queue cannot be synced keeps the note; the next start
    // finds the change already in the queue and leaves it there once.
    void aRecoveryNotSyncedKeepsTheNote()
    {
        QVERIFY(Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)}) != 0);
        RefusingFileSystem files;
        files.sync = failingQueueSync;
        BoxStore::instance()->closeAll();
        {
            RecordStore failing(shop->dir().path(), RecordStore::Options{&files, true, true});
            QString why;
            QCOMPARE(Outbox::recover(&why), -1);
            QCOMPARE(why, u"Input/output error"_s);
            QCOMPARE(Outbox::pending(), 1);
            QCOMPARE(queuedUpids(), QStringList{u"101"_s});
            // Tried again in the same run, once the retry interval has
            // passed: synced, not queued twice.
            files.sync = nullptr;
            QTRY_COMPARE(Outbox::recover(), 0);
            QCOMPARE(Outbox::pending(), 0);
            QCOMPARE(queuedUpids(), QStringList{u"101"_s});
        }
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(queuedUpids(), QStringList{u"101"_s});
    }

    // The queue written but not synced by the last run, the note kept: the
    // start sees the change in the queue and does not add it again.
    void aChangeAlreadyQueuedIsNotQueuedTwice()
    {
        const Outbox::Changes noted{change(u"101"_s, u"product"_s, u"P1"_s)};
        QVERIFY(Outbox::note(noted) != 0);
        QVERIFY(ChangeSender::queue(noted));
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(queuedUpids(), QStringList{u"101"_s});
    }

    // A folder where the note belongs is moved aside at the start: a sale
    // and two synchronisations then end as they would without it.
    void aFolderWhereTheNoteBelongs()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        qputenv("VUNO_SERVICE_URL", service.url().toString().toUtf8());
        seedTill();
        const QString path = shop->dir().filePath(Outbox::fileName());
        QVERIFY(QDir().mkpath(path + u"/kept"_s));
        nav.reset();
        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QVERIFY(QFileInfo(path).isDir() == false);
        QCOMPARE(QDir(shop->dir().path()).entryList({Outbox::fileName() + u".aside-*"_s}, QDir::Dirs).size(), 1);

        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
        nav->push(new Home);
        sell(nav.get());
        QTRY_COMPARE(service.requests(u"createVente"_s).size(), 1);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        for (int i = 0; i < 2; ++i) {
            const int before = service.requests(u"indates"_s).size();
            nav->pushFromBottom(new MakeUpdates);
            QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"indates"_s).size(), before + 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
        }
        QCOMPARE(salesIn(service, shopId), 1);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(Outbox::pending(), 0);
    }

    // A symbolic link where the note belongs, to something outside the data
    // folder: the start moves the link aside without following it, the
    // next change is noted in a file of the folder's own, and what the link
    // points at is left byte for byte and mode for mode as it was, a change
    // noted there included.
    void aSymbolicLinkWhereTheNoteBelongs_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a file") << u"file"_s;
        QTest::newRow("the note of another folder") << u"note"_s;
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("nothing") << u"nothing"_s;
    }

    void aSymbolicLinkWhereTheNoteBelongs()
    {
        QFETCH(QString, target);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString aim = outside.filePath(u"aim"_s);
        const QByteArray bytes = target == u"note"_s
            ? QByteArray("{\"add\":1,\"changes\":[{\"upid\":\"900\",\"table\":\"vente\",\"keyp\":\"3\","
                         "\"auteur\":\"t\",\"action\":\"create\",\"data\":[{\"vid\":\"V9\"}]}]}\n")
            : QByteArray("precious\n");
        const auto write = [&bytes](const QString &file) {
            QFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        const QString inside = target == u"folder"_s ? aim + u"/kept"_s : aim;
        if (target == u"folder"_s) {
            QVERIFY(QDir().mkpath(aim));
        }
        if (target != u"nothing"_s) {
            QVERIFY(write(inside));
            QVERIFY(QFile::setPermissions(inside,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                              | QFile::ReadGroup | QFile::ReadOther));
        }
        const QFileDevice::Permissions mode = QFile::permissions(aim);
        const QFileDevice::Permissions insideMode = QFile::permissions(inside);
        const QString path = shop->dir().filePath(Outbox::fileName());
        QVERIFY(QFile::link(aim, path));

        const auto next = reopen();
        QCOMPARE(Outbox::recover(), 0);
        QCOMPARE(queuedUpids(), QStringList());
        const quint64 id = Outbox::note({change(u"101"_s, u"vente"_s, u"V1"_s)});
        QVERIFY(id != 0);
        QVERIFY(!QFileInfo(path).isSymbolicLink());
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(noteBytes(shop->dir().path()).contains("\"upid\":\"101\""));
        QVERIFY(Outbox::settle(id));
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());

        const QStringList aside
            = QDir(shop->dir().path())
                  .entryList({Outbox::fileName() + u".aside-*"_s}, QDir::AllEntries | QDir::System | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QFileInfo(shop->dir().filePath(aside.front())).isSymbolicLink());
        QCOMPARE(QFileInfo(shop->dir().filePath(aside.front())).symLinkTarget(), aim);
        if (target == u"nothing"_s) {
            QVERIFY(!QFileInfo::exists(aim));
            return;
        }
        QCOMPARE(QFile::permissions(aim), mode);
        QCOMPARE(QFile::permissions(inside), insideMode);
        QFile in(inside);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), bytes);
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                 QStringList{u"aim"_s});
    }

    // A note that cannot be read: Home names it and says what to do, a
    // sale is queued instead of sent, and no download replaces the boxes.
    // A note of ours that lost its mode gets 0600 back first.
    void aNoteThatCannotBeRead()
    {
        QVERIFY(Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)}) != 0);
        const QString path = shop->dir().filePath(Outbox::fileName());
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        auto next = reopen();
        QCOMPARE(Outbox::pending(), 1);
        QCOMPARE(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(Outbox::unreadable(), QString());

        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        qputenv("VUNO_SERVICE_URL", service.url().toString().toUtf8());
        seedTill();
        RefusingFileSystem files;
        refuseTheNote(files);
        next.reset();
        auto store = std::make_unique<RecordStore>(shop->dir().path(), RecordStore::Options{&files, true, true});
        QCOMPARE(Outbox::recover(), -1);
        QCOMPARE(Outbox::pending(), 1);
        QCOMPARE(Outbox::unreadable(), path);

        auto *home = new Home;
        nav->push(home);
        auto *band = home->findChild<QLabel *>(u"outboxUnreadableLabel"_s);
        QVERIFY(band && band->isVisible());
        QCOMPARE(band->text(), unreadableBand(path));
        QCOMPARE(band->toolTip(), unreadableBand(path));

        sell(nav.get());
        QTRY_COMPARE(Boxes::getUpdates()->length(), 1);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(service.requests(u"createVente"_s).size(), 0);
        nav->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 30000);
        // The queue, durable, goes up; the download that would replace the
        // boxes does not start.
        QCOMPARE(service.requests(u"indates"_s).size(), 0);
        QCOMPARE(salesIn(service, SignedInShop::shopid()), 1);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        band = nav->currentPage()->findChild<QLabel *>(u"outboxUnreadableLabel"_s);
        QVERIFY(band && band->isVisible());
        nav.reset();
        store.reset();
        BoxStore::setInstance(&shop->store());
    }

    // At the smallest till screen (1024x600) the band takes two lines and
    // leaves the sales page whole: with an empty cart, CREDIT and VENTE show
    // as tall beside it as without it.
    void theBandLeavesTheTillItsButtons()
    {
        QVERIFY(AppFonts::load());
        const QFont font = QApplication::font();
        QApplication::setFont(QFont(AppFonts::poppins())); // as the program runs
        const auto restoreFont = qScopeGuard([font] { QApplication::setFont(font); });
        nav->resize(1024, 600);
        // What shows of a button: a payment box pushed past the page's end is cut off.
        auto shown = [](const QWidget *button) { return button->visibleRegion().boundingRect().height(); };
        auto openTill = [this] {
            auto *home = new Home;
            nav->replaceAll(home);
            return std::pair{home->findChild<QPushButton *>(u"creditButton"_s),
                             home->findChild<QPushButton *>(u"venteButton"_s)};
        };
        auto [credit, vente] = openTill();
        QVERIFY(credit && vente);
        QTRY_VERIFY(shown(credit) >= 44 && shown(vente) >= 44);
        const int creditHeight = shown(credit);
        const int venteHeight = shown(vente);

        QVERIFY(Outbox::note({change(u"101"_s, u"product"_s, u"P1"_s)}) != 0);
        const QString path = shop->dir().filePath(Outbox::fileName());
        RefusingFileSystem files;
        refuseTheNote(files);
        BoxStore::instance()->closeAll();
        auto store = std::make_unique<RecordStore>(shop->dir().path(), RecordStore::Options{&files, true, true});
        const auto restoreStore = qScopeGuard([&] {
            nav.reset();
            store.reset();
            BoxStore::setInstance(&shop->store());
        });
        QCOMPARE(Outbox::recover(), -1);
        QCOMPARE(Outbox::unreadable(), path);

        std::tie(credit, vente) = openTill();
        auto *band = nav->currentPage()->findChild<QLabel *>(u"outboxUnreadableLabel"_s);
        QVERIFY(band && band->isVisible());
        QTRY_COMPARE(band->text(), unreadableBand(path)); // whole, path included
        QTRY_COMPARE(shown(credit), creditHeight);
        QTRY_COMPARE(shown(vente), venteHeight);
    }

    // A sale whose sending the end of the program cut short (a till killed
    // while its request was out, or just after its answer was stored), then
    // a start on the same folder and a synchronisation: the sale is in the
    // boxes and on the service exactly once, and is queued only when no
    // answer was stored.
    void saleCutShortEndsOnTheServiceOnce_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("killed before the answer") << false;
        QTest::newRow("killed after the answer") << true;
    }

    void saleCutShortEndsOnTheServiceOnce()
    {
        QFETCH(bool, answered);
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        if (!answered) {
            // Long enough for the kill to come first.
            service.setFault(u"createVente"_s, StandinFault{0, {}, {}, 20000, false, 1});
        }
        seedTill();
        nav.reset();
        BoxStore::instance()->closeAll(); // the till opens the files itself

        QProcess till;
        till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        till.start(builtPath(CUTSALE_PATH), {shop->dir().path(), service.url().toString()});
        QVERIFY(till.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"createVente"_s).size(), 1, 30000);
        if (answered) {
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += till.readAllStandardOutput()).contains("acknowledged"), 30000);
        }
        till.kill();
        QVERIFY(till.waitForFinished(10000));
        QVERIFY(!noteBytes(shop->dir().path()).isEmpty() || answered);

        // The next start on the same folder.
        NextStart start(shop->store());
        QCOMPARE(start.startup.run(), 0);
        Navigator *window = start.startup.window();
        const auto queue = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(Outbox::pending(), 0);
        if (answered) {
            QCOMPARE(queue.size(), std::size_t(0));
            QCOMPARE(Boxes::getIndates()->length(), 1);
        } else {
            QVERIFY(!queue.empty());
            QCOMPARE(queue.front()->table, u"vente"_s);
        }

        // A synchronisation: the sale goes up (when queued) and comes back.
        window->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(window->currentPage()), 30000);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(salesIn(service, shopId), 1);
        const auto ventes = Boxes::getVentes()->records<AllVente>();
        QCOMPARE(ventes.size(), std::size_t(1));
        QCOMPARE(ventes.front()->montant, u"1500"_s);
        QCOMPARE(service.requests(u"updates"_s).size(), answered ? 0 : 1);
    }

    // A sale acknowledged, the note then emptied but the sync of that
    // emptying failed (EIO); a second sale whose request the end of the
    // program cuts short: after a start on the same folder and a
    // synchronisation, each sale is on the service and in the boxes once.
    void aChangeAfterAnEmptyingNotSyncedSurvivesACut()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        seedTill();
        nav.reset();
        BoxStore::instance()->closeAll(); // the till opens the files itself

        QProcess till;
        till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        till.start(builtPath(CUTSALE_PATH), {shop->dir().path(), service.url().toString(), u"two-sales"_s});
        QVERIFY(till.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += till.readAllStandardOutput()).contains("acknowledged"), 30000);
        QCOMPARE(noteBytes(shop->dir().path()), QByteArray());
        // The second sale's request is held until the till is killed.
        service.setFault(u"createVente"_s, StandinFault{0, {}, {}, 20000, false, 1});
        till.write("again\n");
        QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"createVente"_s).size(), 2, 30000);
        till.kill();
        QVERIFY(till.waitForFinished(10000));

        NextStart start(shop->store());
        QCOMPARE(start.startup.run(), 0);
        Navigator *window = start.startup.window();
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
        window->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(window->currentPage()), 30000);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(salesIn(service, shopId), 2);
        QCOMPARE(Boxes::getVentes()->length(), 2);
    }

    // A writer killed right after its record reached its box file, before
    // any other step: its change was noted first, so after a restart and a
    // synchronisation it is on the service and in the boxes exactly once.
    void writerKilledJustAfterItsRecordIsWritten_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("table");      // on the service
        QTest::addColumn<QStringList>("queued"); // the tables of the queue after the restart
        QTest::newRow("sale") << u"sale"_s << u"vente"_s << QStringList{u"vente"_s};
        QTest::newRow("expense") << u"expense"_s << u"vente"_s << QStringList{u"vente"_s};
        QTest::newRow("register opening") << u"opening"_s << u"caisse"_s << QStringList{u"caisse"_s};
        QTest::newRow("product") << u"product"_s << u"product"_s << QStringList{u"product"_s};
        // The new supplier is stored first; the kill comes at the receipt's write.
        QTest::newRow("stock receipt") << u"receipt"_s << u"stock"_s << QStringList{u"user"_s, u"createStock"_s};
    }

    void writerKilledJustAfterItsRecordIsWritten()
    {
        QFETCH(QString, writer);
        QFETCH(QString, table);
        QFETCH(QStringList, queued);
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        seedFor(writer);
        nav.reset();
        BoxStore::instance()->closeAll(); // the till opens the files itself

        QProcess till;
        till.setProcessChannelMode(QProcess::ForwardedChannels);
        till.start(builtPath(CUTSALE_PATH), {shop->dir().path(), service.url().toString(), writer});
        QVERIFY(till.waitForStarted());
        QVERIFY(till.waitForFinished(60000));
        QCOMPARE(till.exitCode(), 9);
        for (const QString &operation :
             {u"createVente"_s, u"createCaisse"_s, u"products"_s, u"createStock"_s, u"users"_s}) {
            QCOMPARE(service.requests(operation).size(), 0);
        }

        // The next start on the same folder queues the noted change.
        NextStart start(shop->store());
        QCOMPARE(start.startup.run(), 0);
        Navigator *window = start.startup.window();
        QCOMPARE(Outbox::pending(), 0);
        QStringList tables;
        for (const auto &update : Boxes::getUpdates()->records<AllUpdate>()) {
            tables << update->table;
        }
        QCOMPARE(tables, queued);

        window->pushFromBottom(new MakeUpdates);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(window->currentPage()), 30000);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(changesIn(service, shopId, table), 1);
        // Back from the service in the boxes, once.
        QCOMPARE(recordsIn(table), 1);
    }

    // A logout asked while a sale's answer comes a byte every 10 s: the
    // sale's request ends within its deadline, the sale is queued, and the
    // login screen follows, well within 45 s.
    void logoutWhileAnAnswerTrickles()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply({200, R"({"upid":"S1"})", TestHttpServer::Mode::Trickle, 10000});
        qputenv("VUNO_SERVICE_URL", server.baseUrl().toUtf8());
        seedTill();
        auto *base = new QWidget;
        nav->push(base);

        sell(nav.get());
        QTRY_COMPARE(server.requests().size(), 1);
        QElapsedTimer clock;
        clock.start();
        nav->push(new Logout);
        QTRY_VERIFY(nav->findChild<QWidget *>(u"logoutWaitingWidget"_s)
                    && nav->findChild<QWidget *>(u"logoutWaitingWidget"_s)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Register *>(nav->currentPage()), 45000);
        QVERIFY2(clock.elapsed() < 45000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(shop->prefs().getString(u"connect"_s), Logout::loggedOutMarker());

        const auto queue = Boxes::getUpdates()->records<AllUpdate>();
        QVERIFY(!queue.empty());
        QCOMPARE(queue.front()->table, u"vente"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
        QCOMPARE(Outbox::pending(), 0);
        QVERIFY(!SessionWork::instance().isBusy());
    }
};

QTEST_MAIN(TestOutbox)
#include "tst_outbox.moc"
