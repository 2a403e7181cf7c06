// A year of a shop's data replaced by a download: 1,000 products, 100,000
// sales of three lines each (300,000 lines), served by the in-process
// stand-in service as one answer of 101,000 batches, applied by the
// synchronisation's download into empty boxes. Then the same records added
// straight through the store, in the same run, on a fresh directory, going
// back to the event loop as often (so both sync to disk as often).
//
//   bench_sync_replace [sales] [directory]
//
// Prints the time of each side, the process's peak memory after each, and
// the ratio of the two times (the download also lowers a product per line).

#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "standinservice.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/shopdownload.h"
#include "sync/syncboxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 1000;
constexpr int kLines = 3;

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

QString pidOf(int p)
{
    return QString::number(1700000000000LL + p);
}

QString vidOf(int s)
{
    return QString::number(1718000000000LL + qint64(s) * 37);
}

QString dateOf(int s)
{
    return u"2024-%1-%2 10:%3:%4.123456"_s.arg(1 + s % 12, 2, 10, QChar(u'0'))
        .arg(1 + s % 28, 2, 10, QChar(u'0'))
        .arg(s % 60, 2, 10, QChar(u'0'))
        .arg(s % 59, 2, 10, QChar(u'0'));
}

Json productRow(int p)
{
    Json row = Json::object();
    row["pid"] = JsonText::key(pidOf(p));
    row["nom"] = JsonText::key(u"Produit %1, paquet de 500 g"_s.arg(p));
    row["upcean"] = JsonText::key(QString::number(2000000000000LL + p));
    row["prix"] = JsonText::key(QString::number(100 + p * 7 % 5000));
    row["image"] = "default.png";
    row["quant"] = "100000";
    row["tpd"] = "Produit";
    row["typec"] = "";
    return row;
}

int productOfLine(int s, int l)
{
    return (s * 7 + l * 331) % kProducts;
}

Json saleRow(int s)
{
    Json items = Json::array();
    for (int l = 0; l < kLines; ++l) {
        const int p = productOfLine(s, l);
        Json line = Json::object();
        line["key"] = p;
        line["pid"] = JsonText::key(pidOf(p));
        line["nom"] = JsonText::key(u"Produit %1, paquet de 500 g"_s.arg(p));
        line["prix"] = JsonText::key(QString::number(100 + p * 7 % 5000));
        line["image"] = "default.png";
        line["qt"] = "02";
        line["vid"] = JsonText::key(vidOf(s));
        items.push_back(std::move(line));
    }
    Json row = Json::object();
    row["vid"] = JsonText::key(vidOf(s));
    row["date"] = JsonText::key(dateOf(s));
    row["montant"] = JsonText::key(QString::number(500 + s * 7919 % 250000));
    row["type"] = "1";
    row["client"] = "";
    row["recu"] = JsonText::key(QString::number(1000 + s * 7919 % 250000));
    row["motif"] = "";
    row["mode"] = s % 3 == 0 ? "Wave" : "Cash";
    row["tva"] = "18";
    row["auteur"] = "1716000000000";
    row["cpar"] = "";
    row["mtc"] = "";
    row["items"] = std::move(items);
    return row;
}

QByteArray answerBody(int sales)
{
    Json batches = Json::array();
    int id = 0;
    auto batch = [&](const char *table, Json row) {
        Json change = Json::object();
        change["table"] = table;
        change["action"] = "create";
        change["data"] = Json::array({std::move(row)});
        Json b = Json::object();
        b["id"] = std::to_string(++id);
        std::string upid = "S";
        upid += std::to_string(id);
        b["upid"] = upid;
        b["shopid"] = "SHOP-1";
        b["auteur"] = "tok-bench";
        b["data"] = JsonText::write(Json::array({std::move(change)})).toStdString();
        batches.push_back(std::move(b));
    };
    for (int p = 0; p < kProducts; ++p) {
        batch("product", productRow(p));
    }
    for (int s = 0; s < sales; ++s) {
        batch("vente", saleRow(s));
    }
    return JsonText::write(batches);
}

struct Store {
    BoxStore store;
    explicit Store(const QString &dir)
    {
        store.init(dir);
        BoxStore::setInstance(&store);
        registerRecordAdapters(store);
        openRecordBoxes(store);
    }
    ~Store()
    {
        store.closeAll();
        BoxStore::setInstance(nullptr);
    }
};

template <typename T> std::shared_ptr<T> blank()
{
    auto r = std::make_shared<T>();
    for (int n = 0; n < r->fieldCount(); ++n) {
        r->setField(n, u""_s);
    }
    return r;
}

