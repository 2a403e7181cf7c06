// Times the queries one sales-screen rebuild and one reports-page build make
// over a year of a busy till (100,000 sales, 300,000 sale lines), beside the
// same figures computed by SQLite with indexes on date, author and vid; and
// the reports page itself, made and first drawn offscreen over that year, as
// a start leaves the boxes. Then opens once each screen that reads every
// sale or line of a period (BenchScreens), and times the reports page again
// after them, the longest the interface thread spent at once in the store's
// drop of what they built, and the lookup of one sale by its vid (a receipt
// opened from a list) beside SQLite's indexed lookup. Last, the same once every sale has
// been built. Exits with 1 when any answer differs from SQLite's.
//
//   bench_queries [runs]

#include "common/amount.h"
#include "common/clock.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/registersession.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "store/box.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "shop/chart.h"
#include "store/boxstore.h"

#include "screens.h"

#include <QApplication>
#include <QPixmap>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// 100,000 sales with 3 lines each make 300,000 lines. Customers are used only for credit sales.
constexpr int kSales = 100000;
constexpr int kLinesPerSale = 3;
constexpr int kProducts = 1000;
constexpr int kCustomers = 200;

// The fixed "now" that Clock::setFixed installs in main, so that both sides work out today, the
// week and the month from 2024-12-18.
const QDateTime kNow(QDate(2024, 12, 18), QTime(15, 0)); // a Wednesday
// The session opens at 08:00 of the same day; both the box calls and the SQL session query use
// this bound.
const QString kSessionStart = QStringLiteral("2024-12-18 08:00:00.000");
const QString kCashier = QStringLiteral("u1");

// One sale as text, field for field like AllVente; the same vector is written into the boxes and
// into SQLite.
struct Sale
{
    QString vid, date, montant, client, type, recu, auteur, mode, tva, cpar, mtc, motif;
};

// With this fixed-width format, text order is time order, which the SQL range comparisons on date
// rely on.
QString dateText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A year of sales ending at kNow, in the order a till adds them.
std::vector<Sale> makeSales()
{
    // A fixed seed, so every run makes the same year of sales.
    std::mt19937 rng(20241218);
    const qint64 end = kNow.toMSecsSinceEpoch();
    const qint64 begin = end - 365LL * 24 * 3600 * 1000;
    // 365 × 86,400,000 ms / 100,000 gives a step of 315,360 ms. Sale i falls inside its own slot
    // [begin + i·step, begin + (i+1)·step), so times, and the vids made from them, rise strictly
    // and stay at or before kNow.
    const qint64 step = (end - begin) / kSales;
    // Cash appears in three of the six entries, so about half of the type-1 sales are cash.
    const QStringList modes{QStringLiteral("Cash"), QStringLiteral("Cash"), QStringLiteral("Cash"),
                            QStringLiteral("Wave"), QStringLiteral("OrangeMoney"), QStringLiteral("Carte")};
    std::vector<Sale> sales;
    sales.reserve(kSales);
    for (int i = 0; i < kSales; ++i) {
        const qint64 ms = begin + i * step + qint64(rng() % quint32(step));
        Sale s;
        for (QString *field : {&s.client, &s.recu, &s.mode, &s.tva, &s.cpar, &s.mtc, &s.motif}) {
            *field = QStringLiteral(""); // set, and empty
        }
        s.vid = QString::number(ms);
        s.date = dateText(QDateTime::fromMSecsSinceEpoch(ms));
        // The author is u1, u2 or u3, so about a third of the sales belong to kCashier.
        s.auteur = QStringLiteral("u%1").arg(1 + rng() % 3);
        // Values 0–84 (85 %) make type-1 sales, 85–92 (8 %) type-2 credit sales, and 93–99 (7 %)
        // type-3 expenses.
        const int kind = int(rng() % 100);
        // montant runs from 500 to 500 + 25 × 2399 = 60,475 in steps of 25.
        const qint64 montant = 500 + 25 * qint64(rng() % 2400);
        // Half of the sales carry 18 % tax rounded up: a montant of 1,000 gives 180, and 1,025
        // gives (18,450 + 99) / 100 = 185.
        const qint64 tva = rng() % 2 ? (montant * 18 + 99) / 100 : 0;
        if (kind < 85) {
            s.type = QStringLiteral("1");
            s.montant = QString::number(montant);
            s.tva = QString::number(tva);
            s.recu = QString::number(montant + tva);
            s.mode = modes.at(int(rng() % modes.size()));
        } else if (kind < 93) {
            // What was received is less than the montant, so the remaining credit mtc = montant +
            // tva − recu is always positive.
            const qint64 recu = qint64(rng() % quint32(montant));
            s.type = QStringLiteral("2");
            s.montant = QString::number(montant);
            s.tva = QString::number(tva);
            s.recu = QString::number(recu);
            s.client = QStringLiteral("c%1").arg(rng() % kCustomers);
            s.cpar = QStringLiteral("Crédit");
            s.mtc = QString::number(montant + tva - recu);
        } else {
            // Expenses range from 1,000 to 19,900 and keep an empty tva and recu, which the SQL
            // side stores as NULL.
            s.type = QStringLiteral("3");
            s.montant = QString::number(1000 + 100 * (rng() % 190));
            s.client = QStringLiteral("s");
            s.mode = QStringLiteral("cash");
            s.motif = QStringLiteral("Achat");
        }
        sales.push_back(std::move(s));
    }
    return sales;
}

