// Times "Mes Boutiques" over a kept list of 3,000 entries, from the page's
// making to its first drawing offscreen (the service out of reach, so the
// kept list shows), for 3,000 shops and for 3,000 entries that are no shops
// ({}); prints the peak resident memory the showings added.
//
//   bench_shop_list [runs]

#include "platform/net/jsontext.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "shop/boutique.h"
#include "store/box.h"
#include "store/boxstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPixmap>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kEntries = 3000;

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void keep(bool shops)
{
    Box *box = Boutique::openBox();
    box->clear();
    const QByteArray logo = QByteArray(200, 'A').toBase64(); // text that is no picture: the default shows
    for (int i = 0; i < kEntries; ++i) {
        Json entry = Json::object();
        if (shops) {
            const std::string n = std::to_string(i);
            entry["shopid"] = "S" + n;
            entry["nom"] = "Boutique " + n;
            entry["logo"] = logo.toStdString();
            entry["typebise"] = "2";
            entry["role"] = "4";
            entry["today"] = "12500";
            entry["yesterday"] = "800";
            entry["week"] = "1250000";
        }
        box->add(JsonText::toBox(entry));
    }
}

// Milliseconds from the page's making to its first drawing.
double showOnce()
{
    QElapsedTimer t;
    t.start();
    Boutique page;
    page.resize(1124, 800);
    auto *stack = page.findChild<QStackedWidget *>(QStringLiteral("boutiqueStackedWidget"));
    while (stack->currentIndex() == 0) { // the progress indicator, until the load ends
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const QPixmap drawn = page.grab();
    return drawn.isNull() ? -1 : double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false")); // one line a showing otherwise
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    {
        // A port nobody listens on: the kept list shows.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        qputenv("VUNO_SERVICE_URL", "http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + '/');
    }
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    BoxStore::setInstance(&store);
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")), std::make_shared<MemoryCredentialStore>());
    prefs.load();
    Preferences::setInstance(&prefs);

    showOnce(); // what any page loads once (fonts, pictures) is not counted
    for (const bool shops : {false, true}) {
        keep(shops);
        const double before = peakMiB();
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            ms.push_back(showOnce());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-12s shown in %8.1f ms (median of %d, best %.1f), peak memory +%.1f MiB\n",
                    shops ? "3,000 shops" : "3,000 {}", ms[ms.size() / 2], runs, ms.front(), peakMiB() - before);
    }
    Preferences::setInstance(nullptr);
    BoxStore::setInstance(nullptr);
    return 0;
}
