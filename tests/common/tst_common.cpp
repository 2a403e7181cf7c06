/*
 * Tests a pinned clock that can be set, moved forward and released back to real time. It also
 * tests a loopback-only host guard, checked once on host text and once on parsed addresses.
 */
#include "common/clock.h"
#include "common/netguard.h"

#include <QTest>

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a time pinned by one test never carries into the next.
    void cleanup() { Clock::reset(); }

    void pinnedClockStaysAndAdvances()
    {
        Clock::setFixed(1718000000000);
        QCOMPARE(Clock::nowMs(), 1718000000000);
        Clock::advance(1500);
        QCOMPARE(Clock::nowMs(), 1718000001500);
        Clock::reset();
        // Once released, the clock reads real time again, which the test expects to be later than
        // the pinned and advanced value.
        QVERIFY(Clock::nowMs() > 1718000001500);
    }

    void loopbackGuard_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("127.5.6.7") << QStringLiteral("127.5.6.7") << true;
        QTest::newRow("::1") << QStringLiteral("::1") << true;
        QTest::newRow("localhost") << QStringLiteral("localhost") << true;
        QTest::newRow("private") << QStringLiteral("192.168.1.20") << false;
        QTest::newRow("public") << QStringLiteral("8.8.8.8") << false;
        QTest::newRow("name") << QStringLiteral("example.com") << false;
    }

    void loopbackGuard()
    {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        // Every row runs with this variable set to 1. The rows then expect only 127.x addresses,
        // ::1 and the name localhost to pass.
        qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
        QCOMPARE(NetGuard::allowedHost(host), allowed);
        const QHostAddress address(host);
        // Names such as localhost and example.com give a null address, so only the text check
        // applies to them.
        if (!address.isNull()) {
            QCOMPARE(NetGuard::allowed(address), allowed);
        }
    }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
