// A till of its own for the tests that end the program mid-sale: it opens the
// data folder it is given, signs the shop's owner in, sells one "Riz" through
// the real sales screen to the service at the given address, and then waits
// to be killed. It prints "acknowledged" once the service's answer is
// stored, so a test can also cut it after that.
//
//     cutsale DATA_DIR SERVICE_URL

#include "recordstore.h"
#include "signedinshop.h"
#include "temppreferences.h"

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

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        return fail("usage: cutsale DATA_DIR SERVICE_URL");
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    qputenv("VUNO_SERVICE_URL", argv[2]);
    qputenv("VUNO_DATA_DIR", argv[1]);

    RecordStore store(dir);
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
    auto *sales = new Dashboards;
    nav.push(sales);
    QPushButton *tile = nullptr;
    if (!waitFor([&] { return (tile = sales->findChild<QPushButton *>(u"productTileButton"_s)) != nullptr; }, 10000)) {
        return fail("no product tile");
    }
    QTest::mouseClick(tile, Qt::LeftButton);
    QTest::keyClicks(sales->findChild<QLineEdit *>(u"recuLineEdit"_s), u"1500"_s);
    QTest::mouseClick(sales->findChild<QPushButton *>(u"venteButton"_s), Qt::LeftButton);
    auto *payment = qobject_cast<PaymentDialog *>(nav.topDialog());
    if (!payment) {
        return fail("no payment dialog");
    }
    QTest::mouseClick(payment->findChild<QPushButton *>(u"carteTileButton"_s), Qt::LeftButton);

    // Acknowledged: the service's answer stored and the note of the sale gone.
    if (waitFor([] { return Boxes::getIndates()->length() > 0 && Outbox::pending() == 0; }, 60000)) {
        std::printf("acknowledged\n");
        std::fflush(stdout);
    }
    // Until the test kills it.
    return app.exec();
}
