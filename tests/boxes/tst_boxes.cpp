/*
 * Tests the Boxes query layer over a RecordStore that lives in a temporary directory. init gives
 * each test a fresh store and pins the clock at 2024-01-01 10:30. The helpers add records through
 * put, which aborts the run on any failed add. Most tests load the 13-sale fixture kSales, and
 * montants, vids and sessionRows reduce each answer to a short string for comparison. A second set
 * of 600 sales is written once in initTestCase and reopened by openOddSales, so every sale starts
 * unbuilt; each walk must answer the same over those unbuilt sales as after valueSpan builds them
 * all. NoSyncFileSystem forwards to the standard file system but skips flushes.
 */
#include "common/amount.h"
#include "common/clock.h"
#include "common/storeddate.h"
#include "models/boxes.h"
#include "models/records.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "recordstore.h"
#include "tempdatadir.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

namespace {

// The real files without the syncs: these tests are about queries, and a
// disk flush per added record makes them crawl.
class NoSyncFileSystem : public BoxFileSystem
{
    // Wraps a real File and forwards size, read, write and truncate unchanged.
    class NoSyncFile : public File
    {
    public:
        explicit NoSyncFile(std::unique_ptr<File> file) : m_file(std::move(file)) {}
        qint64 size(QString *error) override { return m_file->size(error); }
        bool read(qint64 offset, char *data, qint64 n, qint64 *got, QString *error) override
        {
            return m_file->read(offset, data, n, got, error);
        }
        bool write(qint64 offset, const char *data, qint64 n, QString *error) override
        {
            return m_file->write(offset, data, n, error);
        }
        bool truncate(qint64 size, QString *error) override { return m_file->truncate(size, error); }
        // Reports success without flushing, so callers that check sync carry on as though the data
        // were on disk.
        bool sync(bool, QString *) override { return true; }

    private:
        std::unique_ptr<File> m_file;
    };