// Stores the record as a BoxObject value; a negative key ends the program with the store's error
// text.
template <typename T> void add(Box *box, const std::shared_ptr<T> &record)
{
    QString error;
    if (box->add(BoxValue(std::static_pointer_cast<BoxObject>(record)), &error) < 0) {
        qFatal("add failed: %s", qPrintable(error));
    }
}

// Writes through Boxes, so it fills the store that main has set as the instance before calling it.
void fillBoxes(const std::vector<Sale> &sales)
{
    for (int p = 0; p < kProducts; ++p) {
        auto r = std::make_shared<AllProduct>();
        r->pid = QStringLiteral("p%1").arg(p);
        r->nom = QStringLiteral("Produit %1").arg(p);
        r->upcean = QString::number(6000000000000LL + p);
        r->prix = QStringLiteral("1 500");
        r->image = QStringLiteral("default.png");
        r->shopid = QStringLiteral("shop");
        // Stock runs from −1 to 5 across the products.
        r->quant = QString::number(p % 7 - 1);
        r->tpd = QStringLiteral("Produit");
        r->typec = QStringLiteral("");
        r->auteur = QStringLiteral("tok");
        add(Boxes::getProducts(), r);
    }
    int line = 0;
    for (const Sale &s : sales) {
        auto r = std::make_shared<AllVente>();
        r->vid = s.vid;
        r->date = s.date;
        r->montant = s.montant;
        r->client = s.client;
        r->type = s.type;
        r->recu = s.recu;
        r->auteur = s.auteur;
        r->mode = s.mode;
        r->tva = s.tva;
        r->cpar = s.cpar;
        r->mtc = s.mtc;
        r->motif = s.motif;
        add(Boxes::getVentes(), r);
        // line counts on across all sales, so the product names cycle every 1,000 lines; Sql::fill
        // numbers its items the same way, and both id and vid of a line are the sale's vid.
        for (int l = 0; l < kLinesPerSale; ++l, ++line) {
            auto item = std::make_shared<AllItem>();
            item->id = s.vid;
            item->vid = s.vid;
            item->nom = QStringLiteral("Produit %1").arg(line % kProducts);
            item->pid = QString::number(line % kProducts);
            item->quant = QStringLiteral("02");
            item->prix = QStringLiteral("1500");
            add(Boxes::getItems(), item);
        }
    }
}

// ---- SQLite

class Sql
{
public:
    // A database in memory; a negative cache_size is in KiB, so −262144 allows a 256 MiB page
    // cache. montant, recu and tva are INTEGER so that SUM adds numbers.
    Sql()
    {
        check(sqlite3_open(":memory:", &m_db));
        exec("PRAGMA cache_size=-262144");
        exec("CREATE TABLE ventes(key INTEGER PRIMARY KEY, vid TEXT, date TEXT, montant INTEGER, client TEXT,"
             " type TEXT, recu INTEGER, auteur TEXT, mode TEXT, tva INTEGER, cpar TEXT, mtc TEXT, motif TEXT)");
        exec("CREATE TABLE products(key INTEGER PRIMARY KEY, pid TEXT, nom TEXT, quant INTEGER)");
        exec("CREATE TABLE items(key INTEGER PRIMARY KEY, id TEXT, vid TEXT, nom TEXT, pid TEXT, quant TEXT,"
             " prix TEXT)");
    }
    // Every statement made through prepare is finalized before the handle is closed.
    ~Sql()
    {
        for (sqlite3_stmt *st : m_statements) {
            sqlite3_finalize(st);
        }
        sqlite3_close(m_db);
    }

