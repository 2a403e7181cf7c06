// A year of a shop's data replaced by a download: 1,000 products, 100,000
// sales of three lines each (300,000 lines), served by the stand-in service
// as one answer of 101,000 batches, applied by the synchronisation's
// download into empty boxes. Then the same records added straight through
// the store on a fresh directory, going back to the event loop as often (so
// both sync to disk as often). Then both again at twice the data.
//
//   bench_sync_replace [sales] [directory]
//
// Each side runs in a child process of its own (this program, started with
// --side), so each one's peak memory is its own: the peak above what the
// child held just before the side began (the kernel's high-water mark is
// reset there). The answer is built and served by this parent process.
// Prints each side's time and own peak, and the targets: the replacement
// within 2.5 times the straight writes, the download's own peak within 2
// times the answer's size (the download also lowers a product per line).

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
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 1000;
constexpr int kLines = 3;

// A "VmRSS"/"VmHWM" line of /proc/self/status, in MiB.
double statusMiB(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':'))) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0; // kB
        }
    }
    return 0;
}

// What the process holds now; the high-water mark starts again from it.
double resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1) {
        std::fprintf(stderr, "the peak memory could not be reset: each side's peak includes its set-up\n");
    }
    return statusMiB("VmRSS");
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

// Written batch by batch: the whole answer as one tree would take gigabytes at twice the data.
QByteArray answerBody(int sales)
{
    QByteArray body = "[";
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
        if (body.size() > 1) {
            body += ',';
        }
        body += JsonText::write(b);
    };
    for (int p = 0; p < kProducts; ++p) {
        batch("product", productRow(p));
    }
    for (int s = 0; s < sales; ++s) {
        batch("vente", saleRow(s));
    }
    body += ']';
    return body;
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

// The figures one side prints for the parent: milliseconds, batches,
// the memory before it and its peak above that.
struct Side {
    double ms = 0;
    int batches = 0;
    double beforeMiB = 0;
    double ownPeakMiB = 0;
    double checkedAtMs = 0; // download: when the answer was in and its check began
    double appliedFromMs = 0; // download: when the check had passed and the batches began
};

void printSide(const Side &side)
{
    std::printf("side %.3f %d %.3f %.3f %.3f %.3f\n", side.ms, side.batches, side.beforeMiB, side.ownPeakMiB,
                side.checkedAtMs, side.appliedFromMs);
    std::fflush(stdout);
}

std::optional<Side> downloadSide(const QString &dir, const QByteArray &url, int sales)
{
    qputenv("VUNO_SERVICE_URL", url);
    qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
    Store s(dir);
    Preferences prefs(QDir(dir).filePath(u"preferences.json"_s), std::make_shared<MemoryCredentialStore>());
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
    ShopDownload::instance(); // made before the measure, as in the program
    QCoreApplication::processEvents();
    std::optional<ShopDownload::Result> done;
    Side side;
    side.beforeMiB = resetPeak();
    QElapsedTimer timer;
    QObject watcher;
    QObject::connect(&ShopDownload::instance(), &ShopDownload::progressed, &watcher,
                     [&side, &timer](ShopDownload::Stage stage, qint64, qint64) {
                         const double now = double(timer.nsecsElapsed()) / 1e6;
                         if (stage == ShopDownload::Stage::Checking && side.checkedAtMs == 0) {
                             side.checkedAtMs = now;
                         } else if (stage == ShopDownload::Stage::Applying && side.appliedFromMs == 0) {
                             side.appliedFromMs = now;
                         }
                     });
    timer.start();
    ShopDownload::instance().run(request, nullptr, [&done](const ShopDownload::Result &r) { done = r; });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    s.store.syncNow();
    side.ms = double(timer.nsecsElapsed()) / 1e6;
    side.ownPeakMiB = statusMiB("VmHWM") - side.beforeMiB;
    side.batches = done->batches;
    Connectivity::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    if (done->outcome != ShopDownload::Outcome::Replaced || Boxes::getVentes()->length() != sales
        || Boxes::getItems()->length() != sales * kLines || Boxes::getProducts()->length() != kProducts) {
        std::fprintf(stderr, "the download did not replace the boxes as expected\n");
        return std::nullopt;
    }
    return side;
}

Side straightSide(const QString &dir, int sales)
{
    Side side;
    side.beforeMiB = resetPeak();
    side.ms = addStraight(dir, sales);
    side.ownPeakMiB = statusMiB("VmHWM") - side.beforeMiB;
    return side;
}

// Runs this program again for one side; its figures, or nothing when it failed.
std::optional<Side> runSide(const QStringList &arguments)
{
    // What the side before wrote goes to disk first: the kernel would
    // otherwise write it back during this side, and slow its writes by as much.
    ::sync();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop; // the stand-in service answers from this process's event loop
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), QStringList{u"--side"_s} + arguments);
    loop.exec();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return std::nullopt;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 7 && f[0] == "side") {
            return Side{f[1].toDouble(), f[2].toInt(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble(),
                        f[6].toDouble()};
        }
    }
    return std::nullopt;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

