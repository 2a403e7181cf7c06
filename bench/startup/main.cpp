// The program's start on a year of a busy till against the empty demo shop.
// Writes two signed-in demo shops through the program's own stores: one as
// the demo tool leaves it, and one with a year of data added (1,000
// products, 50 customers, 100,000 sales over twelve months by two cashiers,
// three lines each, the owner's register session open today). Then starts
// the program on each in turn, five rounds each in alternation, up to the
// first painted window with the sales screen built, and prints the median
// times, their ratio and each start's peak resident memory against the box
// files' size. Then starts the program on the year again, and once its window
// is painted opens each screen that reads every sale or line of a period
// (BenchScreens), and prints the peak memory of those starts against the
// same target, and what the program holds once the screens are closed.
//
//   bench_startup [rounds] [sales]
//
// Each start is a new process (this program run again with --start DIR) that
// runs the program's own start-up; its time is taken by this process from
// the fork to the child's word that its window was painted, and its peak
// memory is the child's maximum resident set as the kernel counts it. The
// shops are written by another such process, so that this one stays small.

#include "demoshop.h"
#include "home.h"
#include "screens.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxstore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 1000;
constexpr int kCustomers = 50;
constexpr int kLines = 3;

template <typename T> std::shared_ptr<T> blank()
{
    auto r = std::make_shared<T>();
    for (int n = 0; n < r->fieldCount(); ++n) {
        r->setField(n, u""_s);
    }
    return r;
}

void add(Box *box, const std::shared_ptr<Record> &record)
{
    QString error;
    if (box->add(BoxValue(record), &error) < 0) {
        std::fprintf(stderr, "bench_startup: add failed: %s\n", qPrintable(error));
        std::exit(1);
    }
}

