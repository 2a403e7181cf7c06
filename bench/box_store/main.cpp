// Writes, reopens and scans the same 100,000 sale records in the box store
// and in SQLite (WAL, synchronous=NORMAL, one row per record), side by side.
//
//   bench_box_store [records] [directory]
//
// Appends are made as the program makes them: one record per add, 1,000 adds
// per event-loop turn, the store syncing once at the end of each turn; SQLite
// commits one transaction per 1,000 rows. Reopening loads every record into
// objects; the scan sums one field. Both are run five times, the two sides
// taking turns, and the medians shown. The records are the program's own
// sales with their own adapter.

#include "models/allvente.h"
#include "models/recordadapters.h"
#include "store/boxstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The number of fields of a sale, which is also the number of entries in kColumns; field n goes to
// setField(n) and to SQLite column n + 1, column 0 being the id.
constexpr int kFields = 12;
// Adds per event-loop turn on the box side and rows per transaction on the SQLite side, so that
// both sides commit equally often.
constexpr int kPerTurn = 1000;

// Column names in the same order as the values saleFields returns, so that reading column n + 1
// back gives field n.
const char *const kColumns[kFields] = {"vid", "date", "montant", "client", "type", "recu",
                                       "auteur", "mode", "tva", "cpar", "mtc", "motif"};

// Builds the sale from i alone, so both sides store identical text and their montant sums must
// agree. For i = 61: day 1 + 61 % 28 = 6, minute 1, second 2, giving "2024-06-06 10:01:02.123456";
// montant for i = 1 is 500 + 7919 = 8419.
std::array<QString, kFields> saleFields(int i)
{
    const qint64 vid = 1718000000000LL + qint64(i) * 37;
    return {QString::number(vid),
            QStringLiteral("2024-06-%1 10:%2:%3.123456").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 59, 2, 10, QLatin1Char('0')),
            QString::number(500 + (i * 7919) % 250000),
            QStringLiteral("Client %1 Diop, Rue 12 x 15 Médina, Dakar").arg(i % 500),
            QStringLiteral("1"),
            QString::number(1000 + (i * 7919) % 250000),
            QStringLiteral("uid-7f3a9c2e-%1-4b1d-9e8a-2c6f0d5b7e91").arg(i % 7),
            i % 3 == 0 ? QStringLiteral("Wave") : QStringLiteral("Cash"),
            QStringLiteral("18"),
            i % 5 == 0 ? QStringLiteral("OrangeMoney") : QStringLiteral(""),
            QString::number((i * 13) % 5000),
            QStringLiteral("Vente comptoir: riz brisé 25 kg, huile 5 L, sucre 1 kg, lait en poudre 400 g, "
                           "savon x4, thé vert x2 - ticket %1")
                .arg(i)};
}

// Times in seconds for the three phases, the sum of montant read back for the cross-check, and the
// size on disk.
struct Figures
{
    double append = 0;
    double reopen = 0;
    double scan = 0;
    qint64 sum = 0;
    qint64 bytes = 0;
};

// Each reopening starts from a heap handed back to the system, so that
// neither side reuses pages the other has already faulted in.
void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // Hands freed heap pages back to the system; on platforms other than glibc nothing is done.
    malloc_trim(0);
#endif
}

// SQLITE_OK, SQLITE_DONE and SQLITE_ROW count as success; any other code prints the handle's
// message and ends the program with 1.
void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Appending: fills append and bytes.
Figures writeStore(const QString &dir, int records)
{
    // The store lives in the inner block, so it is destroyed before the size of its file is read
    // at the end.
    Figures f;
    QElapsedTimer timer;
    {
        BoxStore store;
        registerRecordAdapters(store);
        store.init(dir);
        Box *box = store.openBox<AllVente>(QStringLiteral("allsventttes"));
        // The timer starts after the store is initialised and the box opened, so only the appends
        // and syncs are timed.
        timer.start();
        for (int i = 0; i < records; ++i) {
            auto sale = std::make_shared<AllVente>();
            const auto fields = saleFields(i);
            for (int n = 0; n < kFields; ++n) {
                sale->setField(n, fields[std::size_t(n)]);
            }
            // A negative result from add means the record was not stored; the run stops there.
            if (box->add(sale) < 0) {
                std::fprintf(stderr, "add failed\n");
                std::exit(1);
            }
            if ((i + 1) % kPerTurn == 0) {
                QCoreApplication::processEvents(); // end of the turn: one sync
            }
        }
        // The final sync is included in the append time; with a record count that is a multiple of
        // 1,000, the last turn has already synced.
        store.syncNow();
        f.append = double(timer.nsecsElapsed()) / 1e9;
    }
    f.bytes = QFileInfo(dir + QStringLiteral("/allsventttes.box")).size();
    return f;
}