struct Run {
    double answerMiB = 0;
    Side download;
    Side straight;
};

std::optional<Run> measure(int sales, const QString &base)
{
    const QString replaced = QDir(base).filePath(u"replaced-%1"_s.arg(sales));
    const QString straight = QDir(base).filePath(u"straight-%1"_s.arg(sales));
    QDir().mkpath(replaced);
    QDir().mkpath(straight);

    std::printf("\n%d products, %d sales of %d lines\n", kProducts, sales, kLines);
    Run run;
    {
        StandinService service;
        service.setStrict(false);
        {
            const QByteArray body = answerBody(sales);
            run.answerMiB = double(body.size()) / 1048576.0;
            service.setDownloadBody(body);
        }
        if (!service.start(0)) {
            std::fprintf(stderr, "the stand-in service did not start\n");
            return std::nullopt;
        }
        std::printf("answer: %.1f MiB (%d batches)\n", run.answerMiB, kProducts + sales);
        std::fflush(stdout);
        const auto download = runSide({u"download"_s, QString::number(sales), replaced,
                                       QString::fromLatin1(service.url().toEncoded())});
        service.stop();
        if (!download) {
            std::fprintf(stderr, "the download side failed\n");
            return std::nullopt;
        }
        run.download = *download;
    }
    std::printf("download and replacement: %.0f ms (%d batches); own peak memory %.0f MiB (above %.0f MiB)\n",
                run.download.ms, run.download.batches, run.download.ownPeakMiB, run.download.beforeMiB);
    std::printf("  of which: answer received %.0f ms, checked %.0f ms, batches applied %.0f ms\n",
                run.download.checkedAtMs, run.download.appliedFromMs - run.download.checkedAtMs,
                run.download.ms - run.download.appliedFromMs);
    std::fflush(stdout);
    const auto straightSide = runSide({u"straight"_s, QString::number(sales), straight});
    if (!straightSide) {
        std::fprintf(stderr, "the straight side failed\n");
        return std::nullopt;
    }
    run.straight = *straightSide;
    std::printf("the same records added straight: %.0f ms; own peak memory %.0f MiB (above %.0f MiB)\n",
                run.straight.ms, run.straight.ownPeakMiB, run.straight.beforeMiB);
    const double timeRatio = run.download.ms / run.straight.ms;
    const double memoryRatio = run.download.ownPeakMiB / run.answerMiB;
    // The records written stay in the boxes' memory whoever writes them:
    // what the download holds besides is its peak above the straight side's.
    const double beyondRatio = (run.download.ownPeakMiB - run.straight.ownPeakMiB) / run.answerMiB;
    std::printf("time: replacement / straight %.2f (target: within 2.5): %s\n", timeRatio, verdict(timeRatio <= 2.5));
    std::printf("memory: download's own peak / answer %.2f (target: within 2): %s\n", memoryRatio,
                verdict(memoryRatio <= 2.0));
    std::printf("memory: download's own peak beyond the straight side's (the records both hold) / answer %.2f "
                "(within 2): %s\n",
                beyondRatio, verdict(beyondRatio <= 2.0));
    std::fflush(stdout);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == u"--side") {
        const int sales = args[3].toInt();
        if (args[2] == u"download" && args.size() >= 6) {
            const auto side = downloadSide(args[4], args[5].toLatin1(), sales);
            if (!side) {
                return 1;
            }
            printSide(*side);
            return 0;
        }
        if (args[2] == u"straight" && args.size() >= 5) {
            printSide(straightSide(args[4], sales));
            return 0;
        }
        return 2;
    }

    const int sales = args.size() > 1 ? args[1].toInt() : 100000;
    QTemporaryDir temp;
    const QString base = args.size() > 2 ? args[2] : temp.path();
    const auto once = measure(sales, base);
    if (!once) {
        return 1;
    }
    const auto twice = measure(sales * 2, base);
    if (!twice) {
        return 1;
    }
    std::printf("\ngrowth at twice the data: download time x%.2f, straight time x%.2f, download's own peak x%.2f\n",
                twice->download.ms / once->download.ms, twice->straight.ms / once->straight.ms,
                twice->download.ownPeakMiB / once->download.ownPeakMiB);
    const bool met = once->download.ms <= 2.5 * once->straight.ms && twice->download.ms <= 2.5 * twice->straight.ms
                     && once->download.ownPeakMiB <= 2 * once->answerMiB
                     && twice->download.ownPeakMiB <= 2 * twice->answerMiB;
    std::printf("all four targets: %s\n", verdict(met));
    return 0;
}