QString dateText(const QDateTime &t)
{
    return t.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

// A year of data ending now, through the store, added as a till adds it.
void addYear(const QString &dir, int sales)
{
    Preferences prefs(QDir(dir).filePath(u"preferences.json"_s), nullptr);
    if (!prefs.load()) {
        std::fprintf(stderr, "bench_startup: the demo shop's preferences do not read\n");
        std::exit(1);
    }
    const QString owner = prefs.getString(u"uid"_s);
    const QString other = u"1716000000001"_s;

    BoxStore store;
    store.init(dir);
    BoxStore::setInstance(&store);
    registerRecordAdapters(store);
    openRecordBoxes(store);

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime opening(now.date(), QTime(0, 0));
    for (int p = 0; p < kProducts; ++p) {
        auto r = blank<AllProduct>();
        r->pid = QString::number(1700000000000LL + p);
        r->nom = u"Produit %1, paquet de 500 g"_s.arg(p);
        r->upcean = QString::number(2000000000000LL + p);
        r->prix = QString::number(100 + p * 7 % 5000);
        r->image = u"default.png"_s;
        r->shopid = prefs.getString(u"shopid"_s);
        r->quant = QString::number(1000 + p % 50);
        r->tpd = u"Produit"_s;
        r->auteur = owner;
        add(Boxes::getProducts(), r);
    }
    for (int c = 0; c < kCustomers; ++c) {
        auto r = blank<AllUser>();
        r->uid = QString::number(1710000000000LL + c);
        r->nom = u"Client %1"_s.arg(c);
        r->telephone = u"77 %1 %2 %3"_s.arg(100 + c).arg(10 + c % 90).arg(20 + c % 80);
        r->avatar = u"default.png"_s;
        r->role = u"1"_s;
        r->auteur = owner;
        r->actif = u"1"_s;
        add(Boxes::getUsers(), r);
    }

    // Sales evenly over the twelve months before today, then a day's worth
    // today, between the opening of the session and now (at least a
    // millisecond apart, so soon after midnight too).
    const qint64 begin = now.addMonths(-12).toMSecsSinceEpoch();
    const qint64 midnight = opening.toMSecsSinceEpoch();
    const int today = std::max(1, sales / 365);
    const qint64 step = (midnight - begin) / std::max(1, sales - today);
    const qint64 todayStep = std::max<qint64>(1, (now.toMSecsSinceEpoch() - midnight) / (today + 1));
    bool sessionAdded = false;
    for (int s = 0; s < sales; ++s) {
        const qint64 ms = s < sales - today ? begin + s * step : midnight + (s - (sales - today) + 1) * todayStep;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
        if (!sessionAdded && at >= opening) {
            auto caisse = blank<AllCaisse>();
            caisse->cid = QString::number(opening.toMSecsSinceEpoch());
            caisse->auteur = owner;
            caisse->datec = dateText(opening);
            caisse->fond = u"10000"_s;
            caisse->etat = u"0"_s;
            add(Boxes::getCaisses(), caisse);
            sessionAdded = true;
        }
        auto v = blank<AllVente>();
        v->vid = QString::number(at.toMSecsSinceEpoch());
        v->date = dateText(at);
        const qint64 montant = 500 + qint64(s) * 7919 % 25000 * 10;
        v->montant = QString::number(montant);
        const int kind = s % 20;
        if (kind < 16) {
            v->type = u"1"_s;
            v->recu = QString::number(montant);
            v->mode = kind % 3 == 0 ? u"Wave"_s : u"Cash"_s;
        } else if (kind < 18) {
            v->type = u"2"_s;
            v->recu = u"0"_s;
            v->client = QString::number(1710000000000LL + s % kCustomers);
            v->cpar = u"Crédit"_s;
            v->mtc = v->montant;
        } else {
            v->type = u"3"_s;
            v->client = u"s"_s;
            v->mode = u"cash"_s;
            v->motif = u"Achat"_s;
        }
        v->tva = u"0"_s;
        v->auteur = s % 2 == 0 ? owner : other;
        add(Boxes::getVentes(), v);
        for (int l = 0; kind < 18 && l < kLines; ++l) {
            const int p = (s * 7 + l * 331) % kProducts;
            auto item = blank<AllItem>();
            item->id = v->vid;
            item->vid = v->vid;
            item->nom = u"Produit %1, paquet de 500 g"_s.arg(p);
            item->pid = QString::number(1700000000000LL + p);
            item->quant = u"1"_s;
            item->prix = QString::number(100 + p * 7 % 5000);
            add(Boxes::getItems(), item);
        }
        if (s % 2000 == 0) {
            store.syncNow();
        }
    }
    if (!sessionAdded) {
        std::fprintf(stderr, "bench_startup: no sale falls today\n");
        std::exit(1);
    }
    store.syncNow();
    store.closeAll();
    BoxStore::setInstance(nullptr);
}

qint64 boxBytes(const QString &dir)
{
    qint64 bytes = 0;
    QDirIterator it(dir, {u"*.box"_s}, QDir::Files);
    while (it.hasNext()) {
        bytes += it.nextFileInfo().size();
    }
    return bytes;
}

// --- the child: the program's start, up to the first paint of its window.

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done) {
            done = true;
            // Quit once this paint is over: the window is on screen.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
    bool done = false;
};

// What the process holds now, in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// After the first window: the screens that read every sale or line, opened
// once each, then closed; tells what is held once the store dropped what
// they built.
bool openScreens(int reportFd)
{
    Preferences &prefs = Preferences::instance();
    const QString uid = prefs.getString(u"uid"_s);
    prefs.setString(u"caisse"_s, u"0"_s); // the member page lists the transactions
    const QDateTime now = QDateTime::currentDateTime();
    const auto opened = BenchScreens::openEach(uid, dateText(QDateTime(now.date(), QTime(0, 0))), dateText(now));
    BenchScreens::waitForDrop();
    const QByteArray report = QByteArray::number(residentMiB(), 'f', 1);
    return !opened.empty() && write(reportFd, report.constData(), std::size_t(report.size())) == report.size();
}

