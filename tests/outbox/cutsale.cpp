// A till of its own for the tests that end the program mid-change: it opens
// the data folder it is given, signs the shop's owner in, sells one "Riz"
// through the real sales screen to the service at the given address, and
// then waits to be killed. It prints "acknowledged" once the service's
// answer is stored, so a test can also cut it after that.
//
// Given a writer ("sale", "expense", "opening", "product", "receipt"), it
// makes that change
// through its real screen instead and dies (exit status 9) right after the
// write of the writer's record to its box file, before any other step.
//
// Given "two-sales", the disk fails (EIO) the sync of the note's emptying:
// it sells once, prints "acknowledged", and once a line comes on its
// standard input sells again and waits to be killed.
//
//     cutsale DATA_DIR SERVICE_URL [WRITER]

#include "recordstore.h"
#include "refusingfilesystem.h"
#include "signedinshop.h"
#include "temppreferences.h"
#include "writers.h"

#include "models/boxes.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "store/box.h"
#include "sync/outbox.h"
#include "vente/paymentdialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Waits for `ready` with the event loop running; false after `ms`.
bool waitFor(const std::function<bool()> &ready, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

int fail(const char *why)
{
    std::fprintf(stderr, "cutsale: %s\n", why);
    return 2;
}

void click(QWidget *button)
{
    if (button) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        return fail("usage: cutsale DATA_DIR SERVICE_URL [WRITER]");
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    qputenv("VUNO_SERVICE_URL", argv[2]);
    qputenv("VUNO_DATA_DIR", argv[1]);
    const QString writer = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();

    // Once armed, the program dies as soon as a write to the writer's box
    // file has returned.
    RefusingFileSystem files;
    bool armed = false;
    const QString box = writer == u"opening"_s ? u"caisse"_s
        : writer == u"product"_s               ? u"prodcts"_s
        : writer == u"receipt"_s               ? u"stocks"_s
                                               : u"allsventttes"_s;
    files.write = [&armed, box](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data,
                                qint64 n, QString *error) {
        const bool written = real.write(offset, data, n, error);
        if (written && armed && QFileInfo(path).baseName() == box) {
            std::_Exit(9);
        }
        return written;
    };
    if (writer == u"two-sales"_s) {
        files.failSyncOfEmptied(Outbox::fileName());
    }
    RecordStore::Options options;
    options.files = &files;
    RecordStore store(dir, options);
    TempPreferences prefs(dir);
    prefs.setString(u"token"_s, SignedInShop::token());
    prefs.setString(u"uid"_s, SignedInShop::uid());
    prefs.setString(u"shopid"_s, SignedInShop::shopid());
    prefs.setString(u"device"_s, SignedInShop::device());
    prefs.setString(u"boutique"_s, SignedInShop::boutique());
    prefs.setString(u"typebise"_s, u"1"_s);
    prefs.setString(u"role"_s, u"4"_s);
    FakeConnectivity online(true);
    Connectivity::setInstance(&online);

    Navigator nav;
    nav.resize(1224, 800);
    nav.show();
    if (writer == u"expense"_s || writer == u"product"_s || writer == u"receipt"_s || writer == u"opening"_s) {
        // Its form filled, then its button pressed with the kill armed.
        const QString wrong = Writers::makeChange(nav, writer, [&armed] { armed = true; });
        if (!wrong.isEmpty()) {
            return fail(qPrintable(wrong));
        }
        QTest::qWait(20000);
        return fail("the record was not written");
    }
    auto *sales = new Dashboards;
    nav.push(sales);
    if (!Writers::fillCart(sales)) {
        return fail("no product tile");
    }
    QTest::mouseClick(sales->findChild<QPushButton *>(u"venteButton"_s), Qt::LeftButton);
    auto *payment = qobject_cast<PaymentDialog *>(nav.topDialog());
    if (!payment) {
        return fail("no payment dialog");
    }
    armed = !writer.isEmpty() && writer != u"two-sales"_s;
    QTest::mouseClick(payment->findChild<QPushButton *>(u"carteTileButton"_s), Qt::LeftButton);

    // Acknowledged: the service's answer stored and the note of the sale gone.
    if (waitFor([] { return Boxes::getIndates()->length() > 0 && Outbox::pending() == 0; }, 60000)) {
        std::printf("acknowledged\n");
        std::fflush(stdout);
    }
    if (writer == u"two-sales"_s) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) {
            return fail("no line to sell again");
        }
        nav.replaceAll(sales = new Dashboards);
        if (!waitFor([sales] { return sales->isVisible(); }, 10000) || !Writers::fillCart(sales)) {
            return fail("no product tile for the second sale");
        }
        click(sales->findChild<QPushButton *>(u"venteButton"_s));
        if (!waitFor([&] { return (payment = qobject_cast<PaymentDialog *>(nav.topDialog())) != nullptr; }, 10000)) {
            return fail("no payment dialog for the second sale");
        }
        click(payment->findChild<QPushButton *>(u"carteTileButton"_s));
    }
    // Until the test kills it.
    return app.exec();
}