    // All inserts go in one transaction. The indexes are built after the data is loaded, and
    // ANALYZE gives the planner statistics for them.
    void fill(const std::vector<Sale> &sales)
    {
        exec("BEGIN");
        sqlite3_stmt *ins = prepare("INSERT INTO ventes VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        int key = 0;
        for (const Sale &s : sales) {
            sqlite3_reset(ins);
            // Keys count from 0 in the order of the sales, the order fillBoxes adds them, so the
            // lookups can compare them with box keys.
            sqlite3_bind_int64(ins, 1, key++);
            bindText(ins, 2, s.vid);
            bindText(ins, 3, s.date);
            sqlite3_bind_int64(ins, 4, s.montant.toLongLong());
            bindText(ins, 5, s.client);
            bindText(ins, 6, s.type);
            // An empty recu or tva becomes NULL rather than 0, which is why the sums wrap tva in
            // COALESCE. Empty text fields stay empty strings.
            if (s.recu.isEmpty()) {
                sqlite3_bind_null(ins, 7);
            } else {
                sqlite3_bind_int64(ins, 7, s.recu.toLongLong());
            }
            bindText(ins, 8, s.auteur);
            bindText(ins, 9, s.mode);
            if (s.tva.isEmpty()) {
                sqlite3_bind_null(ins, 10);
            } else {
                sqlite3_bind_int64(ins, 10, s.tva.toLongLong());
            }
            bindText(ins, 11, s.cpar);
            bindText(ins, 12, s.mtc);
            bindText(ins, 13, s.motif);
            step(ins);
        }
        sqlite3_stmt *item = prepare("INSERT INTO items VALUES(?,?,?,?,?,?,?)");
        int line = 0;
        for (const Sale &s : sales) {
            for (int l = 0; l < kLinesPerSale; ++l, ++line) {
                sqlite3_reset(item);
                sqlite3_bind_int64(item, 1, line);
                bindText(item, 2, s.vid);
                bindText(item, 3, s.vid);
                bindText(item, 4, QStringLiteral("Produit %1").arg(line % kProducts));
                bindText(item, 5, QString::number(line % kProducts));
                bindText(item, 6, QStringLiteral("02"));
                bindText(item, 7, QStringLiteral("1500"));
                step(item);
            }
        }
        sqlite3_stmt *prod = prepare("INSERT INTO products VALUES(?,?,?,?)");
        for (int p = 0; p < kProducts; ++p) {
            sqlite3_reset(prod);
            sqlite3_bind_int64(prod, 1, p);
            bindText(prod, 2, QStringLiteral("p%1").arg(p));
            bindText(prod, 3, QStringLiteral("Produit %1").arg(p));
            sqlite3_bind_int64(prod, 4, p % 7 - 1);
            step(prod);
        }
        exec("COMMIT");
        exec("CREATE INDEX ventes_date ON ventes(date)");
        exec("CREATE INDEX ventes_auteur ON ventes(auteur)");
        exec("CREATE INDEX ventes_vid ON ventes(vid)");
        exec("ANALYZE");
    }

    // The statement is kept in m_statements so the destructor finalizes it; SQL that fails to
    // compile is fatal.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr));
        m_statements.push_back(st);
        return st;
    }

    // SQLITE_TRANSIENT is needed because utf8 is freed when this function returns.
    static void bindText(sqlite3_stmt *st, int n, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(st, n, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }

    // Runs a one-row, one-column sum.
    static qint64 sum(sqlite3_stmt *st)
    {
        // Steps once and reads column 0; with no row the result is 0. The reset lets the statement
        // be rebound and run again, and its old bindings stay until they are replaced.
        qint64 out = 0;
        if (sqlite3_step(st) == SQLITE_ROW) {
            out = sqlite3_column_int64(st, 0);
        }
        sqlite3_reset(st);
        return out;
    }

    // DONE and ROW are let through here, because check accepts only SQLITE_OK and would treat them
    // as failures.
    void step(sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            check(rc);
        }
    }