int startChild(int argc, char *argv[], const char *dir, int reportFd, bool screens)
{
    qputenv("VUNO_DATA_DIR", dir);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Vuno"_s);
    QApplication::setOrganizationName(u"Vuno"_s);
    Startup startup;
    startup.setFailureReporter([](const QString &message) {
        std::fprintf(stderr, "bench_startup: the start failed: %s\n", qPrintable(message));
    });
    FirstPaint paint;
    app.installEventFilter(&paint);
    if (startup.run() != 0) {
        return 1;
    }
    auto *home = qobject_cast<Home *>(startup.window()->currentPage());
    if (home == nullptr || home->pageOnView() == nullptr
        || home->pageOnView()->objectName() != u"dashboardsWidget"_s) {
        std::fprintf(stderr, "bench_startup: the first window is not the sales screen\n");
        return 1;
    }
    QTimer::singleShot(60000, &app, [] {
        std::fprintf(stderr, "bench_startup: no paint within a minute\n");
        QCoreApplication::exit(1);
    });
    if (QApplication::exec() != 0 || !paint.done) {
        return 1;
    }
    const char shown = 'S';
    if (write(reportFd, &shown, 1) != 1) {
        return 1;
    }
    if (!screens) {
        return 0;
    }
    // In an event loop of their own: the one above has quit.
    bool opened = false;
    QTimer::singleShot(0, &app, [&opened, reportFd] {
        opened = openScreens(reportFd);
        QCoreApplication::quit();
    });
    return QApplication::exec() == 0 && opened ? 0 : 1;
}

// --- the parent.

struct Start
{
    double ms = 0;
    double peakMiB = 0;
    double afterMiB = 0; // what the child said it held at its end, if it did
};