// Reopening and scanning: fills f.reopen, f.scan and f.sum.
void readStore(const QString &dir, int records, Figures &f)
{
    QElapsedTimer timer;
    // The heap is trimmed before the store is built, not inside the timed part.
    releaseFreeMemory();
    BoxStore store;
    registerRecordAdapters(store);
    store.init(dir);
    // Only openBox is timed as the reopen: init and adapter registration happen before the timer
    // is restarted.
    timer.restart();
    Box *box = store.openBox<AllVente>(QStringLiteral("allsventttes"));
    f.reopen = double(timer.nsecsElapsed()) / 1e9;
    // A reopen that loaded fewer or more records than were written ends the run, since its time
    // would mean nothing.
    if (box->length() != records) {
        std::fprintf(stderr, "reopened %d records, expected %d\n", box->length(), records);
        std::exit(1);
    }
    timer.restart();
    f.sum = 0;
    // toLongLong gives 0 for text that is not a number, which would make the sum differ from
    // SQLite's.
    box->forEachValue([&f](const BoxValue &v) { f.sum += v.as<AllVente>()->montant.toLongLong(); });
    f.scan = double(timer.nsecsElapsed()) / 1e9;
}

Figures writeSqlite(const QString &dir, int records)
{
    Figures f;
    // encodeName turns the path into the 8-bit form that sqlite3_open takes; the same form is
    // decoded back for the size checks.
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/sales.sqlite"));
    QElapsedTimer timer;
    {
        sqlite3 *db = nullptr;
        check(sqlite3_open(path.constData(), &db), db, "open");
        check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db,
              "pragma");
        // The loop builds "CREATE TABLE ventes (id INTEGER PRIMARY KEY, vid TEXT, …, motif TEXT)"
        // and an INSERT with NULL followed by 12 placeholders. The NULL id lets SQLite number the
        // rows 1, 2, 3 …, which the ORDER BY id reads follow.
        QByteArray create = "CREATE TABLE ventes (id INTEGER PRIMARY KEY";
        QByteArray insert = "INSERT INTO ventes VALUES (NULL";
        for (const char *column : kColumns) {
            create += QByteArray(", ") + column + " TEXT";
            insert += ", ?";
        }
        create += ')';
        insert += ')';
        check(sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr), db, "create");
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr), db, "prepare");
        timer.start();
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (int i = 0; i < records; ++i) {
            const auto fields = saleFields(i);
            for (int n = 0; n < kFields; ++n) {
                const QByteArray utf8 = fields[std::size_t(n)].toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is destroyed at the
                // end of each pass of the loop.
                sqlite3_bind_text(stmt, n + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            check(sqlite3_step(stmt), db, "insert");
            // Reset makes the statement ready to step again; every placeholder is bound anew on
            // the next row.
            sqlite3_reset(stmt);
            if ((i + 1) % kPerTurn == 0) {
                // After each 1,000 rows the transaction is committed and a new one begun, so the
                // COMMIT after the loop always has an open transaction to close, even an empty
                // one.
                check(sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr), db, "commit");
            }
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        f.append = double(timer.nsecsElapsed()) / 1e9;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // The size is that of the main file plus its WAL; QFileInfo gives 0 for a WAL file that no
    // longer exists after the close.
    f.bytes = QFileInfo(QFile::decodeName(path)).size() + QFileInfo(QFile::decodeName(path) + QStringLiteral("-wal")).size();
    return f;
}

void readSqlite(const QString &dir, int records, Figures &f)
{
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/sales.sqlite"));
    QElapsedTimer timer;
    releaseFreeMemory();
    // Unlike the box side, the SQLite reopen time includes opening the database and preparing the
    // query, besides loading every row into objects.
    timer.restart();
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.constData(), &db), db, "open");
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM ventes ORDER BY id", -1, &stmt, nullptr), db, "select");
    std::vector<std::shared_ptr<AllVente>> sales;
    // The loop stops at the first step that is not a row; the row count check after the close
    // catches a read that ended early.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto sale = std::make_shared<AllVente>();
        for (int n = 0; n < kFields; ++n) {
            sale->setField(n, QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(stmt, n + 1)), sqlite3_column_bytes(stmt, n + 1)));
        }
        sales.push_back(std::move(sale));
    }
    sqlite3_finalize(stmt);
    f.reopen = double(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    f.sum = 0;
    // The scan reads only montant in id order, the field the box side sums; the earlier statement
    // was finalized before stmt is reused.
    check(sqlite3_prepare_v2(db, "SELECT montant FROM ventes ORDER BY id", -1, &stmt, nullptr), db, "select");
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        f.sum += QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0))
                     .toLongLong();
    }
    sqlite3_finalize(stmt);
    f.scan = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    // The count is checked only after the timing and the close, so the check is not part of the
    // timed reopen.
    if (int(sales.size()) != records) {
        std::fprintf(stderr, "SQLite gave %zu rows\n", sales.size());
        std::exit(1);
    }
}