    // The standard file system performs every operation except the two syncs.
    BoxFileSystem *real = BoxFileSystem::standard();

public:
    bool exists(const QString &path) override { return real->exists(path); }
    bool makeDirectory(const QString &path, QString *error) override { return real->makeDirectory(path, error); }
    std::unique_ptr<File> open(const QString &path, OpenMode mode, QString *error) override
    {
        std::unique_ptr<File> file = real->open(path, mode, error);
        // A failed open passes through as null, with the error filled in by the real file system.
        return file ? std::make_unique<NoSyncFile>(std::move(file)) : nullptr;
    }
    bool rename(const QString &from, const QString &to, QString *error) override
    {
        return real->rename(from, to, error);
    }
    bool remove(const QString &path, QString *error) override { return real->remove(path, error); }
    // Directory syncs are skipped as well, for the same speed reason as file syncs.
    bool syncDirectory(const QString &, QString *) override { return true; }
    std::unique_ptr<Lock> lock(const QString &path, QString *error) override { return real->lock(path, error); }
};

// Decodes UTF-8 literals. The fixtures hold accented text and escaped UTF-8 bytes that Latin-1
// would misread.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Parses "yyyy-MM-dd HH:mm" as local time into milliseconds since the epoch for Clock::setFixed.
// It asserts on bad input, so every moment string must use exactly this form.
qint64 msAt(const QString &local)
{
    const QDateTime t = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm"));
    Q_ASSERT(t.isValid());
    return t.toMSecsSinceEpoch();
}

// Adds the record through its BoxObject base. A negative key means failure, which aborts the whole
// run because every later check would be meaningless. It returns the same pointer so a test can
// keep changing the stored record.
template <typename T> std::shared_ptr<T> put(Box *box, std::shared_ptr<T> record)
{
    QString error;
    if (box->add(BoxValue(std::static_pointer_cast<BoxObject>(record)), &error) < 0) {
        qFatal("add failed: %s", qPrintable(error));
    }
    return record;
}

// One sale as UTF-8 fields, in positional order: date, type, montant, tva, recu, client, auteur,
// mode. The last three default to empty, so most rows omit them.
struct V
{
    const char *date;
    const char *type;
    const char *montant;
    const char *tva;
    const char *recu;
    const char *client;
    const char *auteur;
    const char *mode;
    const char *cpar = "";
    const char *mtc = "";
    const char *motif = "";
};

// The vid is passed separately so that the same V row can be stored under different vids.
std::shared_ptr<AllVente> addVente(const QString &vid, const V &v)
{
    auto r = std::make_shared<AllVente>();
    r->vid = vid;
    r->date = s(v.date);
    r->montant = s(v.montant);
    r->client = s(v.client);
    r->type = s(v.type);
    r->recu = s(v.recu);
    r->auteur = s(v.auteur);
    r->mode = s(v.mode);
    r->tva = s(v.tva);
    r->cpar = s(v.cpar);
    r->mtc = s(v.mtc);
    r->motif = s(v.motif);
    return put(Boxes::getVentes(), r);
}

std::shared_ptr<AllCaisse> addCaisse(const char *cid, const char *auteur, const char *datec, const char *etat,
                                     const char *vcid)
{
    auto r = std::make_shared<AllCaisse>();
    r->cid = s(cid);
    r->auteur = s(auteur);
    r->datec = s(datec);
    // All eight money fields are set to "0"; only the id, author, date, state and linked cid vary.
    for (QString *f : {&r->cash, &r->om, &r->wave, &r->paypal, &r->carte, &r->credit, &r->depense, &r->fond}) {
        *f = QStringLiteral("0");
    }
    r->commentaire = QStringLiteral("");
    r->etat = s(etat);
    r->vcid = s(vcid);
    return put(Boxes::getCaisses(), r);
}

std::shared_ptr<AllUser> addUser(const char *uid, const char *nom, const char *role, const char *telephone)
{
    auto r = std::make_shared<AllUser>();
    r->uid = s(uid);
    r->nom = s(nom);
    r->avatar = QStringLiteral("default.png");
    r->telephone = s(telephone);
    r->email = QStringLiteral("x@example.invalid");
    r->role = s(role);
    r->auteur = QStringLiteral("tok");
    r->actif = QStringLiteral("1");
    return put(Boxes::getUsers(), r);
}

std::shared_ptr<AllTeam> addTeam(const char *tid, const char *uid, const char *telephone, const char *password,
                                 const char *role)
{
    auto r = std::make_shared<AllTeam>();
    r->tid = s(tid);
    r->uid = s(uid);
    r->password = s(password);
    r->lastpass = QStringLiteral("1");
    r->salaire = QStringLiteral("");
    r->date = QStringLiteral("2024-01-01 10:00:00.000");
    r->telephone = s(telephone);
    r->actif = QStringLiteral("1");
    r->naissance = QStringLiteral("");
    r->sexe = QStringLiteral("");
    r->role = s(role);
    r->tmpass = QStringLiteral("");
    return put(Boxes::getTeams(), r);
}

std::shared_ptr<AllProduct> addProduct(const char *pid, const char *nom, const char *quant)
{
    auto r = std::make_shared<AllProduct>();
    r->pid = s(pid);
    r->nom = s(nom);
    r->upcean = QStringLiteral("1");
    r->prix = QStringLiteral("1 500");
    r->image = QStringLiteral("default.png");
    r->shopid = QStringLiteral("shop");
    r->quant = s(quant);
    r->tpd = QStringLiteral("Produit");
    r->typec = QStringLiteral("");
    r->auteur = QStringLiteral("tok");
    return put(Boxes::getProducts(), r);
}

std::shared_ptr<AllStock> addStock(const char *sid, const char *productkey)
{
    auto r = std::make_shared<AllStock>();
    r->sid = s(sid);
    r->productkey = s(productkey);
    r->achat = QStringLiteral("1 000");
    r->quant = QStringLiteral("10");
    r->provider = QStringLiteral("s1");
    r->date = QStringLiteral("2024-01-01 10:00:00.000");
    r->auteur = QStringLiteral("tok");
    return put(Boxes::getStocks(), r);
}

std::shared_ptr<AllConfig> addConfig(const char *cid, const char *telephone)
{
    auto r = std::make_shared<AllConfig>();
    r->cid = s(cid);
    r->uid = QStringLiteral("u");
    r->role = QStringLiteral("1");
    r->pass = QStringLiteral("p");
    r->telephone = s(telephone);
    r->nom = QStringLiteral("n");
    r->avatar = QStringLiteral("default.png");
    return put(Boxes::getConfigs(), r);
}

// The sales fixture: two cashiers (u1, u2) across the Sunday/Monday of
// 2023-12-31 / 2024-01-01, which is also a year, month, week and day
// boundary. Vids are "v" + the box key.
const V kSales[] = {
    /* 0 */ {"2023-03-10 12:00:00.000", "1", "5000", "0", "5000", "", "u2", "Cash"},
    /* 1 */ {"2023-12-24 23:59:59.999", "1", "200", "0", "200", "", "u1", "Cash"},
    /* 2 */ {"2023-12-25 00:00:00.000", "1", "100", "18", "118", "", "u1", "Cash"},
    /* 3 */ {"2023-12-31 08:00:00.000", "3", "50", "", "", "s", "u2", "cash", "", "", "Taxi"},
    /* 4 */ {"2023-12-31 23:59:30.000", "2", "1000", "180", "300", "c1", "u1", "", "Crédit", "880"},
    /* 5 */ {"2024-01-01 00:00:10.500", "1", "400", "72", "472", "", "u1", "Wave"},
    /* 6 */ {"2024-01-01 09:15:00.000", "1", "500", "", "500", "", "u2", "Cash"},
    /* 7 */ {"2024-01-01 09:15:45.000", "3", "70", "", "", "s", "u1", "cash", "", "", "Pain"},
    /* 8 */ {"31/12/2023 10:00", "1", "999", "0", "999", "", "u1", "Cash"},
    /* 9 */ {"2024-01-01 10:00:00.000", "1", "800", "0", "800", "", "u2", "Cash"},
    /* 10 */ {"2024-01-01 10:30:00.000", "2", "600", "0", "100", "c2", "u1", "", "Crédit", "500"},
    /* 11 */ {"2024-01-01 11:00:05.000", "1", "250", "45", "295", "", "u1", "Carte"},
    /* 12 */ {"2024-03-05 10:00:00.000", "1", "300", "54", "354", "", "u1", "OrangeMoney"},
};
// Thirteen sales. Every per-sale map list built from kSales must have exactly this many entries.
constexpr int kSaleCount = int(std::size(kSales));

// Session of u1 on 2024-01-01: opened 09:15:59, closed 11:00:20.
const QString kOpen = QStringLiteral("2024-01-01 09:15:59.000");
const QString kClose = QStringLiteral("2024-01-01 11:00:20.000");

// "index:montant" for every map whose montant is not "0"; the list must have
// one map per sale.
QString montants(const Boxes::Maps &maps)
{
    // A wrong length returns "size=N", so the comparison fails with a readable reason instead of a
    // misaligned list.
    if (maps.size() != kSaleCount) {
        return QStringLiteral("size=%1").arg(maps.size());
    }
    QStringList out;
    for (int i = 0; i < maps.size(); ++i) {
        const QString m = maps.at(i).text(u"montant");
        // Only amounts other than "0" are listed. A list where only map 7 holds 70 gives "7:70".
        if (m != QLatin1String("0")) {
            out << QStringLiteral("%1:%2").arg(i).arg(m);
        }
    }
    return out.join(u' ');
}

QString vids(const Boxes::Ventes &ventes)
{
    QStringList out;
    for (const auto &v : ventes) {
        out << v->vid;
    }
    return out.join(u' ');
}

QString sessionRows(const QList<Boxes::SessionEntry> &rows)
{
    if (rows.size() != kSaleCount) {
        return QStringLiteral("size=%1").arg(rows.size());
    }
    QStringList out;
    for (int i = 0; i < rows.size(); ++i) {
        // Each entry is either a Map or placeholder text. Any placeholder other than "empty" shows
        // as "i:?" so it fails the comparison.
        if (const auto *map = std::get_if<Boxes::Map>(&rows.at(i))) {
            out << QStringLiteral("%1:%2").arg(i).arg(map->text(u"montant"));
        } else if (std::get<QString>(rows.at(i)) != QLatin1String("empty")) {
            out << QStringLiteral("%1:?").arg(i);
        }
    }
    return out.join(u' ');
}

// Splits on single spaces and drops empty parts, to build expected key lists in order.
QStringList keysOf(const char *list)
{
    return s(list).split(u' ', Qt::SkipEmptyParts);
}

// ---- Sales left in their frames
//
// Awkward values for every field a sales walk reads: the walks decide on
// a sale still in its frame from what was noted of it at opening, and must
// answer exactly as they do once it is built.
const char *const kOddDates[] = {
    "2024-03-05 10:15:00.000", "2024-03-05 00:00:00.000", "2024-03-05 08:59:59.000", "2024-03-05 09:00:30.000",
    "2024-03-05 18:00:00.000", "2024-03-05T10:15:00Z", "2024-03-05T10:15:00+01:00", "2024-03-05", "20240305",
    "20240305T1015", "2024-3-5 10:15:00.000", "2024-03-5 10:15", "2024-03-051 10:15", "2024-03-04 23:59:59.999",
    "2024-03-03 12:00:00.000", "2024-02-29 12:00:00.000", "2024-03-31 23:59:00.000", "2024-04-05 10:00:00.000",
    "2023-03-05 10:15:00.000", "2024-02-30 10:00", "2024-03-05 24:00", "05/03/2024 10:15", "garbage", "",
    "2024-03-05 10:15 \xc3\xa9t\xc3\xa9", "2024-03-05 10:15:00.000 followed by a note long enough to pass sixty-four",
};
const char *const kOddTypes[] = {"1", "2", "3", "4", "", "01"};
const char *const kOddAuthors[] = {"u1", "u2", "A\xc3\xafssatou"};
// Grouped text, letters, negatives, values at and just past the 32-bit limits, a no-break-space
// grouping, and 18- and 19-digit numbers.
const char *const kOddAmounts[] = {"5000", "5 000", "-250", "abc", "", "0", "2147483647", "2147483648",
                                   "-2147483648", "-2147483647", "1\u00a0000", "999999999999999999",
                                   "1234567890123456789"};
const char *const kOddTvas[] = {"", "0", "18", "abc", "-18", "2147483647", "1 000"};
const char *const kOddRecus[] = {"0", "400", "abc", "", "5 000", "2147483648", "-2147483647"};
const char *const kOddClients[] = {"c1", "c2", "s", ""};
const char *const kOddModes[] = {"Cash", "cash", "Wave"};
// Total number of odd sales: the three kFixedSales first, then random ones up to key 599.
constexpr int kOddSaleCount = 600;
// Key 0: a plain sale of today that the tests change in place; then sales
// of today whose sums with VAT pass 18 digits.
const V kFixedSales[] = {
    {"2024-03-05 10:15:00.000", "1", "1000", "0", "400", "c1", "u1", "Cash"},
    {"2024-03-05 10:16:00.000", "2", "999999999999999999", "18", "0", "c1", "u1", "Cash"},
    {"2024-03-05 10:17:00.000", "1", "-999999999999999999", "-18", "0", "c2", "u2", "Cash"},
};

// What the session queries take beside the clock.
struct Ask
{
    // The session start and end texts and the author uid. Queries that take fewer arguments ignore
    // the rest.
    QString start;
    QString end;
    QString uid;
};

// A moment to pin the clock at, with the session bounds that go with it.
struct Moment
{
    // name labels the data rows; now is in msAt's format; start and end are stored record text.
    const char *name;
    const char *now;
    const char *start;
    const char *end;
};
// Three moments: inside a daytime session, just past midnight with a session that began the
// previous evening, and a start text that does not read as a date.
const Moment kMoments[] = {
    {"Tuesday noon", "2024-03-05 12:00", "2024-03-05 09:00:00.000", "2024-03-05 18:00:00.000"},
    {"Wednesday past midnight", "2024-03-06 00:30", "2024-03-04 23:59:00.000", "2024-03-05 10:15:00.000"},
    {"unreadable start", "2024-04-05 10:00", "garbage", "2024-04-05 10:00:00.000"},
};

// Writes each value's type name as well as its text. A walk that returns a number where the other
// returns the same digits as text therefore still compares different.
QString mapText(const Boxes::Map &map)
{
    QStringList parts;
    for (const auto &[key, value] : map.entries()) {
        parts << key + u'=' + QString::fromLatin1(value.typeName()) + u':' + value.toString();
    }
    return parts.join(u',');
}

QStringList answer(const Boxes::Maps &maps)
{
    QStringList out;
    for (const Boxes::Map &map : maps) {
        out << mapText(map);
    }
    return out;
}

QStringList answer(const Boxes::Ventes &ventes)
{
    QStringList out;
    for (const auto &v : ventes) {
        // vid@boxKey records both which sale was returned and where it sits in the box.
        out << v->vid + u'@' + QString::number(v->boxKey());
    }
    return out;
}

QStringList answer(const QList<Boxes::SessionEntry> &rows)
{
    QStringList out;
    for (const Boxes::SessionEntry &row : rows) {
        const auto *map = std::get_if<Boxes::Map>(&row);
        // Placeholder text entries are kept as they are, so their position still counts in the
        // comparison.
        out << (map != nullptr ? mapText(*map) : std::get<QString>(row));
    }
    return out;
}

QStringList answer(qint64 sum)
{
    return {QString::number(sum)};
}

QStringList answer(const QList<Boxes::MonthEntry> &entries)
{
    QStringList out;
    for (const Boxes::MonthEntry &e : entries) {
        out << QStringLiteral("%1 %2 %3").arg(e.key).arg(e.month).arg(e.montant);
    }
    return out;
}

QStringList answer(const Boxes::MemberSales &sales)
{
    QStringList out;
    for (const qint64 key : sales.keys) {
        out << QString::number(key);
    }
    // The keys come first, then a summary line, then the client list. All of MemberSales is
    // compared.
    out << QStringLiteral("days %1, total %2, lines %3").arg(sales.days).arg(sales.total).arg(sales.lines) << sales.clients;
    return out;
}

// A sale line of the sale `vid`.
std::shared_ptr<AllItem> addItem(const QString &id, const QString &vid)
{
    // Only id and vid vary; every line is one "savon" at 500.
    auto item = std::make_shared<AllItem>();
    item->id = id;
    item->vid = vid;
    item->nom = s("savon");
    item->pid = s("p1");
    item->quant = s("1");
    item->prix = s("500");
    return put(Boxes::getItems(), item);
}

struct SalesQuery
{
    // byAuthor marks walks that take an author, which get one data row per author. run turns the
    // walk's answer into comparable strings.
    bool byAuthor;
    std::function<QStringList(const Ask &)> run;
};

// Every walk over the sales, by name; one name per implementation.
const std::map<QString, SalesQuery> &salesQueries()
{
    // Built once, on first use, in a function-local static. The data function and the test look up
    // the same entries by name, and std::map keeps the row order stable.
    static const std::map<QString, SalesQuery> queries = [] {
        std::map<QString, SalesQuery> q;
        const auto byAuthor = [&q](const QString &name, std::function<QStringList(const Ask &)> run) {
            q[name] = {true, std::move(run)};
        };
        const auto plain = [&q](const QString &name, std::function<QStringList()> run) {
            // Wraps a runner that takes no arguments, so it can share the Ask signature and ignore
            // it.
            q[name] = {false, [run](const Ask &) { return run(); }};
        };
        byAuthor(s("getVenteTodaysCaisse"),
                 [](const Ask &a) { return answer(Boxes::getVenteTodaysCaisse(a.start, a.uid)); });
        byAuthor(s("getALLByCaisse"), [](const Ask &a) { return answer(Boxes::getALLByCaisse(a.start, a.uid)); });
        byAuthor(s("AllTransactionsByCaisse"),
                 [](const Ask &a) { return answer(Boxes::AllTransactionsByCaisse(a.start, a.uid)); });
        byAuthor(s("getSommeAllToCaisse"),
                 [](const Ask &a) { return answer(Boxes::getSommeAllToCaisse(a.start, a.uid)); });
        byAuthor(s("getByCaisseMode"),
                 [](const Ask &a) { return answer(Boxes::getByCaisseMode(a.start, s("Cash"), a.uid)); });
        byAuthor(s("getVenteTodaysCaissec"),
                 [](const Ask &a) { return answer(Boxes::getVenteTodaysCaissec(a.start, a.end, a.uid)); });
        byAuthor(s("getByCaisseModeValidation"), [](const Ask &a) {
            return answer(Boxes::getByCaisseModeValidation(a.start, a.end, s("Cash"), a.uid));
        });
        byAuthor(s("getDepenseMonthBYUser"), [](const Ask &a) { return answer(Boxes::getDepenseMonthBYUser(a.uid)); });
        byAuthor(s("getCreditMonthBYUser"), [](const Ask &a) { return answer(Boxes::getCreditMonthBYUser(a.uid)); });
        byAuthor(s("getVenteMonthBYUser"), [](const Ask &a) { return answer(Boxes::getVenteMonthBYUser(a.uid)); });
        byAuthor(s("getMemberSales"), [](const Ask &a) { return answer(Boxes::getMemberSales(a.uid)); });
        // Types 1 to 4 for the mode queries and getAllTodays. The other typed walks only get types
        // 1 to 3.
        for (int type = 1; type <= 4; ++type) {
            const QString t = QString::number(type);
            byAuthor(s("getTodaysMode ") + t,
                     [type](const Ask &a) { return answer(Boxes::getTodaysMode(a.start, type, a.uid)); });
            byAuthor(s("sumTodaysMode ") + t,
                     [type](const Ask &a) { return answer(Boxes::sumTodaysMode(a.start, type, a.uid)); });
            plain(s("getAllTodays ") + t, [type] { return answer(Boxes::getAllTodays(type)); });
            if (type <= 3) {
                plain(s("getMonthEntries ") + t, [type] { return answer(Boxes::getMonthEntries(type)); });
                byAuthor(s("getByCaisseType ") + t,
                         [type](const Ask &a) { return answer(Boxes::getByCaisseType(a.start, type, a.uid)); });
                byAuthor(s("getByCaissec ") + t,
                         [type](const Ask &a) { return answer(Boxes::getByCaissec(a.start, a.end, type, a.uid)); });
                plain(s("getYesterDays ") + t, [type] { return answer(Boxes::getYesterDays(type)); });
                plain(s("getweeks ") + t, [type] { return answer(Boxes::getweeks(type)); });
            }
        }
        // Includes an empty type text, so the month chart is also tried with a type that matches
        // no digit.
        for (const char *type : {"1", "2", "3", "4", ""}) {
            plain(s("getAllModeByMonth %1 3").arg(s(type)),
                  [type] { return answer(Boxes::getAllModeByMonth(s(type), 3)); });
        }
        plain(s("getAllModeByMonth 1 2"), [] { return answer(Boxes::getAllModeByMonth(s("1"), 2)); });
        plain(s("getAllVenteByYear 2024"), [] { return answer(Boxes::getAllVenteByYear(2024)); });
        plain(s("getAllVenteByYear 2023"), [] { return answer(Boxes::getAllVenteByYear(2023)); });
        plain(s("getAllCreditByYear 2024"), [] { return answer(Boxes::getAllCreditByYear(2024)); });
        plain(s("getAllDepenseByYear 2024"), [] { return answer(Boxes::getAllDepenseByYear(2024)); });
        plain(s("getAllVenteByMonth"), [] { return answer(Boxes::getAllVenteByMonth()); });
        plain(s("getDepenseMois"), [] { return answer(Boxes::getDepenseMois()); });
        plain(s("getAllDepenseToday"), [] { return answer(Boxes::getAllDepenseToday()); });
        plain(s("getAllCreditMonth"), [] { return answer(Boxes::getAllCreditMonth()); });
        plain(s("getAllVenteMonth"), [] { return answer(Boxes::getAllVenteMonth()); });
        plain(s("getAllCreditToday"), [] { return answer(Boxes::getAllCreditToday()); });
        plain(s("getAllVenteToday"), [] { return answer(Boxes::getAllVenteToday()); });
        plain(s("getAllToday"), [] { return answer(Boxes::getAllToday()); });
        plain(s("getAllTrToday"), [] { return answer(Boxes::getAllTrToday()); });
        plain(s("getCredit"), [] { return answer(Boxes::getCredit()); });
        plain(s("getCreditbyUser"), [] { return answer(Boxes::getCreditbyUser()); });
        plain(s("sumCredit"), [] { return answer(Boxes::sumCredit()); });
        plain(s("sumDepenseMois"), [] { return answer(Boxes::sumDepenseMois()); });
        return q;
    }();
    return queries;
}

// Counts the records not yet built. 0 means fully built, and the box length means none is built.
int unbuiltCount(const Box *box)
{
    int n = 0;
    for (std::size_t i = 0; i < std::size_t(box->length()); ++i) {
        n += box->isBuilt(i) ? 0 : 1;
    }
    return n;
}

} // namespace