// Runs this program again with `args`. The parent stays small (it holds no
// data and no Qt application): a child's peak resident set counts what it
// shared with its parent at the fork, before its exec.
std::optional<Start> runSelf(const std::vector<QByteArray> &args, bool waitForPaint)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    std::vector<QByteArray> argv{QByteArray("/proc/self/exe")};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(QByteArray::number(fds[1]));
    std::vector<char *> raw;
    for (QByteArray &a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(fds[1]);
    char shown = 0;
    ssize_t n = 0;
    do {
        n = read(fds[0], &shown, 1);
    } while (n < 0 && errno == EINTR);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QByteArray rest;
    char more[64];
    for (ssize_t got = 0; (got = read(fds[0], more, sizeof more)) != 0;) {
        if (got > 0) {
            rest.append(more, got);
        } else if (errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0
        || (waitForPaint && n != 1)) {
        return std::nullopt;
    }
    return Start{ms, double(usage.ru_maxrss) / 1024.0, rest.toDouble()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<QString> writeDemoShop(const QString &dir)
{
    DemoShop::Options options;
    options.directory = dir;
    options.password = u"bench-pass-1"_s;
    const DemoShop::Result result = DemoShop::write(options);
    if (!result.ok) {
        return result.error;
    }
    return std::nullopt;
}

// The two shops: BASE/empty as the demo tool leaves it, BASE/year with a year of data.
int writeShops(int argc, char *argv[], const QString &base, int sales)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Vuno"_s);
    QCoreApplication::setOrganizationName(u"Vuno"_s);
    for (const QString &name : {u"empty"_s, u"year"_s}) {
        if (const auto error = writeDemoShop(QDir(base).filePath(name))) {
            std::fprintf(stderr, "bench_startup: the demo shop was not written: %s\n", qPrintable(*error));
            return 1;
        }
    }
    QElapsedTimer fill;
    fill.start();
    addYear(QDir(base).filePath(u"year"_s), sales);
    std::printf("year of data: %d sales of up to %d lines, %d products, %d customers, written in %.1f s\n", sales,
                kLines, kProducts, kCustomers, double(fill.elapsed()) / 1000);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && (std::strcmp(argv[1], "--start") == 0 || std::strcmp(argv[1], "--screens") == 0)) {
        return startChild(argc, argv, argv[2], std::atoi(argv[3]), std::strcmp(argv[1], "--screens") == 0);
    }
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        return writeShops(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    // Headless unless a platform is asked for; the starts inherit it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No service is reached: the demo shops fall back to the stand-in's file.
    qputenv("VUNO_SERVICE_URL", "http://127.0.0.1:9/");
    qputenv("VUNO_NET_LOOPBACK_ONLY", "1");

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sales = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 100000;
    QTemporaryDir temp;
    if (!temp.isValid() || !runSelf({"--write", temp.path().toLocal8Bit(), QByteArray::number(sales)}, false)) {
        std::fprintf(stderr, "bench_startup: the shops were not written\n");
        return 1;
    }
    const QString empty = QDir(temp.path()).filePath(u"empty"_s);
    const QString year = QDir(temp.path()).filePath(u"year"_s);
    const double yearMiB = double(boxBytes(year)) / 1048576.0;
    std::printf("box files: year of data %.1f MiB, empty shop %.2f MiB\n", yearMiB,
                double(boxBytes(empty)) / 1048576.0);

    std::vector<double> emptyMs, yearMs, emptyPeak, yearPeak;
    for (int r = 0; r < rounds; ++r) {
        for (const bool withYear : {false, true}) {
            const auto start = runSelf({"--start", (withYear ? year : empty).toLocal8Bit()}, true);
            if (!start) {
                std::fprintf(stderr, "bench_startup: a start failed\n");
                return 1;
            }
            (withYear ? yearMs : emptyMs).push_back(start->ms);
            (withYear ? yearPeak : emptyPeak).push_back(start->peakMiB);
            std::printf("round %d, %-5s: first window %7.0f ms, peak memory %6.1f MiB\n", r + 1,
                        withYear ? "year" : "empty", start->ms, start->peakMiB);
            std::fflush(stdout);
        }
    }
    const double e = median(emptyMs);
    const double y = median(yearMs);
    const double ePeak = median(emptyPeak);
    const double yPeak = median(yearPeak);
    const double memoryLimit = ePeak + 2 * yearMiB;
    std::printf("first window (median of %d): empty shop %.0f ms, year of data %.0f ms, ratio %.2f "
                "(target: within 1.5): %s\n",
                rounds, e, y, y / e, y <= 1.5 * e ? "met" : "NOT met");
    std::printf("peak memory (median): empty shop %.1f MiB, year of data %.1f MiB = empty + %.1f x the box files "
                "(target: within empty + 2 x %.1f = %.1f MiB): %s\n",
                ePeak, yPeak, (yPeak - ePeak) / yearMiB, yearMiB, memoryLimit, yPeak <= memoryLimit ? "met" : "NOT met");

    std::vector<double> screensPeak, screensAfter;
    const int screenRounds = std::max(1, (rounds + 1) / 2);
    for (int r = 0; r < screenRounds; ++r) {
        const auto start = runSelf({"--screens", year.toLocal8Bit()}, true);
        if (!start) {
            std::fprintf(stderr, "bench_startup: a start that opens the screens failed\n");
            return 1;
        }
        screensPeak.push_back(start->peakMiB);
        screensAfter.push_back(start->afterMiB);
        std::printf("round %d, year, each screen that reads every sale or line opened once: peak memory %6.1f MiB, "
                    "held once they are closed %6.1f MiB\n",
                    r + 1, start->peakMiB, start->afterMiB);
        std::fflush(stdout);
    }
    const double sPeak = median(screensPeak);
    std::printf("peak memory with the screens (median): %.1f MiB = empty + %.1f x the box files (target: within "
                "empty + 2 x %.1f = %.1f MiB): %s; held once they are closed: %.1f MiB (the first window's peak: "
                "%.1f MiB)\n",
                sPeak, (sPeak - ePeak) / yearMiB, yearMiB, memoryLimit, sPeak <= memoryLimit ? "met" : "NOT met",
                median(screensAfter), yPeak);
    return 0;
}