// Sorts a copy and takes the element at size / 2: for 5 runs, index 2, the middle one.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// For each side, prints the time and the records per second, then the SQLite time over the box
// time; 1.0 s against 0.5 s prints 2.00x, meaning the box store took half as long.
void row(const char *what, double ours, double theirs, int records)
{
    std::printf("%-26s %9.3f s %10.0f/s   %9.3f s %10.0f/s   %6.2fx\n", what, ours, records / ours, theirs,
                records / theirs, theirs / ours);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a first argument that is not a number.
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The temporary folder is removed with its contents when tmp is destroyed at exit; a folder
    // given as the second argument is left in place.
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;
    if (argc > 2) {
        dir = QString::fromLocal8Bit(argv[2]);
    } else {
        // Beside the build, not in a RAM-backed /tmp, so that syncs cost what they cost.
        tmp = std::make_unique<QTemporaryDir>(QDir::currentPath() + QStringLiteral("/box_store_bench-XXXXXX"));
        dir = tmp->path();
    }
    QDir().mkpath(dir + QStringLiteral("/box"));
    QDir().mkpath(dir + QStringLiteral("/sqlite"));

    const QString boxDir = dir + QStringLiteral("/box");
    const QString sqliteDir = dir + QStringLiteral("/sqlite");
    // Each side is written only once; only the reads are repeated for the medians.
    Figures ours = writeStore(boxDir, records);
    Figures theirs = writeSqlite(sqliteDir, records);
    // Reopened in turns, a few times each, and the medians kept: the load of
    // the machine at one moment must not decide the comparison.
    constexpr int kReopens = 5;
    std::vector<double> reopens[2];
    std::vector<double> scans[2];
    for (int i = 0; i < kReopens; ++i) {
        readStore(boxDir, records, ours);
        readSqlite(sqliteDir, records, theirs);
        // Index 0 collects the box store's times and index 1 SQLite's, with the figures left by
        // the reads just made.
        for (auto [side, f] : {std::pair{0, &ours}, std::pair{1, &theirs}}) {
            reopens[side].push_back(f->reopen);
            scans[side].push_back(f->scan);
        }
    }
    ours.reopen = median(reopens[0]);
    ours.scan = median(scans[0]);
    theirs.reopen = median(reopens[1]);
    theirs.scan = median(scans[1]);
    // Both sums come from the last reads; if they differ, one side did not read back what was
    // written, and no times are printed.
    if (ours.sum != theirs.sum) {
        std::fprintf(stderr, "sums differ: %lld vs %lld\n", static_cast<long long>(ours.sum),
                     static_cast<long long>(theirs.sum));
        return 1;
    }

    std::printf("%d sale records of %d text fields; box file %.1f MB, SQLite %.1f MB\n", records, kFields,
                double(ours.bytes) / 1e6, double(theirs.bytes) / 1e6);
    std::printf("%-26s %24s   %24s   %s\n", "", "box store", "SQLite", "SQLite time / box store time");
    row("append (1,000 per sync)", ours.append, theirs.append, records);
    row("reopen (load all, median)", ours.reopen, theirs.reopen, records);
    row("scan + sum one field", ours.scan, theirs.scan, records);
    // The three targets are checked against the box store's medians and its append rate.
    std::printf("targets: reopen under 0.3 s: %s; at least as fast as SQLite: %s; appends >= 50,000/s: %s\n",
                ours.reopen < 0.3 ? "met" : "MISSED", ours.reopen <= theirs.reopen ? "met" : "MISSED",
                records / ours.append >= 50000 ? "met" : "MISSED");
    return 0;
}
