// A box whose syncs fail on a disk that drops what a failed sync covered,
// as Linux does: what the tries cost while it fails, and what the store
// does by itself once it heals.

#include "memoryfilesystem.h"

#include "store/box.h"
#include "store/boxstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

class TestSyncRetry : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<MemoryFileSystem> m_mem;
    std::unique_ptr<BoxStore> m_store;
    std::vector<QString> m_written;

    QString dir() const { return m_tmp->path() + u"/data"_s; }
    BoxStore &store()
    {
        if (!m_store) {
            m_store = std::make_unique<BoxStore>();
            m_store->setFileSystem(m_mem.get());
            m_store->init(dir());
        }
        return *m_store;
    }
    Box *notes() { return store().openBox(u"notes"_s); }
    qint64 fileSize() { return m_mem->contents(dir() + u"/notes.box"_s).size(); }

    // One write of about the size of a sale, noted in m_written.
    void add(int i)
    {
        m_written.push_back(QString(1700, u'x') + QString::number(i));
        QVERIFY(notes()->add(m_written.back()) >= 0);
    }

    // The power cut, then the next start: the box holds what reached the disk.
    void cutAndCheck()
    {
        m_mem->crash();
        m_store.reset();
        m_mem->reboot();
        std::vector<QString> kept;
        notes()->forEachValue([&kept](const BoxValue &v) { kept.push_back(v.toText()); });
        QCOMPARE(kept.size(), m_written.size());
        QVERIFY(kept == m_written);
    }

    // The disk fails every sync from now on, after a first good one.
    void failFromNow()
    {
        add(-1);
        QVERIFY(store().syncNow());
        m_mem->dropFailedSyncs = true;
        m_mem->failSync = true;
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_mem = std::make_unique<MemoryFileSystem>();
        m_written.clear();
    }
    void cleanup()
    {
        m_store.reset();
        m_mem.reset();
        m_tmp.reset();
    }

    // While every sync fails, however they are asked for (a change's own
    // sync after each write, the end of each turn, or both), the tries
    // write again a few times what was appended, not its square (with no
    // interval passing: one more rewrite per interval at most). Once the
    // disk heals, with nothing new written, the store's own try puts it
    // all on disk within an interval: a power cut then keeps every write.
    void aFailingDiskCostsWritesInProportionWhoeverAsks_data()
    {
        QTest::addColumn<bool>("ownSync");
        QTest::addColumn<bool>("turn");
        QTest::newRow("a change's own sync") << true << false;
        QTest::newRow("the end of each turn") << false << true;
        QTest::newRow("both") << true << true;
    }
    void aFailingDiskCostsWritesInProportionWhoeverAsks()
    {
        QFETCH(bool, ownSync);
        QFETCH(bool, turn);
        store().setSyncRetryMs(3600 * 1000);
        failFromNow();
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        const qint64 sizeBefore = fileSize();
        const qint64 writtenBefore = m_mem->bytesWritten;
        for (int i = 0; i < 200; ++i) {
            add(i);
            if (ownSync) {
                QString error;
                QVERIFY(!store().syncNow(&error));
                QCOMPARE(error, u"Injected sync failure"_s);
            }
            if (turn) {
                QCoreApplication::processEvents();
            }
        }
        const qint64 appended = fileSize() - sizeBefore;
        const qint64 written = m_mem->bytesWritten - writtenBefore;
        QVERIFY2(written <= 4 * appended, qPrintable(u"%1 bytes written for %2"_s.arg(written).arg(appended)));
        QVERIFY(!failed.isEmpty());
        // Told only of the tries, never of a sync that did not try (a
        // change's own sync always tries: a healed disk is used at once).
        QVERIFY2(failed.size() <= (ownSync ? 200 : 20), qPrintable(QString::number(failed.size())));

        m_mem->failSync = false;
        const int syncs = m_mem->syncCount;
        store().setSyncRetryMs(20);
        QTRY_VERIFY(m_mem->syncCount > syncs);
        cutAndCheck();
    }

    // A download of 15,000 records (batches of adds, each turn synced, one
    // sync asked for at the end) while every sync fails, then the disk left
    // idle: each try writes again a sector, not all that waits, so the
    // download costs little more than it appends and the idle tries a
    // bounded amount each, whatever waits. Once the disk heals, with
    // nothing new written, the store's own try puts it all on disk, or a
    // sync asked for right after the heal does at once; the spell's end
    // is told once.
    void aDownloadOnAFailingDiskCostsLittleUntilItHeals_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("the store's own try") << false;
        QTest::newRow("a sync asked for at once") << true;
    }
    void aDownloadOnAFailingDiskCostsLittleUntilItHeals()
    {
        QFETCH(bool, asked);
        store().setSyncRetryMs(3600 * 1000);
        failFromNow();
        QSignalSpy saved(&store(), &BoxStore::writesSaved);
        const qint64 sizeBefore = fileSize();
        const qint64 writtenBefore = m_mem->bytesWritten;
        constexpr int records = 15000;
        constexpr int batch = 500;
        for (int i = 0; i < records; ++i) {
            m_written.push_back(QString(330, u'r') + QString::number(i));
            notes()->add(m_written.back());
            if ((i + 1) % batch == 0) {
                QCoreApplication::processEvents();
            }
        }
        QVERIFY(!store().syncNow());
        const qint64 appended = fileSize() - sizeBefore;
        QVERIFY(appended > 5'000'000);
        const qint64 rewritten = m_mem->bytesWritten - writtenBefore - appended;
        QVERIFY2(rewritten <= appended / 100, qPrintable(u"%1 bytes written again for %2"_s.arg(rewritten).arg(appended)));

        // A minute of the default interval's tries, with nothing new.
        const int triesBefore = m_mem->failedSyncCount;
        const qint64 writtenIdle = m_mem->bytesWritten;
        store().setSyncRetryMs(5);
        QTRY_VERIFY(m_mem->failedSyncCount >= triesBefore + 30);
        const qint64 tries = m_mem->failedSyncCount - triesBefore;
        QVERIFY2(m_mem->bytesWritten - writtenIdle <= tries * 4096,
                 qPrintable(u"%1 bytes for %2 tries"_s.arg(m_mem->bytesWritten - writtenIdle).arg(tries)));
        QVERIFY(store().writesFailing());
        QCOMPARE(saved.size(), 0);

        const qint64 writtenHeal = m_mem->bytesWritten;
        if (asked) {
            store().setSyncRetryMs(3600 * 1000);
            m_mem->failSync = false;
            QVERIFY(store().syncNow());
        } else {
            store().setSyncRetryMs(20);
            m_mem->failSync = false;
            QTRY_VERIFY(!store().writesFailing());
        }
        QVERIFY(m_mem->bytesWritten - writtenHeal <= appended + 4096);
        store().setSyncRetryMs(20);
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!store().writesFailing());
        cutAndCheck();
    }

    // A box whose last sync failed is tried again every interval with
    // nothing new written: each try tells nothing new while the disk fails,
    // and the first that succeeds puts everything on disk.
    void aFailedSyncIsTriedAgainOnItsOwn()
    {
        store().setSyncRetryMs(20);
        failFromNow();
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        for (int i = 0; i < 20; ++i) {
            add(i);
            QCoreApplication::processEvents();
        }
        QVERIFY(!failed.isEmpty());
        // Tries of the store's own; the first may tell of the last writes,
        // the next ones tell nothing.
        const int tries = m_mem->failedSyncCount;
        QTRY_VERIFY(m_mem->failedSyncCount > tries);
        const qsizetype told = failed.size();
        QTRY_VERIFY(m_mem->failedSyncCount >= tries + 4);
        QCOMPARE(failed.size(), told);
        m_mem->failSync = false;
        const int syncs = m_mem->syncCount;
        QTRY_VERIFY(m_mem->syncCount > syncs);
        cutAndCheck();
    }

    // After a long failing run, small writes once the disk healed: none
    // raises the old failure again, whether or not its sync is held back,
    // and they are on disk within an interval.
    void aHealedDiskRaisesNoOldFailure()
    {
        store().setSyncRetryMs(3600 * 1000);
        failFromNow();
        for (int i = 0; i < 300; ++i) {
            add(i);
            QCoreApplication::processEvents();
        }
        m_mem->failSync = false;
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        for (int i = 0; i < 50; ++i) {
            m_written.push_back(QString::number(i));
            QVERIFY(notes()->add(m_written.back()) >= 0);
            QCoreApplication::processEvents();
        }
        const int syncs = m_mem->syncCount;
        store().setSyncRetryMs(20);
        QTRY_VERIFY(m_mem->syncCount > syncs);
        add(1000);
        QVERIFY(store().syncNow());
        QCOMPARE(failed.size(), 0);
        cutAndCheck();
    }
};

QTEST_GUILESS_MAIN(TestSyncRetry)
#include "tst_syncretry.moc"