    void exec(const char *sql) { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }

private:
    // Any code but SQLITE_OK ends the program with the handle's last message.
    void check(int rc)
    {
        if (rc != SQLITE_OK) {
            qFatal("sqlite: %s", sqlite3_errmsg(m_db));
        }
    }

    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// ---- The figures, both ways

qint64 sumMaps(const Boxes::Maps &maps, bool addTva = false)
{
    // Sums amountValue of montant over the maps, adding tva as well when asked, as the month lists
    // need.
    qint64 sum = 0;
    for (const Boxes::Map &m : maps) {
        sum += amountValue(m.text(u"montant"));
        if (addTva) {
            sum += amountValue(m.text(u"tva"));
        }
    }
    return sum;
}

using Figures = std::vector<qint64>;

// What the sales screen adds up at every rebuild while a session is open,
// through the calls it makes.
Figures rebuildWithBoxes()
{
    // Five figures: the session's sums for types 1, 2 and 3 of kCashier, the credit still owed,
    // and the month's expenses. rebuildWithSql returns the same five in the same order.
    return {RegisterSession::sessionSum(kSessionStart, 1, kCashier),
            RegisterSession::sessionSum(kSessionStart, 2, kCashier),
            RegisterSession::sessionSum(kSessionStart, 3, kCashier), RegisterSession::creditRestant(),
            RegisterSession::depenseMois()};
}

// The same figures from the lists the other screens read.
Figures rebuildFromLists()
{
    // Must give the same five figures as rebuildWithBoxes, each taken from a list and summed here.
    return {sumMaps(Boxes::getTodaysMode(kSessionStart, 1, kCashier)),
            sumMaps(Boxes::getTodaysMode(kSessionStart, 2, kCashier)),
            sumMaps(Boxes::getTodaysMode(kSessionStart, 3, kCashier)), sumMaps(Boxes::getCredit()),
            sumMaps(Boxes::getDepenseMois())};
}

// What the reports page computes when it is created and first built: the
// yesterday and week figures and the chart, then every figure of a build.
Figures reportsWithBoxes()
{
    // Figure i must match reportsWithSql's figure i. The count is 6 (yesterday and week) + 36
    // (months) + 3 (year) + 4 (today) + 4 (month) + 3 (today by type) + 2 (counts) + 1 = 59.
    Figures f;
    for (int type = 1; type <= 3; ++type) {
        f.push_back(sumMaps(Boxes::getYesterDays(type)));
        f.push_back(sumMaps(Boxes::getweeks(type)));
    }
    for (int month = 1; month <= 12; ++month) {
        for (const char *type : {"1", "2", "3"}) {
            // The month figures take the type as text, "1" to "3".
            f.push_back(Boxes::getAllModeByMonth(QString::fromLatin1(type), month));
        }
    }
    // The year comes from Clock::now(), which main has fixed to 2024.
    const int year = Clock::now().date().year();
    f.push_back(Boxes::getAllVenteByYear(year));
    f.push_back(Boxes::getAllCreditByYear(year));
    f.push_back(Boxes::getAllDepenseByYear(year));
    f.push_back(sumMaps(Boxes::getAllToday()));
    f.push_back(sumMaps(Boxes::getAllVenteToday()));
    f.push_back(sumMaps(Boxes::getAllCreditToday()));
    f.push_back(sumMaps(Boxes::getAllDepenseToday()));
    f.push_back(sumMaps(Boxes::getAllVenteMonth(), true));
    f.push_back(sumMaps(Boxes::getAllCreditMonth(), true));
    f.push_back(sumMaps(Boxes::getAllDepenseMonth()));
    f.push_back(sumMaps(Boxes::getDepenseMois()));
    for (int type = 1; type <= 3; ++type) {
        f.push_back(sumMaps(Boxes::getAllTodays(type)));
    }
    f.push_back(qint64(Boxes::getAllTrToday().size()));
    f.push_back(qint64(Boxes::getProductRupture().size()));
    f.push_back(Boxes::getAllVenteByMonth());
    return f;
}

// Statements prepared once through Sql, which finalizes them; each call binds their numbered
// parameters afresh.
struct SqlQueries
{
    sqlite3_stmt *sessionType;
    sqlite3_stmt *credit;
    sqlite3_stmt *range;        // type, from, to: montant
    sqlite3_stmt *rangeTva;     // type, from, to: montant + tva
    sqlite3_stmt *since;        // type, from: montant
    sqlite3_stmt *dayRows;      // from, to: rows
    sqlite3_stmt *products;