class TestBoxes : public QObject
{
    Q_OBJECT

private:
    // Recreated by init for every test, so the fixture keys start at 0 each time.
    std::unique_ptr<TempDataDir> m_dir;
    NoSyncFileSystem m_files;
    // cleanup resets the store before the directory it reads from.
    std::unique_ptr<RecordStore> m_store;

    // The odd sales (and two clients who owe on credit), written once.
    std::unique_ptr<QTemporaryDir> m_oddFiles;

    // On the empty store init provides, the vids "v0" to "v12" line up with box keys 0 to 12,
    // which the expected strings use.
    void addSales()
    {
        for (int i = 0; i < kSaleCount; ++i) {
            addVente(QStringLiteral("v%1").arg(i), kSales[i]);
        }
    }

    // A new start on the odd sales' files: every sale is left in its frame.
    // Only the boxes the sales walks read are opened; the walks never write,
    // so each start finds the same files.
    void openOddSales()
    {
        // The previous store is dropped first, so only one store is open on the odd files at a
        // time.
        m_store.reset();
        RecordStore::Options options;
        options.files = &m_files;
        // No box is opened automatically. Only the three below are, so every other accessor finds
        // no box in these tests.
        options.openBoxes = false;
        m_store = std::make_unique<RecordStore>(m_oddFiles->path(), options);
        // These names must match the ones Boxes uses, as checked in accessorsGiveTheOpenBoxes.
        m_store->openBox<AllVente>(QStringLiteral("allsventttes"));
        m_store->openBox<AllUser>(QStringLiteral("ussers"));
        m_store->openBox<AllItem>(QStringLiteral("items"));
    }

private slots:
    void initTestCase()
    {
        m_oddFiles = std::make_unique<QTemporaryDir>();
        QVERIFY(m_oddFiles->isValid());
        RecordStore::Options options;
        options.files = &m_files;
        // A local store: it writes the odd sales and is destroyed when initTestCase returns. Each
        // openOddSales then reads the files afresh.
        RecordStore store(m_oddFiles->path(), options);
        int i = 0;
        for (const V &sale : kFixedSales) {
            addVente(QStringLiteral("v%1").arg(i++), sale);
        }
        // Fixed seed 29, so the same 597 random sales are written on every run and any failure
        // reproduces.
        QRandomGenerator random(29);
        // Picks an element of a fixed array uniformly by index.
        const auto pick = [&random](const auto &list) { return list[random.bounded(int(std::size(list)))]; };
        for (; i < kOddSaleCount; ++i) {
            addVente(QStringLiteral("v%1").arg(i),
                     V{pick(kOddDates), pick(kOddTypes), pick(kOddAmounts), pick(kOddTvas), pick(kOddRecus),
                       pick(kOddClients), pick(kOddAuthors), pick(kOddModes)});
        }
        // Users c1 and c2 exist so that walks which look clients up by uid find them among the odd
        // sales.
        addUser("c1", "Awa", "1", "771112233");
        addUser("c2", "Binta", "1", "773334455");
    }

    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        RecordStore::Options options;
        options.files = &m_files;
        m_store = std::make_unique<RecordStore>(m_dir->path(), options);
        // Every test starts on Monday 2024-01-01 at 10:30, inside u1's session from kOpen to
        // kClose.
        Clock::setFixed(msAt(QStringLiteral("2024-01-01 10:30")));
    }

    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
        // Unpins the clock so a fixed time never leaks into another test or another run.
        Clock::reset();
    }

    // A sale's lines come out of a new start in box order, and the lines of
    // the other sales stay in their frames.
    void linesOfOneSaleLeaveTheOthersUnbuilt()
    {
        // "a" sits at keys 0, 2 and 5. "ab" shares its first letter, so matching must be exact
        // rather than by prefix.
        const char *vids[] = {"a", "b", "a", "c", "ab", "a"};
        int n = 0;
        for (const char *vid : vids) {
            auto item = std::make_shared<AllItem>();
            item->id = QString::number(n++);
            item->vid = s(vid);
            item->nom = s("savon");
            item->pid = s("p1");
            item->quant = s("1");
            item->prix = s("500");
            put(Boxes::getItems(), item);
        }
        // The reopened store starts with every item unbuilt.
        m_store.reset();
        RecordStore::Options options;
        options.files = &m_files;
        m_store = std::make_unique<RecordStore>(m_dir->path(), options);

        QStringList ids;
        for (const auto &item : Boxes::getItemsOfSale(s("a"))) {
            QCOMPARE(item->vid, s("a"));
            QCOMPARE(item->box(), Boxes::getItems());
            ids << item->id;
        }
        QCOMPARE(ids, (QStringList{s("0"), s("2"), s("5")}));
        const Box *items = Boxes::getItems();
        // The lookup builds the matching lines and leaves keys 1, 3 and 4 in their frames.
        QCOMPARE(items->isBuilt(0), true);
        for (const std::size_t other : {1, 3, 4}) {
            QVERIFY2(!items->isBuilt(other), qPrintable(QString::number(other)));
        }
        QVERIFY(Boxes::getItemsOfSale(s("z")).empty());
        QCOMPARE(Boxes::getItemsOfSale(s("ab")).size(), std::size_t(1));
    }

    // A sale is found by its vid after a new start without building the
    // others, and so is a sale written after the first lookup made the
    // index; the first in box order wins, and a vid changed and saved is
    // found under its new text only.
    void saleWrittenAfterTheIndexIsFoundByVid()
    {
        const V sale{"2024-01-01 10:00:00.000", "1", "500", "0", "500", "", "u1", "Cash"};
        // The last vid differs from the second only by leading zeros, so vids must compare as
        // text, not as numbers.
        for (const char *vid : {"1718000000001", "1718000000002", "v-3", "0001718000000002"}) {
            addVente(s(vid), sale);
            addItem(s(vid) + s("/1"), s(vid));
        }
        m_store.reset();
        RecordStore::Options options;
        options.files = &m_files;
        m_store = std::make_unique<RecordStore>(m_dir->path(), options);

        const auto found = Boxes::getVente(s("1718000000002"));
        QVERIFY(found != nullptr);
        QCOMPARE(found->boxKey(), qint64(1));
        QCOMPARE(found->box(), Boxes::getVentes());
        // Four sales were added and one lookup built only the one it returned, leaving three
        // unbuilt.
        QCOMPARE(unbuiltCount(Boxes::getVentes()), 3);
        QCOMPARE(Boxes::getVente(s("v-3"))->boxKey(), qint64(2));
        QCOMPARE(Boxes::getVente(s("0001718000000002"))->boxKey(), qint64(3));
        QVERIFY(Boxes::getVente(s("1718000000003")) == nullptr);
        QVERIFY(Boxes::getVente(s("")) == nullptr);

        addVente(s("1718000000009"), sale);
        // The duplicate lands at key 5. getVente must still answer key 1, the first in box order.
        addVente(s("1718000000002"), sale); // the same vid again: the first stays the answer
        addVente(s("v-9"), sale);
        addItem(s("new line"), s("1718000000009"));
        QCOMPARE(Boxes::getVente(s("1718000000009"))->boxKey(), qint64(4));
        QCOMPARE(Boxes::getVente(s("1718000000002"))->boxKey(), qint64(1));
        // v-9 is key 6: four original sales, then keys 4 and 5 for the two added just above.
        QCOMPARE(Boxes::getVente(s("v-9"))->boxKey(), qint64(6));
        QCOMPARE(Boxes::getItemsOfSale(s("1718000000009")).size(), std::size_t(1));
        QCOMPARE(Boxes::getItemsOfSale(s("1718000000009")).front()->id, s("new line"));

        const auto changed = Boxes::getVente(s("v-9"));
        changed->vid = s("1718000000010");
        // Saving with a new vid must update the index. The old text finds nothing, and the new
        // text returns the very same object.
        QVERIFY(Boxes::getVentes()->save(changed));
        QVERIFY(Boxes::getVente(s("v-9")) == nullptr);
        QCOMPARE(Boxes::getVente(s("1718000000010")), changed);
    }

    // A member's lines are counted from the words the lines are filed
    // under: none is built, whatever the form of the vids.
    void memberLinesAreCountedWithoutBuildingThem()
    {
        const V mine{"2024-01-01 10:00:00.000", "1", "500", "0", "500", "", "u1", "Cash"};
        const V theirs{"2024-01-01 10:00:00.000", "1", "700", "0", "700", "", "u2", "Cash"};
        addVente(s("1718000000001"), mine);
        addVente(s("1718000000002"), theirs);
        addVente(s("v-3"), mine);
        addVente(s("v-4"), theirs);
        addVente(s("1718000000001"), mine); // its lines count twice, as the page always counted them
        int n = 0;
        // u1's sales are keys 0, 2 and 4. Vid "1718000000001" has two lines and is counted for
        // both sales with that vid, and "v-3" has two lines, so lines = 2×2 + 2 = 6. "x" matches
        // no sale.
        for (const char *vid : {"1718000000001", "1718000000002", "v-3", "v-4", "1718000000001", "v-3", "x"}) {
            addItem(QString::number(n++), s(vid));
        }
        m_store.reset();
        RecordStore::Options options;
        options.files = &m_files;
        m_store = std::make_unique<RecordStore>(m_dir->path(), options);

        const Boxes::MemberSales sales = Boxes::getMemberSales(s("u1"));
        QCOMPARE(sales.keys, (QList<qint64>{0, 2, 4}));
        QCOMPARE(sales.lines, qint64(2 * 2 + 2));
        // 3 × 500 = 1500, and all three sales share one date, so one day.
        QCOMPARE(sales.total, qint64(1500));
        QCOMPARE(sales.days, qint64(1));
        // Five sales and seven lines stay unbuilt after the query.
        QCOMPARE(unbuiltCount(Boxes::getVentes()), 5);
        QCOMPARE(unbuiltCount(Boxes::getItems()), 7);
        // valueSpan builds every line, and the count must come out the same from built lines.
        Boxes::getItems()->valueSpan();
        QCOMPARE(Boxes::getMemberSales(s("u1")).lines, sales.lines);
    }

    // Each amount reads to at most 18 digits, but ten of them pass the
    // 64-bit range: the member's total stays exact when it fits and never
    // wraps to the other sign when it does not.
    void memberTotalPastSixtyFourBits_data()
    {
        QTest::addColumn<QStringList>("montants");
        QTest::addColumn<qint64>("total");
        // Ten times 999999999999999999 is about 1e19, past the qint64 maximum of about 9.22e18.
        // The total must clamp at max, or at min for the negative row.
        const QStringList tenHigh(10, s("999999999999999999"));
        const QStringList tenLow(10, s("-999999999999999999"));
        QTest::newRow("above the range") << tenHigh << std::numeric_limits<qint64>::max();
        QTest::newRow("below the range") << tenLow << std::numeric_limits<qint64>::min();
        // Ten up, ten down, then 5 must give exactly 5. Clamping midway would leave max minus
        // about 1e19 instead, so the sum must stay exact until the end.
        QTest::newRow("past the range and back") << (tenHigh + tenLow + QStringList{s("5")}) << qint64(5);
    }

    void memberTotalPastSixtyFourBits()
    {
        QFETCH(QStringList, montants);
        QFETCH(qint64, total);
        for (qsizetype i = 0; i < montants.size(); ++i) {
            const QByteArray montant = montants.at(i).toUtf8();
            addVente(QString::number(i),
                     {"2024-01-01 10:00:00.000", "1", montant.constData(), "0", "0", "", "u1", "Cash"});
        }
        // Another author's large sale must not enter u1's total.
        addVente(s("other"), {"2024-01-01 10:00:00.000", "1", "999999999999999999", "0", "0", "", "u2", "Cash"});
        const Boxes::MemberSales sales = Boxes::getMemberSales(s("u1"));
        QCOMPARE(sales.keys.size(), montants.size());
        QCOMPARE(sales.total, total);
    }

    // ---- Readers

    void recordDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("minuteKey");
        // minuteKey is yyyyMMddHHmm. "2024-01-31 14:05:09.123456" gives 202401311405; seconds,
        // fractions and trailing text are ignored.
        QTest::newRow("stored") << s("2024-01-31 14:05:09.123456") << qint64(202401311405);
        QTest::newRow("zero micros") << s("2024-01-31 14:05:09.123") << qint64(202401311405);
        QTest::newRow("minutes only") << s("2024-01-31 14:05") << qint64(202401311405);
        QTest::newRow("trailing text") << s("2024-01-31 14:05xyz") << qint64(202401311405);
        QTest::newRow("short fields") << s("2024-1-5 9:07") << qint64(202401050907);
        QTest::newRow("three-digit minutes") << s("2024-01-31 14:055") << qint64(202401311455);
        QTest::newRow("four-digit minutes") << s("2024-01-31 14:0599") << qint64(-1);
        // Impossible dates give -1: day 32, 29 February in a non-leap year, month 13 and hour 24.
        QTest::newRow("day 32") << s("2024-01-32 14:05:09.123") << qint64(-1);
        QTest::newRow("leap day") << s("2024-02-29 00:00:00.000") << qint64(202402290000);
        QTest::newRow("not leap") << s("2023-02-29 00:00:00.000") << qint64(-1);
        QTest::newRow("month 13") << s("2024-13-01 00:00") << qint64(-1);
        QTest::newRow("hour 24") << s("2024-01-01 24:00") << qint64(-1);
        QTest::newRow("no minutes") << s("2024-01-01 10") << qint64(-1);
        QTest::newRow("date only") << s("2024-01-01") << qint64(-1);
        QTest::newRow("iso T") << s("2024-01-01T10:00:00") << qint64(-1);
        QTest::newRow("other order") << s("31/12/2023 10:00") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }

    void recordDate()
    {
        QFETCH(QString, text);
        QFETCH(qint64, minuteKey);
        const StoredDate d = StoredDate::fromRecordText(text);
        QCOMPARE(d.minuteKey(), minuteKey);
        QCOMPARE(d.isValid(), minuteKey >= 0);
        if (d.isValid()) {
            // A valid key must name the same moment as the parsed QDateTime.
            QCOMPARE(d.toDateTime(), QDateTime::fromString(QString::number(minuteKey), u"yyyyMMddHHmm"));
        }
    }

    void isoDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("monthKey");
        // monthKey is yyyyMM. The ISO reader accepts T, a zone, an offset, a date alone and the
        // basic form, but rejects trailing text that the record reader ignores.
        QTest::newRow("stored") << s("2024-01-31 14:05:09.123456") << qint64(202401);
        QTest::newRow("T and zone") << s("2023-12-31T23:59:59Z") << qint64(202312);
        QTest::newRow("offset") << s("2023-12-31T23:59:59+01:00") << qint64(202312);
        QTest::newRow("date only") << s("2024-03-05") << qint64(202403);
        QTest::newRow("basic") << s("20240305T1000") << qint64(202403);
        QTest::newRow("comma fraction") << s("2024-03-05 10:00:00,5") << qint64(202403);
        QTest::newRow("trailing text") << s("2024-01-31 14:05xyz") << qint64(-1);
        QTest::newRow("no seconds") << s("2024-01-31 14:05") << qint64(202401);
        QTest::newRow("seconds") << s("2024-01-31t14:05:09") << qint64(202401);
        QTest::newRow("fraction and offset") << s("2024-01-31 14:05:09.5+01:00") << qint64(202401);
        QTest::newRow("fraction then text") << s("2024-01-31 14:05:09.5x") << qint64(-1);
        QTest::newRow("three-digit seconds") << s("2024-01-31 14:05:091") << qint64(-1);
        QTest::newRow("dangling colon") << s("2024-01-31 14:05:") << qint64(-1);
        QTest::newRow("minute 60") << s("2024-01-31 14:60:00.000") << qint64(-1);
        QTest::newRow("short month") << s("2024-1-05 10:00") << qint64(-1);
        QTest::newRow("bad day") << s("2024-02-30 10:00") << qint64(-1);
        QTest::newRow("empty fraction") << s("2024-03-05 10:00:00.") << qint64(-1);
        QTest::newRow("other order") << s("31/12/2023 10:00") << qint64(-1);
    }

    void isoDate()
    {
        QFETCH(QString, text);
        QFETCH(qint64, monthKey);
        QCOMPARE(StoredDate::fromIsoText(text).monthKey(), monthKey);
    }

    // The fields read by position are those of the date whenever the text
    // reads as one: the report queries pass over records on them alone.
    void leadingFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("dayKey"); // -1: not read by position
        QTest::newRow("stored") << s("2024-01-31 14:05:09.123456") << qint64(20240131);
        QTest::newRow("iso T") << s("2023-12-31T23:59:59Z") << qint64(20231231);
        QTest::newRow("date only") << s("2024-03-05") << qint64(20240305);
        // The positional read takes the digits where they stand, even 30 February. That is why the
        // loop below compares only when a full reader also accepts the text.
        QTest::newRow("bad day") << s("2024-02-30 10:00") << qint64(20240230);
        QTest::newRow("short day") << s("2024-01-5 9:07") << qint64(-1);
        QTest::newRow("long day") << s("2024-01-051 9:07") << qint64(-1);
        QTest::newRow("short month") << s("2024-1-05 10:00") << qint64(-1);
        QTest::newRow("long year") << s("02024-01-05 10:00") << qint64(-1);
        QTest::newRow("basic") << s("20240305T1000") << qint64(-1);
        QTest::newRow("other order") << s("31/12/2023 10:00") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }

    void leadingFields()
    {
        QFETCH(QString, text);
        QFETCH(qint64, dayKey);
        int year = 0;
        int month = 0;
        int day = 0;
        const bool read = StoredDate::leadingFields(text, &year, &month, &day);
        // The day key is year×10000 + month×100 + day. For example, 2024, 1, 31 gives 20240131; a
        // failed read compares as -1.
        QCOMPARE(read ? qint64(year) * 10000 + month * 100 + day : qint64(-1), dayKey);
        for (const StoredDate &d : {StoredDate::fromRecordText(text), StoredDate::fromIsoText(text)}) {
            if (read && d.isValid()) {
                QCOMPARE(d.dayKey(), dayKey);
            }
        }
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("value");
        // Readable text groups digits with a space, a no-break space or a narrow no-break space. A
        // 19-digit value is unreadable, and amountValue gives 0 whenever readAmount has no value.
        QTest::newRow("digits") << s("12500") << true << qint64(12500);
        QTest::newRow("grouped") << s("12 500") << true << qint64(12500);
        QTest::newRow("no-break grouped") << s("1\u202F250\u00A0000") << true << qint64(1250000);
        QTest::newRow("negative") << s("-1500") << true << qint64(-1500);
        QTest::newRow("zero") << s("0") << true << qint64(0);
        QTest::newRow("empty") << s("") << false << qint64(0);
        QTest::newRow("blanks only") << s("  ") << false << qint64(0);
        QTest::newRow("sign only") << s("-") << false << qint64(0);
        QTest::newRow("decimal point") << s("1.000") << false << qint64(0);
        QTest::newRow("letters") << s("12a") << false << qint64(0);
        QTest::newRow("sign inside") << s("12-3") << false << qint64(0);
        QTest::newRow("19 digits") << s("1234567890123456789") << false << qint64(0);
    }

    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(qint64, value);
        QCOMPARE(readAmount(text).has_value(), readable);
        QCOMPARE(amountValue(text), value);
    }

    // ---- Accessors and lookups

    void accessorsGiveTheOpenBoxes()
    {
        const QList<std::pair<Box *, const char *>> boxes = {
            {Boxes::getProducts(), "prodcts"}, {Boxes::getStocks(), "stocks"},
            {Boxes::getUsers(), "ussers"},     {Boxes::getVentes(), "allsventttes"},
            {Boxes::getItems(), "items"},      {Boxes::getReglements(), "reglments"},
            {Boxes::getUpdates(), "updatess"}, {Boxes::getIndates(), "indates"},
            {Boxes::getConfigs(), "configs"},  {Boxes::getInventors(), "inventors"},
            {Boxes::getTabales(), "tabales"},  {Boxes::getVentabs(), "ventabs"},
            {Boxes::getLasts(), "lasts"},      {Boxes::getTeams(), "teamse"},
            {Boxes::getCaisses(), "caisse"},   {Boxes::getValidcaisses(), "validcaisse"},
        };
        for (const auto &[box, name] : boxes) {
            QVERIFY(box != nullptr);
            QCOMPARE(box->name(), s(name));
            // The accessor's box must be the very object the store holds under that name and
            // record type.
            QCOMPARE(box, m_store->box(s(name), box->recordType()));
        }
        m_store->closeAll();
        // Once the store has closed all boxes, the accessors throw BoxError instead of returning a
        // null box.
        QVERIFY_THROWS_EXCEPTION(BoxError, Boxes::getVentes());
    }

    void teamLookups_data()
    {
        QTest::addColumn<QString>("telephone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("teamPass");
        QTest::addColumn<QString>("phoneTeam");
        // Blanks are ignored on both sides: t3 is stored with blanks and found from the plain
        // digits, and typed blanks still find t0 and t2. Passwords compare with case, and text
        // with no digits finds no one.
        QTest::newRow("two matches in box order") << s("771234567") << s("aaa") << s("t0 t2") << s("t0 t2");
        QTest::newRow("one match") << s("781112233") << s("bbb") << s("t1") << s("t1 t3");
        QTest::newRow("wrong password") << s("781112233") << s("aaa") << s("") << s("t1 t3");
        QTest::newRow("case differs") << s("771234567") << s("AAA") << s("") << s("t0 t2");
        QTest::newRow("kept with its blanks") << s("781112233") << s("ccc") << s("t3") << s("t1 t3");
        QTest::newRow("typed with its blanks") << s("77 123 45 67") << s("aaa") << s("t0 t2") << s("t0 t2");
        QTest::newRow("other digits") << s("77 123 45 68") << s("aaa") << s("") << s("");
        QTest::newRow("blanks only") << s("   ") << s("") << s("") << s("");
        QTest::newRow("unknown") << s("700000000") << s("aaa") << s("") << s("");
        QTest::newRow("empty") << s("") << s("") << s("") << s("");
    }

    void teamLookups()
    {
        QFETCH(QString, telephone);
        QFETCH(QString, password);
        QFETCH(QString, teamPass);
        QFETCH(QString, phoneTeam);
        addTeam("t0", "u1", "771234567", "aaa", "Gerant");
        addTeam("t1", "u2", "781112233", "bbb", "3");
        addTeam("t2", "u3", "771234567", "aaa", "3");
        addTeam("t3", "u4", "78 111 22 33", "ccc", "3"); // kept with its blanks
        const auto tids = [](const Boxes::Teams &teams) {
            QStringList out;
            for (const auto &t : teams) {
                out << t->tid;
            }
            return out.join(u' ');
        };
        QCOMPARE(tids(Boxes::getTeamPass(telephone, password)), teamPass);
        QCOMPARE(tids(Boxes::getPhoneTeam(telephone)), phoneTeam);
        // getTeam is true exactly when getPhoneTeam finds at least one team.
        QCOMPARE(Boxes::getTeam(telephone), !phoneTeam.isEmpty());
    }

    void userTeam_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("tids");
        QTest::newRow("one") << s("u2") << s("t1");
        QTest::newRow("two in box order") << s("u1") << s("t0 t3");
        QTest::newRow("none") << s("u9") << s("");
        // uids compare with case, so "U1" finds none of u1's teams.
        QTest::newRow("case") << s("U1") << s("");
    }

    void userTeam()
    {
        QFETCH(QString, uid);
        QFETCH(QString, tids);
        addTeam("t0", "u1", "771234567", "aaa", "Gerant");
        addTeam("t1", "u2", "781112233", "bbb", "3");
        addTeam("t2", "u3", "771234568", "aaa", "3");
        addTeam("t3", "u1", "771234569", "ccc", "3");
        QStringList found;
        for (const auto &t : Boxes::getUserTeam(uid)) {
            found << t->tid;
        }
        QCOMPARE(found.join(u' '), tids);
    }

    void config_data()
    {
        QTest::addColumn<QString>("telephone");
        QTest::addColumn<bool>("found");
        QTest::newRow("stored") << s("770000000") << true;
        // Unlike the team lookups, the config telephone compares exactly: a blank-grouped number
        // does not match.
        QTest::newRow("with blanks") << s("77 000 00 00") << false;
        QTest::newRow("no built-in number") << s("") << false;
        QTest::newRow("absent") << s("771111111") << false;
    }

    void config()
    {
        QFETCH(QString, telephone);
        QFETCH(bool, found);
        // Before any config row exists, even the stored number is not found.
        QVERIFY(!Boxes::hasConfigTelephone(s("770000000")));
        addConfig("c0", "");
        addConfig("c1", "770000000");
        QCOMPARE(Boxes::hasConfigTelephone(telephone), found);
        // The build's own number: none by default, so getConfig is false even
        // though a row has an empty telephone.
        const QString builtIn = QString::fromUtf8(VUNO_TEST_PHONE_TEXT);
        QCOMPARE(Boxes::getConfig(), builtIn == s("770000000"));
    }

    void usersByRole()
    {
        QCOMPARE(Boxes::getAllClients().size(), 0);
        addUser("c1", "Awa", "1", "771112233");
        addUser("s1", "Fourni", "2", "772223344");
        addUser("c2", "Binta", "1", "773334455");
        addUser("st1", "Vendeur", "3", "774445566");
        // Role "1 " with a trailing blank is not a client, so roles compare exactly. Both lists
        // keep box order.
        addUser("c3", "Trailing", "1 ", "775556677");
        addUser("s2", "Fourni2", "2", "776667788");
        QStringList clients, fournisseurs;
        for (const auto &u : Boxes::getAllClients()) {
            clients << u->uid;
        }
        for (const auto &u : Boxes::getAllFournisseurs()) {
            fournisseurs << u->uid;
        }
        QCOMPARE(clients, QStringList({s("c1"), s("c2")}));
        QCOMPARE(fournisseurs, QStringList({s("s1"), s("s2")}));
    }

    void recordsAreTheBoxOwn()
    {
        addUser("c1", "Awa", "1", "771112233");
        const auto fromQuery = Boxes::getAllClients().first();
        const auto fromBox = Boxes::getUsers()->records<AllUser>().front();
        // Queries hand out the box's own shared records. A change made through the query result
        // shows in the box, and the key is 0.
        QCOMPARE(fromQuery.get(), fromBox.get());
        fromQuery->nom = s("Awa Ndiaye");
        QCOMPARE(Boxes::getUsers()->records<AllUser>().front()->nom, s("Awa Ndiaye"));
        QCOMPARE(fromQuery->boxKey(), qint64(0));
    }

    void product_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("names");
        // pids compare exactly and with case. Both "P1" products come back in box order.
        QTest::newRow("two in box order") << s("P1") << s("Riz|Riz 5kg");
        QTest::newRow("case") << s("p1") << s("lower");
        QTest::newRow("none") << s("P3") << s("");
        QTest::newRow("blank") << s("P2 ") << s("");
    }

    void product()
    {
        QFETCH(QString, pid);
        QFETCH(QString, names);
        addProduct("P1", "Riz", "5");
        addProduct("P2", "Huile", "0");
        addProduct("P1", "Riz 5kg", "-2");
        addProduct("p1", "lower", "1");
        QStringList found;
        for (const auto &p : Boxes::getProduct(pid)) {
            found << p->nom;
        }
        QCOMPARE(found.join(u'|'), names);
    }

    void stock_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("entries");
        // One entry per stock record: the record when its productkey equals the pid exactly,
        // otherwise "empty". Four records give four entries, as with "s0 empty s2 empty" for P1.
        QTest::newRow("padded") << s("P1") << s("s0 empty s2 empty");
        QTest::newRow("one") << s("P2") << s("empty s1 empty empty");
        QTest::newRow("blank differs") << s("P1 ") << s("empty empty empty s3");
        QTest::newRow("none: all empty") << s("P9") << s("empty empty empty empty");
    }

    void stock()
    {
        QFETCH(QString, pid);
        QFETCH(QString, entries);
        // With no stock records at all, the answer is an empty list rather than placeholders.
        QVERIFY(Boxes::getStock(pid).isEmpty());
        addStock("s0", "P1");
        addStock("s1", "P2");
        addStock("s2", "P1");
        addStock("s3", "P1 ");
        QStringList found;
        for (const auto &e : Boxes::getStock(pid)) {
            if (const auto *stock = std::get_if<std::shared_ptr<AllStock>>(&e)) {
                found << (*stock)->sid;
            } else {
                found << std::get<QString>(e);
            }
        }
        QCOMPARE(found.join(u' '), entries);
    }

    void credit()
    {
        QVERIFY(Boxes::getCredit().isEmpty());
        addVente(s("v0"), {"2024-01-01 10:00:00.000", "2", "1000", "180", "300", "c1", "u1", "", "Crédit", "880"});
        addVente(s("v1"), {"2024-01-01 10:00:00.000", "1", "500", "0", "500", "", "u1", "Cash"});
        addVente(s("v2"), {"2024-01-01 10:00:00.000", "2", "600", "", "600", "c2", "u1", "", "Crédit"});
        addVente(s("v3"), {"2024-01-01 10:00:00.000", "2", "200", "0", "0", "c1", "u1", "", "Crédit"});
        addVente(s("v4"), {"2024-01-01 10:00:00.000", "2", "100", "", "150", "c3", "u1", "", "Crédit"});
        addVente(s("v5"), {"2024-01-01 10:00:00.000", "3", "70", "", "", "s", "u1", "cash", "", "", "Pain"});
        addVente(s("v6"), {"2024-01-01 10:00:00.000", "2", "40", "", "0", "s1", "u1", "", "Crédit"});
        addVente(s("v7"), {"2024-01-01 10:00:00.000", "2", "abc", "", "0", "c2", "u1", "", "Crédit"});
        addVente(s("v8"), {"2024-01-01 10:00:00.000", "2", "1 000", "", "0", "c2", "u1", "", "Crédit"});
        QStringList amounts;
        for (const auto &m : Boxes::getCredit()) {
            QCOMPARE(m.keys(), QStringList{s("montant")});
            amounts << m.text(u"montant");
        }
        // owed = montant + tva - recu; unreadable amounts count 0.
        QCOMPARE(amounts.join(u' '), s("880 0 0 200 -50 0 40 0 1000"));
    }

    void creditByUser()
    {
        addUser("c1", "Awa", "1", "771112233");
        addUser("s1", "Fourni", "2", "772223344");
        addUser("c2", "Binta", "1", "773334455");
        addUser("st1", "Vendeur", "3", "774445566");
        addUser("c3", "Cheikh", "1", "775556677");
        addUser("c4", "Diop", "1", "776667788");
        // Only the users: one null map each.
        const Boxes::Maps none = Boxes::getCreditbyUser();
        // Six users give six all-null maps, one per user.
        QCOMPARE(none.size(), 6);
        for (const auto &m : none) {
            QCOMPARE(m.keys(), keysOf("nom key total"));
            QVERIFY(m.value(u"nom").isNull() && m.value(u"key").isNull() && m.value(u"total").isNull());
        }

        addVente(s("v0"), {"2024-01-01 10:00:00.000", "2", "1000", "180", "300", "c1", "u1", "", "Crédit", "880"});
        addVente(s("v1"), {"2024-01-01 10:00:00.000", "1", "500", "0", "0", "c2", "u1", "Cash"});
        addVente(s("v2"), {"2024-01-01 10:00:00.000", "2", "600", "", "600", "c2", "u1", "", "Crédit"});
        addVente(s("v3"), {"2024-01-01 10:00:00.000", "2", "200", "0", "0", "c1", "u1", "", "Crédit"});
        addVente(s("v4"), {"2024-01-01 10:00:00.000", "2", "100", "", "150", "c3", "u1", "", "Crédit"});
        addVente(s("v5"), {"2024-01-01 10:00:00.000", "2", "40", "", "0", "s1", "u1", "", "Crédit"});
        addVente(s("v6"), {"2024-01-01 10:00:00.000", "2", "300", "", "0", "c4", "u1", "", "Crédit"});
        addVente(s("v7"), {"2024-01-01 10:00:00.000", "2", "0", "", "300", "c4", "u1", "", "Crédit"});
        addVente(s("v8"), {"2024-01-01 10:00:00.000", "2", "abc", "", "0", "c2", "u1", "", "Crédit"});

        const Boxes::Maps maps = Boxes::getCreditbyUser();
        QStringList rows;
        for (const auto &m : maps) {
            if (m.value(u"nom").isNull()) {
                QCOMPARE(m.keys(), keysOf("nom key total"));
                rows << s("-");
            } else {
                QCOMPARE(m.keys(), keysOf("uid nom key total telephone"));
                // total and key come back as 64-bit numbers, not text.
                QCOMPARE(m.value(u"total").typeId(), QMetaType::LongLong);
                QCOMPARE(m.value(u"key").typeId(), QMetaType::LongLong);
                rows << QStringList{m.text(u"uid"), m.text(u"nom"), m.text(u"key"), m.text(u"total"),
                                    m.text(u"telephone")}
                            .join(u',');
            }
        }
        // Last-added user first; c4's credit nets to zero; the supplier counts.
        QCOMPARE(rows, QStringList({s("-"), s("c3,Cheikh,4,-50,775556677"), s("-"), s("-"),
                                    s("s1,Fourni,1,40,772223344"), s("c1,Awa,0,1080,771112233")}));
    }

    void mapsAreNewAndNothingIsCached()
    {
        addSales();
        Boxes::Maps first = Boxes::getDepenseMois();
        // Maps 0 and 7 of the first answer are changed in place.
        first[0].insert(s("montant"), s("999"));
        first[7].insert(s("montant"), s("999"));
        const Boxes::Maps second = Boxes::getDepenseMois();
        // The change stays in the changed map, even where every answer
        // starts from the same blank row.
        QCOMPARE(first.at(0).text(u"montant"), s("999"));
        QCOMPARE(first.at(1).text(u"montant"), s("0"));
        QCOMPARE(first.at(1), second.at(1));
        QCOMPARE(second.at(0).text(u"montant"), s("0"));
        // A second call still gives 0 at 0 and 70 at 7, so the first answer's changes are not
        // shared or cached.
        QCOMPARE(second.at(7).text(u"montant"), s("70"));
        addVente(s("v13"), {"2024-01-01 10:31:00.000", "3", "30", "", "", "s", "u1", "cash", "", "", "Eau"});
        // After v13 the list has 14 maps. The first 13 still give "7:70", and the new last map
        // holds 30.
        QCOMPARE(montants(Boxes::getDepenseMois().mid(0, kSaleCount)), s("7:70"));
        QCOMPARE(Boxes::getDepenseMois().last().text(u"montant"), s("30"));
    }

    void productRupture()
    {
        QVERIFY(Boxes::getProductRupture().isEmpty());
        addProduct("P1", "Riz", "5");
        addProduct("P2", "Huile", "0");
        addProduct("P3", "Sucre", "-2");
        const Boxes::Maps maps = Boxes::getProductRupture();
        // One map per product, whatever its quantity. Each map has these four keys, and the key is
        // a qint64.
        QCOMPARE(maps.size(), 3);
        QCOMPARE(maps.at(1).keys(), keysOf("key pid nom qtt"));
        QCOMPARE(maps.at(1).value(u"key"), QVariant(qint64(1)));
        QCOMPARE(maps.at(1).text(u"pid"), s("P2"));
        QCOMPARE(maps.at(1).text(u"nom"), s("Huile"));
        QCOMPARE(maps.at(2).text(u"qtt"), s("-2"));
    }

    void emptyBoxes()
    {
        // On an empty store each query gives an empty list, false, or 0 rather than failing.
        QVERIFY(Boxes::getTeamPass(s("771234567"), s("aaa")).isEmpty());
        QVERIFY(!Boxes::getTeam(s("771234567")));
        QVERIFY(Boxes::getUserTeam(s("u1")).isEmpty());
        QVERIFY(!Boxes::getConfig());
        QVERIFY(Boxes::getAllFournisseurs().isEmpty());
        QVERIFY(Boxes::getProduct(s("P1")).isEmpty());
        QVERIFY(Boxes::getCreditbyUser().isEmpty());
        QVERIFY(Boxes::getVenteTodaysCaisse(kOpen, s("u1")).isEmpty());
        QVERIFY(Boxes::getAllTrToday().isEmpty());
        QVERIFY(Boxes::getweeks(1).isEmpty());
        QCOMPARE(Boxes::getAllModeByMonth(s("1"), 1), qint64(0));
        QVERIFY(Boxes::getCaisseAll(s("u1")).isEmpty());
    }

    // ---- Register-session queries

    void sessionQueries_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("expected");
        // Same minute as the opening counts (7 at 09:15:45, 6 at 09:15:00);
        // same minute as the closing does not (11 at 11:00:05); no upper
        // bound without an end (12); 8's date does not read.
        QTest::newRow("getVenteTodaysCaisse u1") << s("getVenteTodaysCaisse u1") << s("7:70 10:600 11:295 12:354");
        QTest::newRow("getVenteTodaysCaisse u2") << s("getVenteTodaysCaisse u2") << s("6:500 9:800");
        // Counts from the start of the opening day with the amount without VAT. Sale 5 at 00:00:10
        // counts, and 11 shows 250 rather than 295.
        QTest::newRow("getALLByCaisse u1 (whole day, no VAT)") << s("getALLByCaisse u1")
                                                               << s("5:400 7:70 10:600 11:250 12:300");
        QTest::newRow("getTodaysMode 1") << s("getTodaysMode 1 u1") << s("11:295 12:354");
        QTest::newRow("getTodaysMode 2") << s("getTodaysMode 2 u1") << s("10:600");
        // An empty tva reads as no VAT, so sale 7 keeps its 70.
        QTest::newRow("getTodaysMode 3 (empty tva)") << s("getTodaysMode 3 u1") << s("7:70");
        QTest::newRow("getTodaysMode 4 (no such type)") << s("getTodaysMode 4 u1") << s("");
        QTest::newRow("getTodaysMode 1 u2") << s("getTodaysMode 1 u2") << s("6:500 9:800");
        QTest::newRow("getSommeAllToCaisse") << s("getSommeAllToCaisse u1") << s("7:70 10:600 11:295 12:354");
        QTest::newRow("getByCaisseAll") << s("getByCaisseAll u1") << s("7:70 10:600 11:295 12:354");
        QTest::newRow("AllTransactionsByCaisse") << s("AllTransactionsByCaisse u1") << s("v7 v10 v11 v12");
        QTest::newRow("getAllToCaisse") << s("getAllToCaisse u1") << s("v7 v10 v11 v12");
        QTest::newRow("getAllToCaisse u2") << s("getAllToCaisse u2") << s("v6 v9");
        QTest::newRow("getByCaisseType 2") << s("getByCaisseType 2 u1") << s("v10");
        QTest::newRow("getByCaisseType 3") << s("getByCaisseType 3 u1") << s("v7");
        QTest::newRow("getByCaisseMode Carte") << s("getByCaisseMode Carte u1") << s("v11");
        QTest::newRow("getByCaisseMode OrangeMoney") << s("getByCaisseMode OrangeMoney u1") << s("v12");
        // Modes compare with case. u1's only "cash" sale, 7, is lower-case, and 8's "Cash" has an
        // unreadable date.
        QTest::newRow("getByCaisseMode Cash") << s("getByCaisseMode Cash u1") << s("");
        QTest::newRow("getByCaisseMode cash (case)") << s("getByCaisseMode cash u1") << s("v7");
        QTest::newRow("getVenteTodaysCaissec") << s("getVenteTodaysCaissec u1") << s("v7 v10");
        QTest::newRow("getVenteTodaysCaissec u2") << s("getVenteTodaysCaissec u2") << s("v6 v9");
        // Sale 11 at 11:00:05 falls in the closing minute 11:00, which is excluded, so Carte finds
        // nothing.
        QTest::newRow("getByCaisseModeValidation Carte (end minute)")
            << s("getByCaisseModeValidation Carte u1") << s("");
        QTest::newRow("getByCaisseModeValidation Cash u2") << s("getByCaisseModeValidation Cash u2") << s("v6 v9");
        QTest::newRow("getByCaissec 2 (no VAT)") << s("getByCaissec 2 u1") << s("10:600");
        QTest::newRow("getByCaissec 3") << s("getByCaissec 3 u1") << s("7:70");
        QTest::newRow("getByCaissec 1") << s("getByCaissec 1 u1") << s("");
        // Between 07:00 and 22:00 on 31 December, u2 has sale 3 at 08:00. u1's sale 4 at 23:59:30
        // lies after the end.
        QTest::newRow("previous session u2") << s("previous session u2") << s("v3");
        QTest::newRow("previous session u1 (23:59 after close)") << s("previous session u1") << s("");
        QTest::newRow("unreadable start") << s("unreadable start") << s("");
        QTest::newRow("unreadable start maps") << s("unreadable start maps") << s("");
    }

    void sessionQueries()
    {
        QFETCH(QString, routine);
        QFETCH(QString, expected);
        addSales();
        // The first word names the routine, the last is the uid, and any middle word is the type
        // or mode.
        const QStringList w = routine.split(u' ');
        const QString uid = w.last();
        QString got;
        if (w[0] == u"getVenteTodaysCaisse") {
            got = sessionRows(Boxes::getVenteTodaysCaisse(kOpen, uid));
        } else if (w[0] == u"getALLByCaisse") {
            got = montants(Boxes::getALLByCaisse(kOpen, uid));
        } else if (w[0] == u"getTodaysMode") {
            got = montants(Boxes::getTodaysMode(kOpen, w[1].toInt(), uid));
        } else if (w[0] == u"getSommeAllToCaisse") {
            got = montants(Boxes::getSommeAllToCaisse(kOpen, uid));
        } else if (w[0] == u"getByCaisseAll") {
            got = montants(Boxes::getByCaisseAll(kOpen, uid));
        } else if (w[0] == u"AllTransactionsByCaisse") {
            got = vids(Boxes::AllTransactionsByCaisse(kOpen, uid));
        } else if (w[0] == u"getAllToCaisse") {
            got = vids(Boxes::getAllToCaisse(kOpen, uid));
        } else if (w[0] == u"getByCaisseType") {
            got = vids(Boxes::getByCaisseType(kOpen, w[1].toInt(), uid));
        } else if (w[0] == u"getByCaisseMode") {
            got = vids(Boxes::getByCaisseMode(kOpen, w[1], uid));
        } else if (w[0] == u"getVenteTodaysCaissec") {
            got = vids(Boxes::getVenteTodaysCaissec(kOpen, kClose, uid));
        } else if (w[0] == u"getByCaisseModeValidation") {
            got = vids(Boxes::getByCaisseModeValidation(kOpen, kClose, w[1], uid));
        } else if (w[0] == u"getByCaissec") {
            got = montants(Boxes::getByCaissec(kOpen, kClose, w[1].toInt(), uid));
        } else if (w[0] == u"previous") {
            got = vids(Boxes::getVenteTodaysCaissec(s("2023-12-31 07:00:00.000"), s("2023-12-31 22:00:00.000"), uid));
        } else if (routine == u"unreadable start") {
            // An unreadable start, or the end text "later", must give no sales at all rather than
            // an unbounded range.
            got = vids(Boxes::AllTransactionsByCaisse(s("31/12/2023 10:00"), s("u1")))
                + vids(Boxes::getVenteTodaysCaissec(kOpen, s("later"), s("u1")));
        } else if (routine == u"unreadable start maps") {
            got = montants(Boxes::getTodaysMode(s(""), 1, s("u1"))) + montants(Boxes::getALLByCaisse(s("x"), s("u1")))
                + sessionRows(Boxes::getVenteTodaysCaisse(s("x"), s("u1")));
        } else {
            QFAIL("unknown routine");
        }
        QCOMPARE(got, expected);
    }

    void sessionRowShape()
    {
        addSales();
        const QList<Boxes::SessionEntry> rows = Boxes::getVenteTodaysCaisse(kOpen, s("u1"));
        // Sale 0 is not in the session, so its row is the text "empty".
        QCOMPARE(std::get<QString>(rows.at(0)), s("empty"));
        const Boxes::Map row = std::get<Boxes::Map>(rows.at(11));
        QCOMPARE(row.keys(), keysOf("key vid nom client montant recu motif type mode cpar mtc auteur date"));
        const QStringList values{row.text(u"key"),  row.text(u"vid"),  row.text(u"nom"),  row.text(u"client"),
                                 row.text(u"montant"), row.text(u"recu"), row.text(u"type"), row.text(u"mode"),
                                 row.text(u"auteur"), row.text(u"date")};
        // An empty stored client shows as nom "Paticulier" with client "s". montant includes VAT:
        // 250 + 45 = 295.
        QCOMPARE(values, QStringList({s("11"), s("v11"), s("Paticulier"), s("s"), s("295"), s("295"), s("1"),
                                      s("Carte"), s("u1"), s("2024-01-01 11:00:05.000")}));
        QCOMPARE(row.value(u"key").typeId(), QMetaType::LongLong);
        QCOMPARE(std::get<Boxes::Map>(rows.at(10)).text(u"client"), s("c2"));
    }

    void caisseQueries()
    {
        // The "o" rows open a session (etat 0). The "f" rows close one, with vcid naming the
        // opening cid.
        addCaisse("o1", "u1", "2023-12-31 07:00:00.000", "0", "");
        addCaisse("f1", "u1", "2023-12-31 22:00:00.000", "1", "o1");
        addCaisse("o2", "u2", "2024-01-01 08:00:00.000", "0", "");
        addCaisse("o3", "u1", "2024-01-01 09:15:59.000", "0", "");
        addCaisse("f3", "u1", "2024-01-01 11:00:20.000", "1", "o3");
        addCaisse("f2", "u2", "2024-01-01 18:00:00.000", "1", "o2");
        const auto ids = [](const Boxes::Caisses &list) {
            QStringList out;
            for (const auto &c : list) {
                out << c->cid;
            }
            return out.join(u' ');
        };
        // Each author's records come in box order, across both days.
        QCOMPARE(ids(Boxes::getCaisseSTodays(s("u1"))), s("o1 f1 o3 f3"));
        QCOMPARE(ids(Boxes::getCaisseSTodays(s("u2"))), s("o2 f2"));
        // Only closings, newest first. u3's lone opening o4 adds nothing.
        QCOMPARE(ids(Boxes::getCaisseAll(s("u1"))), s("f3 f1"));
        QCOMPARE(ids(Boxes::getCaisseAll(s("u3"))), s(""));
        addCaisse("o4", "u3", "2024-01-02 08:00:00.000", "0", "");
        QCOMPARE(ids(Boxes::getCaisseAll(s("u3"))), s(""));
    }

    // ---- Report queries

    void reportQueries_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("expected");
        const QString mon = s("2024-01-01 10:30"); // Monday, 1 January
        const QString sun = s("2023-12-31 20:00"); // Sunday, 31 December
        const QString tue = s("2024-01-02 00:00"); // the next day at midnight
        const QString late = s("2024-01-01 23:59");

        // January type 1 with VAT: 472 + 500 + 800 + 295 = 2067. The 12 argument reads December of
        // the clock's year, so on Monday it gives 0.
        QTest::newRow("getAllModeByMonth 1 Jan") << mon << s("getAllModeByMonth 1 1") << s("2067");
        QTest::newRow("getAllModeByMonth 1 Mar") << mon << s("getAllModeByMonth 1 3") << s("354");
        QTest::newRow("getAllModeByMonth 1 Dec (last year)") << mon << s("getAllModeByMonth 1 12") << s("0");
        QTest::newRow("getAllModeByMonth 2 Jan") << mon << s("getAllModeByMonth 2 1") << s("600");
        QTest::newRow("getAllModeByMonth 3 Jan (VAT, empty)") << mon << s("getAllModeByMonth 3 1") << s("70");
        // Clock in 2023: December type 1 is 200 + 118 = 318 (sale 8 does not read), and type 2 is
        // 1000 + 180 = 1180.
        QTest::newRow("getAllModeByMonth 1 Dec on Sunday") << sun << s("getAllModeByMonth 1 12") << s("318");
        QTest::newRow("getAllModeByMonth 2 Dec on Sunday") << sun << s("getAllModeByMonth 2 12") << s("1180");
        // 2024 is 2067 + 354 = 2421. 2023 is 5000 + 200 + 118 = 5318.
        QTest::newRow("getAllVenteByYear 2024") << mon << s("getAllVenteByYear 2024") << s("2421");
        QTest::newRow("getAllVenteByYear 2023") << mon << s("getAllVenteByYear 2023") << s("5318");
        QTest::newRow("getAllCreditByYear 2023") << mon << s("getAllCreditByYear 2023") << s("1180");
        QTest::newRow("getAllCreditByYear 2024") << mon << s("getAllCreditByYear 2024") << s("600");
        QTest::newRow("getAllDepenseByYear 2023 (no VAT)") << mon << s("getAllDepenseByYear 2023") << s("50");
        QTest::newRow("getAllDepenseByYear 2024") << mon << s("getAllDepenseByYear 2024") << s("70");
        QTest::newRow("getAllVenteByMonth (March)") << mon << s("getAllVenteByMonth") << s("354");
        QTest::newRow("getAllVenteByMonth last year") << sun << s("getAllVenteByMonth") << s("5000");

        QTest::newRow("getDepenseMois") << mon << s("getDepenseMois") << s("7:70");
        QTest::newRow("getDepenseMois Dec") << sun << s("getDepenseMois") << s("3:50");
        QTest::newRow("getAllDepenseMonth") << mon << s("getAllDepenseMonth") << s("7:70");
        QTest::newRow("getAllDepenseToday") << mon << s("getAllDepenseToday") << s("7:70");
        QTest::newRow("getAllDepenseToday Sunday") << sun << s("getAllDepenseToday") << s("3:50");
        QTest::newRow("getDepenseMonthBYUser u1") << mon << s("getDepenseMonthBYUser u1") << s("7:70");
        QTest::newRow("getDepenseMonthBYUser u2") << mon << s("getDepenseMonthBYUser u2") << s("");
        QTest::newRow("getAllCreditMonth") << mon << s("getAllCreditMonth") << s("10:600");
        QTest::newRow("getAllCreditMonth Dec") << sun << s("getAllCreditMonth") << s("4:1000");
        // Type 1 sales of the current month, without VAT. Sale 12 falls in March and is left out.
        QTest::newRow("getAllVenteMonth") << mon << s("getAllVenteMonth") << s("5:400 6:500 9:800 11:250");
        QTest::newRow("getAllVenteMonth Dec") << sun << s("getAllVenteMonth") << s("1:200 2:100");
        QTest::newRow("getAllCreditToday") << mon << s("getAllCreditToday") << s("10:600");
        QTest::newRow("getCreditMonthBYUser u1") << mon << s("getCreditMonthBYUser u1") << s("10:600");
        QTest::newRow("getCreditMonthBYUser u2") << mon << s("getCreditMonthBYUser u2") << s("");
        QTest::newRow("getVenteMonthBYUser u1") << mon << s("getVenteMonthBYUser u1") << s("5:400 11:250");
        QTest::newRow("getVenteMonthBYUser u2") << mon << s("getVenteMonthBYUser u2") << s("6:500 9:800");
        QTest::newRow("getAllVenteToday") << mon << s("getAllVenteToday") << s("5:400 6:500 9:800 11:250");
        QTest::newRow("getAllToday") << mon << s("getAllToday") << s("5:400 6:500 9:800 11:250");
        QTest::newRow("getAllTodays 1") << mon << s("getAllTodays 1") << s("5:400 6:500 9:800 11:250");
        QTest::newRow("getAllTodays 2") << mon << s("getAllTodays 2") << s("10:600");
        QTest::newRow("getAllTodays 3") << mon << s("getAllTodays 3") << s("7:70");
        QTest::newRow("getAllTodays 2 Sunday 23:59") << sun << s("getAllTodays 2") << s("4:1000");
        QTest::newRow("getAllTodays 1 late") << late << s("getAllTodays 1") << s("5:400 6:500 9:800 11:250");
        // At midnight on 2 January nothing is from today yet.
        QTest::newRow("getAllTodays 1 after midnight") << tue << s("getAllTodays 1") << s("");
        // Yesterday on Monday is 31 December, which has no readable type 1 sale, the credit 4 and
        // the expense 3.
        QTest::newRow("getYesterDays 1 (31 Dec)") << mon << s("getYesterDays 1") << s("");
        QTest::newRow("getYesterDays 2 (31 Dec)") << mon << s("getYesterDays 2") << s("4:1000");
        QTest::newRow("getYesterDays 3 (31 Dec)") << mon << s("getYesterDays 3") << s("3:50");
        QTest::newRow("getYesterDays 1 after midnight") << tue << s("getYesterDays 1")
                                                        << s("5:400 6:500 9:800 11:250");
        QTest::newRow("getYesterDays 1 Sunday") << sun << s("getYesterDays 1") << s("");
        // Weeks start on Monday at 00:00 with no upper bound. On Monday that includes March's 12.
        // On Sunday the week began 25 December, so 2 at 00:00 counts and 1 at 23:59:59.999 does
        // not.
        QTest::newRow("getweeks 1 on Monday") << mon << s("getweeks 1") << s("5:400 6:500 9:800 11:250 12:300");
        QTest::newRow("getweeks 2 on Monday") << mon << s("getweeks 2") << s("10:600");
        QTest::newRow("getweeks 3 on Monday") << mon << s("getweeks 3") << s("7:70");
        QTest::newRow("getweeks 1 on Sunday") << sun << s("getweeks 1")
                                              << s("2:100 5:400 6:500 9:800 11:250 12:300");
        QTest::newRow("getweeks 2 on Sunday") << sun << s("getweeks 2") << s("4:1000 10:600");
        QTest::newRow("getweeks 1 on Tuesday") << tue << s("getweeks 1") << s("5:400 6:500 9:800 11:250 12:300");
        QTest::newRow("getAllTrToday") << mon << s("getAllTrToday") << s("v5 v6 v7 v9 v10 v11");
        QTest::newRow("getAllTrToday late") << late << s("getAllTrToday") << s("v5 v6 v7 v9 v10 v11");
        QTest::newRow("getAllTrToday after midnight") << tue << s("getAllTrToday") << s("");
        // On Sunday today's transactions are 3 and 4. Sale 8's date does not read.
        QTest::newRow("getAllTrToday Sunday") << sun << s("getAllTrToday") << s("v3 v4");
    }

    void reportQueries()
    {
        QFETCH(QString, now);
        QFETCH(QString, routine);
        QFETCH(QString, expected);
        addSales();
        Clock::setFixed(msAt(now));
        const QStringList w = routine.split(u' ');
        const QString &r = w[0];
        const QString arg = w.size() > 1 ? w[1] : QString();
        // Maps each routine name to a call that formats its answer. getAllModeByMonth takes both
        // w[1] and w[2].
        const std::map<QString, std::function<QString()>> routines = {
            {s("getAllModeByMonth"), [&] { return QString::number(Boxes::getAllModeByMonth(w[1], w[2].toInt())); }},
            {s("getAllVenteByYear"), [&] { return QString::number(Boxes::getAllVenteByYear(arg.toInt())); }},
            {s("getAllCreditByYear"), [&] { return QString::number(Boxes::getAllCreditByYear(arg.toInt())); }},
            {s("getAllDepenseByYear"), [&] { return QString::number(Boxes::getAllDepenseByYear(arg.toInt())); }},
            {s("getAllVenteByMonth"), [&] { return QString::number(Boxes::getAllVenteByMonth()); }},
            {s("getDepenseMois"), [&] { return montants(Boxes::getDepenseMois()); }},
            {s("getAllDepenseMonth"), [&] { return montants(Boxes::getAllDepenseMonth()); }},
            {s("getAllDepenseToday"), [&] { return montants(Boxes::getAllDepenseToday()); }},
            {s("getDepenseMonthBYUser"), [&] { return montants(Boxes::getDepenseMonthBYUser(arg)); }},
            {s("getAllCreditMonth"), [&] { return montants(Boxes::getAllCreditMonth()); }},
            {s("getAllVenteMonth"), [&] { return montants(Boxes::getAllVenteMonth()); }},
            {s("getAllCreditToday"), [&] { return montants(Boxes::getAllCreditToday()); }},
            {s("getCreditMonthBYUser"), [&] { return montants(Boxes::getCreditMonthBYUser(arg)); }},
            {s("getVenteMonthBYUser"), [&] { return montants(Boxes::getVenteMonthBYUser(arg)); }},
            {s("getAllVenteToday"), [&] { return montants(Boxes::getAllVenteToday()); }},
            {s("getAllToday"), [&] { return montants(Boxes::getAllToday()); }},
            {s("getAllTodays"), [&] { return montants(Boxes::getAllTodays(arg.toInt())); }},
            {s("getYesterDays"), [&] { return montants(Boxes::getYesterDays(arg.toInt())); }},
            {s("getweeks"), [&] { return montants(Boxes::getweeks(arg.toInt())); }},
            {s("getAllTrToday"), [&] { return vids(Boxes::getAllTrToday()); }},
        };
        // An unknown routine name fails with that name rather than throwing from at().
        const auto it = routines.find(r);
        QVERIFY2(it != routines.end(), qPrintable(r));
        QCOMPARE(it->second(), expected);
    }

    void reportMapShapes_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QStringList>("matchKeys");
        QTest::addColumn<QStringList>("otherKeys");
        // Expected key orders, compared exactly. Matching sales get the first lists and the others
        // the blank variants; zero means a map holding montant only.
        const QStringList expense = keysOf("montant key nom client recu motif type auteur date");
        const QStringList sale = keysOf("key vid nom client montant recu motif type mode cpar mtc auteur date");
        const QStringList saleTva = keysOf("key vid nom client montant recu motif type mode tva cpar mtc auteur date");
        const QStringList daySale = keysOf("key vid client montant recu motif type mode cpar mtc auteur date");
        const QStringList daySummary = keysOf("montant key client recu motif type auteur date");
        const QStringList blank = keysOf("montant key nom client motif recu type auteur date");
        const QStringList blankTva = keysOf("montant key nom client motif recu tva type auteur date");
        const QStringList blankId = keysOf("montant key vid nom client motif recu type auteur date");
        const QStringList zero = keysOf("montant");
        QTest::newRow("getDepenseMois") << s("getDepenseMois") << s("7") << expense << blank;
        QTest::newRow("getAllDepenseMonth") << s("getAllDepenseMonth") << s("7") << expense << blank;
        QTest::newRow("getAllDepenseToday") << s("getAllDepenseToday") << s("7") << expense << blank;
        QTest::newRow("getDepenseMonthBYUser") << s("getDepenseMonthBYUser") << s("7") << expense << blank;
        QTest::newRow("getAllCreditMonth") << s("getAllCreditMonth") << s("10") << saleTva << blankTva;
        QTest::newRow("getAllVenteMonth") << s("getAllVenteMonth") << s("5 6 9 11") << saleTva << blank;
        QTest::newRow("getAllCreditToday") << s("getAllCreditToday") << s("10") << sale << blank;
        QTest::newRow("getCreditMonthBYUser") << s("getCreditMonthBYUser") << s("10") << sale << blank;
        QTest::newRow("getVenteMonthBYUser") << s("getVenteMonthBYUser") << s("5 11") << sale << blank;
        QTest::newRow("getAllVenteToday") << s("getAllVenteToday") << s("5 6 9 11") << daySale << blankId;
        QTest::newRow("getAllToday") << s("getAllToday") << s("5 6 9 11") << daySummary << zero;
        QTest::newRow("getAllTodays") << s("getAllTodays") << s("5 6 9 11") << zero << zero;
        QTest::newRow("getYesterDays") << s("getYesterDays") << s("") << zero << zero;
        QTest::newRow("getweeks") << s("getweeks") << s("5 6 9 11 12") << zero << zero;
    }

    void reportMapShapes()
    {
        QFETCH(QString, routine);
        QFETCH(QString, match);
        QFETCH(QStringList, matchKeys);
        QFETCH(QStringList, otherKeys);
        addSales();
        const std::map<QString, std::function<Boxes::Maps()>> routines = {
            {s("getDepenseMois"), [] { return Boxes::getDepenseMois(); }},
            {s("getAllDepenseMonth"), [] { return Boxes::getAllDepenseMonth(); }},
            {s("getAllDepenseToday"), [] { return Boxes::getAllDepenseToday(); }},
            {s("getDepenseMonthBYUser"), [] { return Boxes::getDepenseMonthBYUser(s("u1")); }},
            {s("getAllCreditMonth"), [] { return Boxes::getAllCreditMonth(); }},
            {s("getAllVenteMonth"), [] { return Boxes::getAllVenteMonth(); }},
            {s("getAllCreditToday"), [] { return Boxes::getAllCreditToday(); }},
            {s("getCreditMonthBYUser"), [] { return Boxes::getCreditMonthBYUser(s("u1")); }},
            {s("getVenteMonthBYUser"), [] { return Boxes::getVenteMonthBYUser(s("u1")); }},
            {s("getAllVenteToday"), [] { return Boxes::getAllVenteToday(); }},
            {s("getAllToday"), [] { return Boxes::getAllToday(); }},
            {s("getAllTodays"), [] { return Boxes::getAllTodays(1); }},
            {s("getYesterDays"), [] { return Boxes::getYesterDays(1); }},
            {s("getweeks"), [] { return Boxes::getweeks(1); }},
        };
        const Boxes::Maps maps = routines.at(routine)();
        // Every report has one map per sale, whether it matches or not.
        QCOMPARE(maps.size(), kSaleCount);
        QList<int> matching;
        for (const QString &i : match.split(u' ', Qt::SkipEmptyParts)) {
            matching << i.toInt();
        }
        for (int i = 0; i < maps.size(); ++i) {
            QCOMPARE(maps.at(i).keys(), matching.contains(i) ? matchKeys : otherKeys);
        }
        if (otherKeys.size() > 1) {
            // Blank rows with more than montant show sale 8's montant as "0" and its key as empty
            // text.
            QCOMPARE(maps.at(8).text(u"montant"), s("0"));
            QCOMPARE(maps.at(8).value(u"key"), QVariant(s(""))); // a blank key is text, not a box key
        }
        for (int i : matching) {
            if (matchKeys.contains(s("key"))) {
                // In matching rows, key is the sale's box key as a qint64, equal to its index
                // here.
                QCOMPARE(maps.at(i).value(u"key"), QVariant(qint64(i)));
            }
        }
    }

    void reportRowValues()
    {
        addSales();
        // An expense row carries its amount in "client" too.
        const Boxes::Map expense = Boxes::getDepenseMois().at(7);
        QCOMPARE(expense.text(u"client"), s("70"));
        QCOMPARE(expense.text(u"nom"), s("Paticulier"));
        QCOMPARE(expense.text(u"motif"), s("Pain"));
        // Empty client: "s" in the sale rows, as stored in the day rows.
        QCOMPARE(Boxes::getVenteMonthBYUser(s("u1")).at(11).text(u"client"), s("s"));
        QCOMPARE(Boxes::getAllVenteToday().at(11).text(u"client"), s(""));
        QCOMPARE(Boxes::getAllToday().at(11).text(u"client"), s(""));
        // Rows with VAT carry the stored tva text; the credit blank rows an empty one.
        QCOMPARE(Boxes::getAllVenteMonth().at(11).text(u"tva"), s("45"));
        QCOMPARE(Boxes::getAllVenteMonth().at(6).text(u"tva"), s(""));
        QVERIFY(Boxes::getAllCreditMonth().at(0).contains(u"tva"));
        QVERIFY(!Boxes::getAllVenteMonth().at(0).contains(u"tva"));
        QCOMPARE(Boxes::getAllCreditMonth().at(10).text(u"mtc"), s("500"));
    }

    void todayMovesAtMidnight()
    {
        addSales();
        Clock::setFixed(msAt(s("2024-01-01 23:59")));
        QCOMPARE(vids(Boxes::getAllTrToday()), s("v5 v6 v7 v9 v10 v11"));
        QCOMPARE(montants(Boxes::getAllVenteToday()), s("5:400 6:500 9:800 11:250"));
        QCOMPARE(Boxes::getAllModeByMonth(s("1"), 1), qint64(2067));
        // One minute later it is 2024-01-02 00:00: today's lists empty and the Monday sales move
        // to yesterday.
        Clock::advance(60 * 1000);
        QCOMPARE(vids(Boxes::getAllTrToday()), s(""));
        QCOMPARE(montants(Boxes::getAllVenteToday()), s(""));
        QCOMPARE(montants(Boxes::getYesterDays(1)), s("5:400 6:500 9:800 11:250"));
        // Past the year's end too: the chart follows the new year.
        Clock::setFixed(msAt(s("2024-12-31 23:59")));
        QCOMPARE(Boxes::getAllModeByMonth(s("1"), 1), qint64(2067));
        Clock::advance(60 * 1000);
        // At 2025-01-01 00:00 the January chart reads the new year, which has no sales.
        QCOMPARE(Boxes::getAllModeByMonth(s("1"), 1), qint64(0));
        QCOMPARE(montants(Boxes::getAllVenteMonth()), s(""));
    }

    // ---- Sales left in their frames

    void lazyWalksAnswerAsBuiltOnes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("moment");
        QTest::addColumn<QString>("uid");
        for (const auto &[name, query] : salesQueries()) {
            for (int m = 0; m < int(std::size(kMoments)); ++m) {
                if (!query.byAuthor) {
                    // Walks without an author get one row per moment. Walks with one get a row per
                    // moment and per author in kOddAuthors.
                    QTest::addRow("%s, %s", qPrintable(name), kMoments[m].name) << name << m << QString();
                    continue;
                }
                for (const char *uid : kOddAuthors) {
                    QTest::addRow("%s, %s, %s", qPrintable(name), kMoments[m].name, uid) << name << m << s(uid);
                }
            }
        }
    }

    // Each walk once over sales all left in their frames, once over the
    // same sales all built, on a fresh start each time.
    void lazyWalksAnswerAsBuiltOnes()
    {
        QFETCH(QString, query);
        QFETCH(int, moment);
        QFETCH(QString, uid);
        const Moment &at = kMoments[moment];
        const Ask ask{s(at.start), s(at.end), uid};
        const auto &run = salesQueries().at(query).run;
        Clock::setFixed(msAt(s(at.now)));
        openOddSales();
        // Right after opening, all 600 sales are still in their frames.
        QCOMPARE(unbuiltCount(Boxes::getVentes()), kOddSaleCount);
        const QStringList lazy = run(ask);
        openOddSales();
        // valueSpan builds every sale, so the second run reads built records only.
        Boxes::getVentes()->valueSpan();
        QCOMPARE(unbuiltCount(Boxes::getVentes()), 0);
        QCOMPARE(lazy, run(ask));
    }

    void newSumsAddUpTheirLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("moment");
        QTest::addColumn<QString>("uid");
        for (int m = 0; m < int(std::size(kMoments)); ++m) {
            // Each sum is paired with the list it totals: credit and monthly expense per moment,
            // and the mode sum per type, moment and author.
            QTest::addRow("sumCredit, %s", kMoments[m].name) << s("getCredit") << 0 << m << QString();
            QTest::addRow("sumDepenseMois, %s", kMoments[m].name) << s("getDepenseMois") << 0 << m << QString();
            for (int type = 1; type <= 4; ++type) {
                for (const char *uid : kOddAuthors) {
                    QTest::addRow("sumTodaysMode %d, %s, %s", type, kMoments[m].name, uid)
                        << s("getTodaysMode") << type << m << s(uid);
                }
            }
        }
    }

    // The sum, taken over sales left in their frames, against the amounts
    // of the list it stands for, read over the same sales built.
    void newSumsAddUpTheirLists()
    {
        QFETCH(QString, list);
        QFETCH(int, type);
        QFETCH(int, moment);
        QFETCH(QString, uid);
        const Moment &at = kMoments[moment];
        Clock::setFixed(msAt(s(at.now)));
        openOddSales();
        // The sum is taken first, on a fresh open where every sale is still unbuilt.
        const qint64 sum = list == u"getCredit"      ? Boxes::sumCredit()
                           : list == u"getDepenseMois" ? Boxes::sumDepenseMois()
                                                       : Boxes::sumTodaysMode(s(at.start), type, uid);
        openOddSales();
        Boxes::getVentes()->valueSpan();
        const Boxes::Maps maps = list == u"getCredit"      ? Boxes::getCredit()
                                 : list == u"getDepenseMois" ? Boxes::getDepenseMois()
                                                             : Boxes::getTodaysMode(s(at.start), type, uid);
        // An amount a list works out past 18 digits reads back as 0 from its
        // text, and so counts 0 in the sum too.
        qint64 total = 0;
        for (const Boxes::Map &map : maps) {
            total += amountValue(map.text(u"montant"));
        }
        QCOMPARE(sum, total);
    }

    void changedSaleIsSeenByTheNextQueries_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("uid");
        // Each row changes one field of sale 0 (type 1, 1000, u1, Cash, 10:15 on the Tuesday) and
        // names a query whose answer must change.
        QTest::newRow("type to credit, sumCredit") << s("type") << s("2") << s("sumCredit") << QString();
        QTest::newRow("type to credit, getCredit") << s("type") << s("2") << s("getCredit") << QString();
        QTest::newRow("type to credit, getTodaysMode 2") << s("type") << s("2") << s("getTodaysMode 2") << s("u1");
        QTest::newRow("type to expense, sumDepenseMois") << s("type") << s("3") << s("sumDepenseMois") << QString();
        QTest::newRow("type to expense, getAllDepenseToday")
            << s("type") << s("3") << s("getAllDepenseToday") << QString();
        QTest::newRow("amount, getAllVenteByYear") << s("montant") << s("1 234") << s("getAllVenteByYear 2024")
                                                   << QString();
        QTest::newRow("amount, sumTodaysMode 1") << s("montant") << s("1234") << s("sumTodaysMode 1") << s("u1");
        QTest::newRow("amount, getAllVenteToday") << s("montant") << s("1234") << s("getAllVenteToday") << QString();
        QTest::newRow("date to April, getAllVenteMonth")
            << s("date") << s("2024-04-05 10:00:00.000") << s("getAllVenteMonth") << QString();
        QTest::newRow("date to Monday, getAllTrToday")
            << s("date") << s("2024-03-04 10:15:00.000") << s("getAllTrToday") << QString();
        QTest::newRow("date to last year, getAllModeByMonth")
            << s("date") << s("2023-03-05 10:15:00.000") << s("getAllModeByMonth 1 3") << QString();
        QTest::newRow("author, sumTodaysMode 1") << s("auteur") << s("u2") << s("sumTodaysMode 1") << s("u2");
        QTest::newRow("author, getVenteMonthBYUser") << s("auteur") << s("u2") << s("getVenteMonthBYUser") << s("u2");
        QTest::newRow("author, getMemberSales") << s("auteur") << s("u2") << s("getMemberSales") << s("u2");
        QTest::newRow("amount, getMonthEntries 1") << s("montant") << s("1 234") << s("getMonthEntries 1") << QString();
        QTest::newRow("date to April, getMonthEntries 1")
            << s("date") << s("2024-04-05 10:00:00.000") << s("getMonthEntries 1") << QString();
    }

    // A sale built on first read and changed in place, not saved, is read
    // as it now stands, not as noted when its box was opened.
    void changedSaleIsSeenByTheNextQueries()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, query);
        QFETCH(QString, uid);
        const Moment &at = kMoments[0];
        const Ask ask{s(at.start), s(at.end), uid};
        const auto &run = salesQueries().at(query).run;
        Clock::setFixed(msAt(s(at.now)));
        openOddSales();
        const QStringList before = run(ask);
        openOddSales();
        // get builds sale 0 alone, so 599 of 600 stay unbuilt.
        const auto sale = Boxes::getVentes()->get(BoxKey(std::uint32_t(0))).as<AllVente>();
        QVERIFY(sale != nullptr);
        QCOMPARE(unbuiltCount(Boxes::getVentes()), kOddSaleCount - 1);
        // The change is made in memory only and never saved.
        sale->setField(field, value);
        const QStringList after = run(ask);
        QVERIFY(after != before);
        Boxes::getVentes()->valueSpan();
        QCOMPARE(Boxes::getVentes()->get(BoxKey(std::uint32_t(0))).as<AllVente>(), sale);
        // Building every sale must neither replace sale 0's object nor change the answer again.
        QCOMPARE(after, run(ask));
    }
};

QTEST_GUILESS_MAIN(TestBoxes)
#include "tst_boxes.moc"