// The same records as the download makes, added straight, 40 ms per turn of the event loop.
double addStraight(const QString &dir, int sales)
{
    Store s(dir);
    QElapsedTimer total;
    total.start();
    QElapsedTimer slice;
    slice.start();
    auto turn = [&slice] {
        if (slice.elapsed() >= ShopDownload::sliceMs) {
            QCoreApplication::processEvents();
            slice.restart();
        }
    };
    Box *products = Boxes::getProducts();
    for (int p = 0; p < kProducts; ++p) {
        const Json row = productRow(p);
        auto r = blank<AllProduct>();
        r->pid = pidOf(p);
        r->nom = JsonText::stringAt(row, u"nom"_s);
        r->upcean = JsonText::stringAt(row, u"upcean"_s);
        r->prix = JsonText::stringAt(row, u"prix"_s);
        r->image = u"default.png"_s;
        r->quant = u"100000"_s;
        r->tpd = u"Produit"_s;
        r->shopid = u"SHOP-1"_s;
        r->auteur = u"tok-bench"_s;
        products->add(BoxValue(std::static_pointer_cast<Record>(r)));
        turn();
    }
    Box *ventes = Boxes::getVentes();
    Box *items = Boxes::getItems();
    for (int i = 0; i < sales; ++i) {
        auto v = blank<AllVente>();
        v->vid = vidOf(i);
        v->date = dateOf(i);
        v->montant = QString::number(500 + i * 7919 % 250000);
        v->type = u"1"_s;
        v->recu = QString::number(1000 + i * 7919 % 250000);
        v->mode = i % 3 == 0 ? u"Wave"_s : u"Cash"_s;
        v->tva = u"18"_s;
        v->auteur = u"1716000000000"_s;
        ventes->add(BoxValue(std::static_pointer_cast<Record>(v)));
        for (int l = 0; l < kLines; ++l) {
            const int p = productOfLine(i, l);
            auto item = blank<AllItem>();
            item->id = u"1718000000000"_s;
            item->vid = v->vid;
            item->nom = u"Produit %1, paquet de 500 g"_s.arg(p);
            item->pid = pidOf(p);
            item->quant = u"02"_s;
            item->prix = QString::number(100 + p * 7 % 5000);
            items->add(BoxValue(std::static_pointer_cast<Record>(item)));
        }
        turn();
    }
    s.store.syncNow();
    return double(total.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int sales = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir temp;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const QString replaced = QDir(base).filePath(u"replaced"_s);
    const QString straight = QDir(base).filePath(u"straight"_s);
    QDir().mkpath(replaced);
    QDir().mkpath(straight);

    std::printf("building the answer: %d products, %d sales of %d lines...\n", kProducts, sales, kLines);
    const QByteArray body = answerBody(sales);
    std::printf("answer: %.1f MiB; peak memory so far %.0f MiB\n", double(body.size()) / 1048576.0, peakMiB());

    StandinService service;
    service.setStrict(false);
    service.setDownloadBody(body);
    if (!service.start(0)) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    qputenv("VUNO_SERVICE_URL", service.url().toEncoded());
    qputenv("VUNO_NET_LOOPBACK_ONLY", "1");

    double replaceMs = 0;
    {
        Store s(replaced);
        Preferences prefs(QDir(replaced).filePath(u"preferences.json"_s), std::make_shared<MemoryCredentialStore>());
        Preferences::setInstance(&prefs);
        prefs.setString(u"token"_s, u"tok-bench"_s);
        prefs.setString(u"shopid"_s, u"SHOP-1"_s);
        prefs.setString(u"device"_s, u"{}"_s);
        FakeConnectivity online(true);
        Connectivity::setInstance(&online);

        ShopDownload::Request request;
        request.upid = u"1718000000000"_s;
        request.session = Session::read();
        request.shopid = u"SHOP-1"_s;
        request.emptied = SyncBoxes::synchronisation();
        std::optional<ShopDownload::Result> done;
        QElapsedTimer timer;
        timer.start();
        ShopDownload::instance().run(request, nullptr, [&done](const ShopDownload::Result &r) { done = r; });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        s.store.syncNow();
        replaceMs = double(timer.nsecsElapsed()) / 1e6;
        Connectivity::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        if (done->outcome != ShopDownload::Outcome::Replaced || Boxes::getVentes()->length() != sales
            || Boxes::getItems()->length() != sales * kLines || Boxes::getProducts()->length() != kProducts) {
            std::fprintf(stderr, "the download did not replace the boxes as expected\n");
            return 1;
        }
        std::printf("download and replacement: %.0f ms (%d batches); peak memory %.0f MiB\n", replaceMs,
                    done->batches, peakMiB());
    }
    service.stop();

    const double straightMs = addStraight(straight, sales);
    std::printf("the same records added straight: %.0f ms; peak memory %.0f MiB\n", straightMs, peakMiB());
    std::printf("ratio replacement / straight: %.2f (target: within 3)\n", replaceMs / straightMs);
    return 0;
}