    // credit sums what is still owed on every type-2 sale; sessionType takes author, type and
    // start, in that order.
    explicit SqlQueries(Sql &sql)
        : sessionType(sql.prepare("SELECT COALESCE(SUM(montant + COALESCE(tva, 0)), 0) FROM ventes"
                                  " WHERE auteur = ?1 AND type = ?2 AND date >= ?3"))
        , credit(sql.prepare("SELECT COALESCE(SUM(montant + COALESCE(tva, 0) - recu), 0) FROM ventes"
                             " WHERE type = '2'"))
        , range(sql.prepare("SELECT COALESCE(SUM(montant), 0) FROM ventes WHERE type = ?1 AND date >= ?2"
                            " AND date < ?3"))
        , rangeTva(sql.prepare("SELECT COALESCE(SUM(montant + COALESCE(tva, 0)), 0) FROM ventes"
                               " WHERE type = ?1 AND date >= ?2 AND date < ?3"))
        , since(sql.prepare("SELECT COALESCE(SUM(montant), 0) FROM ventes WHERE type = ?1 AND date >= ?2"))
        , dayRows(sql.prepare("SELECT key, vid, date, montant, client, type, recu, auteur, mode, tva, cpar, mtc,"
                              " motif FROM ventes WHERE date >= ?1 AND date < ?2"))
        , products(sql.prepare("SELECT key, pid, nom, quant FROM products"))
    {
    }
};

// A date-only bound: "2024-12-18" sorts before every time of that day, so date >= day starts at
// midnight and date < next day stops before the next day.
QString dayText(QDate d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// SQLITE_STATIC fits the type, a string literal that outlives the statement.
qint64 rangeSum(sqlite3_stmt *st, const char *type, const QString &from, const QString &to)
{
    sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
    Sql::bindText(st, 2, from);
    Sql::bindText(st, 3, to);
    return Sql::sum(st);
}

// Counts rows by stepping to the end, then resets the statement for its next run.
qint64 countRows(sqlite3_stmt *st)
{
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
    }
    sqlite3_reset(st);
    return n;
}

Figures rebuildWithSql(SqlQueries &q)
{
    Figures f;
    // The session bound is known to the minute: a text compare on its first
    // 16 characters selects the same records.
    const QString start = kSessionStart.left(16);
    for (const char *type : {"1", "2", "3"}) {
        Sql::bindText(q.sessionType, 1, kCashier);
        sqlite3_bind_text(q.sessionType, 2, type, -1, SQLITE_STATIC);
        Sql::bindText(q.sessionType, 3, start);
        f.push_back(Sql::sum(q.sessionType));
    }
    f.push_back(Sql::sum(q.credit));
    // The month's type-3 sum, matching depenseMois on the box side.
    const QDate today = Clock::now().date();
    const QDate month(today.year(), today.month(), 1);
    f.push_back(rangeSum(q.range, "3", dayText(month), dayText(month.addMonths(1))));
    return f;
}

Figures reportsWithSql(SqlQueries &q)
{
    Figures f;
    const QDate today = Clock::now().date();
    // dayOfWeek counts Monday as 1, so Wednesday 2024-12-18 (3) moves back two days to Monday
    // 2024-12-16.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    for (const char *type : {"1", "2", "3"}) {
        // Yesterday is [2024-12-17, 2024-12-18).
        f.push_back(rangeSum(q.range, type, dayText(today.addDays(-1)), dayText(today)));
        // The week has no upper bound because no sale is later than kNow.
        sqlite3_bind_text(q.since, 1, type, -1, SQLITE_STATIC);
        Sql::bindText(q.since, 2, dayText(monday));
        f.push_back(Sql::sum(q.since));
    }
    for (int month = 1; month <= 12; ++month) {
        const QDate first(today.year(), month, 1);
        for (const char *type : {"1", "2", "3"}) {
            // Each month of the current year, per type, with tax; the December 2023 sales fall
            // outside every one of them.
            f.push_back(rangeSum(q.rangeTva, type, dayText(first), dayText(first.addMonths(1))));
        }
    }
    const QDate jan1(today.year(), 1, 1);
    // The year is [2024-01-01, 2025-01-01); expenses at 1133 are summed without tax, like
    // getAllDepenseByYear's place in the list.
    f.push_back(rangeSum(q.rangeTva, "1", dayText(jan1), dayText(jan1.addYears(1))));
    f.push_back(rangeSum(q.rangeTva, "2", dayText(jan1), dayText(jan1.addYears(1))));
    f.push_back(rangeSum(q.range, "3", dayText(jan1), dayText(jan1.addYears(1))));
    const QString d0 = dayText(today);
    const QString d1 = dayText(today.addDays(1));
    // Type 1 appears twice, matching getAllToday and then getAllVenteToday in the box list.
    f.push_back(rangeSum(q.range, "1", d0, d1));
    f.push_back(rangeSum(q.range, "1", d0, d1));
    f.push_back(rangeSum(q.range, "2", d0, d1));
    f.push_back(rangeSum(q.range, "3", d0, d1));
    const QDate month(today.year(), today.month(), 1);
    const QString m0 = dayText(month);
    const QString m1 = dayText(month.addMonths(1));
    // Types 1 and 2 include tax, as sumMaps is called with true for them, and type 3 appears
    // twice, for getAllDepenseMonth and getDepenseMois.
    f.push_back(rangeSum(q.rangeTva, "1", m0, m1));
    f.push_back(rangeSum(q.rangeTva, "2", m0, m1));
    f.push_back(rangeSum(q.range, "3", m0, m1));
    f.push_back(rangeSum(q.range, "3", m0, m1));
    for (const char *type : {"1", "2", "3"}) {
        f.push_back(rangeSum(q.range, type, d0, d1));
    }
    // Today's rows, of every type, are counted against the size of getAllTrToday.
    Sql::bindText(q.dayRows, 1, d0);
    Sql::bindText(q.dayRows, 2, d1);
    f.push_back(countRows(q.dayRows));
    // All 1,000 products are counted against the size of getProductRupture.
    f.push_back(countRows(q.products));
    const QDate march(today.year(), 3, 1);
    // March, type 1 with tax, is compared with getAllVenteByMonth.
    f.push_back(rangeSum(q.rangeTva, "1", dayText(march), dayText(march.addMonths(1))));
    return f;
}

// One sale by its vid, as a receipt opened from a list reads it: the box
// key and the fields the receipt shows, for each of `vids`.
Figures lookupWithBoxes(const QStringList &vids)
{
    // Two figures per vid, the box key and the montant, with −1 and 0 when no sale has that vid,
    // the same pair lookupWithSql gives.
    Figures f;
    f.reserve(vids.size() * 2);
    for (const QString &vid : vids) {
        const std::shared_ptr<AllVente> sale = Boxes::getVente(vid);
        f.push_back(sale ? sale->boxKey() : -1);
        f.push_back(sale ? amountValue(sale->montant) : 0);
    }
    return f;
}

// Column 0 is the key and column 3 montant. Every other column is read as text as well, so that
// SQLite pays for building the fields the box sale carries.
Figures lookupWithSql(sqlite3_stmt *byVid, const QStringList &vids)
{
    Figures f;
    f.reserve(vids.size() * 2);
    for (const QString &vid : vids) {
        Sql::bindText(byVid, 1, vid);
        if (sqlite3_step(byVid) == SQLITE_ROW) {
            f.push_back(sqlite3_column_int64(byVid, 0));
            f.push_back(sqlite3_column_int64(byVid, 3));
            for (int c = 1; c < sqlite3_column_count(byVid); ++c) {
                sqlite3_column_text(byVid, c); // every field read, as the receipt has them
            }
        } else {
            f.push_back(-1);
            f.push_back(0);
        }
        sqlite3_reset(byVid);
    }
    return f;
}

// Median and best of `runs` timed runs, in milliseconds.
struct Timing
{
    // The median and the fastest run, both in milliseconds.
    double median;
    double best;
};

// The two ways timed in alternation, so that a change in the machine's load
// falls on both alike. Each timed run follows an untimed one of the same way,
// so that each is timed with its own data in the caches, as if run alone.
std::pair<Timing, Timing> timeSideBySide(int runs, const std::function<Figures()> &a, Figures *resultA,
                                         const std::function<Figures()> &b, Figures *resultB)
{
    *resultA = a(); // warm-up
    *resultB = b();
    // The warm-up results are the reference; any timed run returning other figures is fatal.
    std::vector<double> msA;
    std::vector<double> msB;
    for (int i = 0; i < runs; ++i) {
        for (auto [f, result, ms] : {std::tuple{&a, resultA, &msA}, std::tuple{&b, resultB, &msB}}) {
            (*f)();
            QElapsedTimer t;
            t.start();
            const Figures r = (*f)();
            ms->push_back(double(t.nsecsElapsed()) / 1e6);
            if (r != *result) {
                qFatal("figures changed between runs");
            }
        }
    }
    std::sort(msA.begin(), msA.end());
    std::sort(msB.begin(), msB.end());
    // The median is taken at size / 2 of the sorted times and the best is the first; main keeps
    // runs at 1 or more.
    return {{msA[msA.size() / 2], msA.front()}, {msB[msB.size() / 2], msB.front()}};
}

// Like timeSideBySide for a single function, but with no untimed run before each timed one.
Timing timeIt(int runs, const std::function<Figures()> &f, Figures *result)
{
    *result = f(); // warm-up
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const Figures r = f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r != *result) {
            qFatal("figures changed between runs");
        }
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

// The ratio is boxes over SQLite, so below 1 means the boxes were faster; the target is checked
// against the box median alone.
void report(const char *what, const Timing &boxes, const Timing &sql, double target)
{
    std::printf("%-34s boxes %8.2f ms (best %7.2f)   sqlite %8.2f ms (best %7.2f)   ratio %5.2f   target < %.0f ms: %s\n",
                what, boxes.median, boxes.best, sql.median, sql.best, boxes.median / sql.median, target,
                boxes.median < target ? "met" : "MISSED");
}

// Times what the interface thread spends at once in the store's own look
// over the records reads built: the events of the store's timers, which run
// that look (and nothing else) a while after the reads.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // Only timer events whose receiver's parent is the current store instance are timed; the
    // longest such event is kept and each one counted, and all other events pass straight through.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Timer || receiver->parent() != BoxStore::instance()) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        longestDropMs = std::max(longestDropMs, double(t.nsecsElapsed()) / 1e6);
        ++dropTurns;
        return done;
    }

    // main sets both to zero before the screens are opened, so only drops after that point count.
    double longestDropMs = 0;
    int dropTurns = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // The page is drawn offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // The variable has to be set before the QApplication is built, because that is when the
        // platform is chosen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimedApplication app(argc, argv);
    // 15 runs by default, and never fewer than 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    // The clock is fixed before anything reads it, so the sales, the boxes and SQLite all share
    // the same today.
    Clock::setFixed(kNow.toMSecsSinceEpoch());
    QElapsedTimer t;
    t.start();
    const std::vector<Sale> sales = makeSales();
    {
        // The writer store is cleared as the instance before its block ends and it is destroyed.
        BoxStore writer;
        writer.init(dir.path());
        registerRecordAdapters(writer);
        openRecordBoxes(writer);
        BoxStore::setInstance(&writer);
        fillBoxes(sales);
        writer.syncNow();
        BoxStore::setInstance(nullptr);
    }
    std::printf("boxes written in %.1f s\n", double(t.elapsed()) / 1000);
    // Query the boxes as the program does: opened at start-up from their files.
    t.restart();
    // A second store reads the same folder, so every query works on what was synced to the files.
    BoxStore store;
    store.init(dir.path());
    registerRecordAdapters(store);
    openRecordBoxes(store);
    BoxStore::setInstance(&store);
    std::printf("boxes opened: %d sales, %d lines, %d products in %.1f s\n", Boxes::getVentes()->length(),
                Boxes::getItems()->length(), Boxes::getProducts()->length(), double(t.elapsed()) / 1000);
    t.restart();
    Sql sql;
    sql.fill(sales);
    // The queries are prepared after fill, through sql, which also finalizes them.
    SqlQueries queries(sql);
    std::printf("sqlite filled and indexed in %.1f s\n\n", double(t.elapsed()) / 1000);

    // The reports page as the shell shows it: made (its creation figures and
    // chart, then its first build) and drawn once, in the shell's page area;
    // first as a start leaves the boxes (most sales still in their frames),
    // then again once the walks below have built every sale.
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")), std::make_shared<MemoryCredentialStore>());
    prefs.load();
    prefs.setString(QStringLiteral("typebise"), QStringLiteral("1"));
    Preferences::setInstance(&prefs);
    // Uses a third of the runs, at least 3 (15 gives 5). Each run builds a Chart at 1124 × 800 and
    // grabs it; the figures are the pixmap's size, which must stay the same from run to run.
    const auto timePage = [runs] {
        Figures drawn;
        return timeIt(std::max(3, runs / 3), [] {
            Chart chart;
            chart.resize(1124, 800);
            const QPixmap pixels = chart.grab();
            return Figures{qint64(pixels.width()), qint64(pixels.height())};
        }, &drawn);
    };
    const Timing page = timePage();

    Figures boxesRebuild, sqlRebuild, boxesReports, sqlReports;
    // The SQL side runs through lambdas that capture queries by reference.
    const auto [rebuildB, rebuildS] = timeSideBySide(runs, rebuildWithBoxes, &boxesRebuild,
                                                     [&] { return rebuildWithSql(queries); }, &sqlRebuild);
    const auto [reportsB, reportsS] = timeSideBySide(runs, reportsWithBoxes, &boxesReports,
                                                     [&] { return reportsWithSql(queries); }, &sqlReports);

    report("sales-screen rebuild (5 queries)", rebuildB, rebuildS, 16);
    report("reports page build (59 queries)", reportsB, reportsS, 200);
    Figures listed;
    const Timing lists = timeIt(runs, rebuildFromLists, &listed);
    std::printf("  the rebuild's figures from the lists the other screens read: %.2f ms (best %.2f)\n", lists.median,
                lists.best);

    // The rebuild figures from the lists must agree with SQLite's too, not only the box calls.
    const bool same = boxesRebuild == sqlRebuild && listed == sqlRebuild && boxesReports == sqlReports;
    std::printf("\nfigures %s between boxes and sqlite\n", same ? "agree" : "DIFFER");
    if (!same) {
        // Prints the index of every figure that differs, which the orders noted in
        // reportsWithBoxes and reportsWithSql tie to one query each.
        for (std::size_t i = 0; i < boxesReports.size() && i < sqlReports.size(); ++i) {
            if (boxesReports[i] != sqlReports[i]) {
                std::printf("  reports figure %zu: boxes %lld, sqlite %lld\n", i, boxesReports[i], sqlReports[i]);
            }
        }
        for (std::size_t i = 0; i < boxesRebuild.size() && i < sqlRebuild.size() && i < listed.size(); ++i) {
            if (boxesRebuild[i] != sqlRebuild[i] || listed[i] != sqlRebuild[i]) {
                std::printf("  rebuild figure %zu: boxes %lld (lists %lld), sqlite %lld\n", i, boxesRebuild[i],
                            listed[i], sqlRebuild[i]);
            }
        }
    }

    std::printf("\n%-34s %8.2f ms (best %7.2f)   target < 200 ms: %s\n", "reports page made and drawn", page.median,
                page.best, page.median < 200 ? "met" : "MISSED");

    // Every screen that reads every sale or line of a period, opened once.
    prefs.setString(QStringLiteral("caisse"), QStringLiteral("0")); // the member page lists its transactions
    // The session ends at kNow's time, 15:00 of the same day.
    const QString sessionEnd = QStringLiteral("2024-12-18 15:00:00.000");
    std::printf("\nevery screen that reads every sale or line, opened once:\n");
    // Counting starts here, so the drop figures cover only what follows the opening of the
    // screens.
    app.longestDropMs = 0;
    app.dropTurns = 0;
    for (const BenchScreens::Opened &opened : BenchScreens::openEach(kCashier, kSessionStart, sessionEnd)) {
        std::printf("  %-24s %8.1f ms\n", opened.screen, opened.ms);
    }
    std::printf("  built then: %zu of %d sales, %zu of %d lines\n", BenchScreens::builtCount(Boxes::getVentes()),
                Boxes::getVentes()->length(), BenchScreens::builtCount(Boxes::getItems()), Boxes::getItems()->length());
    // The counts are printed before and after this wait, showing how many built records remain
    // once the wait returns.
    BenchScreens::waitForDrop();
    std::printf("  once they are gone and the store has dropped what they built: %zu sales, %zu lines built\n",
                BenchScreens::builtCount(Boxes::getVentes()), BenchScreens::builtCount(Boxes::getItems()));
    std::printf("  the store's drop on the interface thread: longest at once %.1f ms, in %d turns of the event loop "
                "(target: within 50 ms): %s\n\n",
                app.longestDropMs, app.dropTurns, app.longestDropMs <= 50 ? "met" : "NOT met");

    Figures afterB, afterS;
    // The same comparison as before, now with the sales the screens have built, and compared with
    // SQLite again.
    const auto [afterReportsB, afterReportsS] = timeSideBySide(runs, reportsWithBoxes, &afterB,
                                                               [&] { return reportsWithSql(queries); }, &afterS);
    const double afterRatio = afterReportsB.median / afterReportsS.median;
    std::printf("%-34s boxes %8.2f ms (best %7.2f)   sqlite %8.2f ms (best %7.2f)   ratio %5.2f   target: within "
                "1.5: %s\n",
                "reports page build, after them", afterReportsB.median, afterReportsB.best, afterReportsS.median,
                afterReportsS.best, afterRatio, afterRatio <= 1.5 ? "met" : "NOT met");
    const Timing afterPage = timePage();
    std::printf("%-34s %8.2f ms (best %7.2f)\n", "  reports page made and drawn", afterPage.median, afterPage.best);

    // One receipt's sale by vid: distinct sales in every run, none read
    // before, each run a batch of kLookups.
    constexpr int kLookups = 200;
    // At least 3 lookup runs, so there is a median.
    const int lookupRuns = std::max(3, runs);
    std::mt19937 pick(37);
    // Two batches per run, one for each way, plus the last batch for the first agreement check.
    std::vector<QStringList> batches(std::size_t(2 * lookupRuns + 2));
    for (QStringList &batch : batches) {
        for (int i = 0; i < kLookups; ++i) {
            batch.append(sales[pick() % sales.size()].vid);
        }
    }
    // A vid that matches no sale, so the agreement check also covers the "not found" pair −1, 0.
    batches.back().append(QStringLiteral("no such sale"));
    sqlite3_stmt *byVid = sql.prepare("SELECT key, vid, date, montant, client, type, recu, auteur, mode, tva, cpar,"
                                      " mtc, motif FROM ventes WHERE vid = ?1 ORDER BY key LIMIT 1");
    // The check on the last batch runs before any timing.
    bool lookupsAgree = lookupWithBoxes(batches.back()) == lookupWithSql(byVid, batches.back());
    std::vector<double> boxMs, sqlMs;
    for (int r = 0; r < lookupRuns; ++r) {
        for (const bool boxes : {true, false}) {
            const QStringList &batch = batches[std::size_t(2 * r + (boxes ? 0 : 1))];
            QElapsedTimer lt;
            lt.start();
            const Figures got = boxes ? lookupWithBoxes(batch) : lookupWithSql(byVid, batch);
            (boxes ? boxMs : sqlMs).push_back(double(lt.nsecsElapsed()) / 1e3 / kLookups);
            // The other way's result for the same batch is computed after the timer is read, so it
            // adds nothing to the time.
            lookupsAgree = lookupsAgree && got == (boxes ? lookupWithSql(byVid, batch) : lookupWithBoxes(batch));
        }
    }
    std::sort(boxMs.begin(), boxMs.end());
    std::sort(sqlMs.begin(), sqlMs.end());
    // The ratio of the medians, boxes over SQLite, against a target of 2.
    const double lookupRatio = boxMs[boxMs.size() / 2] / sqlMs[sqlMs.size() / 2];
    std::printf("%-34s boxes %8.2f us (best %7.2f)   sqlite %8.2f us (best %7.2f)   ratio %5.2f   target: within "
                "2: %s\n",
                "one sale by vid (first read)", boxMs[boxMs.size() / 2], boxMs.front(), sqlMs[sqlMs.size() / 2],
                sqlMs.front(), lookupRatio, lookupRatio <= 2 ? "met" : "NOT met");
    std::printf("lookups and reports after the screens %s with sqlite\n",
                lookupsAgree && afterB == afterS ? "agree" : "DIFFER");
    const bool sameAfter = lookupsAgree && afterB == afterS;

    // The floor under every pass: the store's own walk over the sales box.
    Figures walked;
    // Counts the record values of the sales box; the count must come out the same on every pass.
    const Timing walk = timeIt(runs, [] {
        qint64 n = 0;
        Boxes::getVentes()->forEachValue([&n](const BoxValue &value) { n += value.isRecord(); });
        return Figures{n};
    }, &walked);
    std::printf("store walk over the sales box, empty body: %.2f ms (best %.2f) per pass\n\n", walk.median,
                walk.best);

    const Timing builtPage = timePage();
    std::printf("%-34s %8.2f ms (best %7.2f)\n", "  the same, every sale built", builtPage.median, builtPage.best);
    // Both instances are cleared before prefs and store are destroyed at the end of main.
    Preferences::setInstance(nullptr);

    BoxStore::setInstance(nullptr);
    // The exit code is 0 only when every figure and lookup agreed with SQLite, before and after
    // the screens.
    return same && sameAfter ? 0 : 1;
}
