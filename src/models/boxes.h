#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class Box;
class AllCaisse;
class AllItem;
class AllProduct;
class AllStock;
class AllTeam;
class AllUser;
class AllVente;

// The one way the screens reach the stored records: the typed boxes opened at
// start-up and the shared queries over them.
//
// Every query walks its box in key order (the order records were added),
// compares texts exactly (phone numbers excepted: samePhone), never writes and never caches: a record added
// before the call is seen by it. Lists of records hold the boxes' own record
// objects; maps are built afresh at every call and belong to the caller.
// A query that speaks of now or today reads the clock when it is called, so
// a till left open past midnight moves to the new day. A record whose date
// does not read is skipped (it gets the non-matching element), and so is one
// whose amount a query must add up but cannot read.
class Boxes
{
public:
    Boxes() = delete;

    // One answer map: its entries in the order the query gives them. "key"
    // holds a box key as an integer (qint64); the other entries hold texts,
    // except the integer "total" and the null entries of getCreditbyUser.
    class Map
    {
    public:
        using Entry = std::pair<QString, QVariant>;

        Map() = default;
        Map(std::initializer_list<Entry> entries);
        explicit Map(QList<Entry> entries) : m_entries(std::move(entries)) {}

        const QList<Entry> &entries() const { return m_entries; }
        qsizetype size() const { return m_entries.size(); }
        bool isEmpty() const { return m_entries.isEmpty(); }
        QStringList keys() const;
        bool contains(QStringView key) const;
        // The value under `key`; an invalid QVariant when there is none.
        QVariant value(QStringView key) const;
        // The value under `key` as text (an integer as its decimal text).
        QString text(QStringView key) const;
        // Replaces the value under `key`, or appends the entry.
        void insert(const QString &key, const QVariant &value);
        void reserve(qsizetype n) { m_entries.reserve(n); }
        // Appends without looking for an entry of the same key.
        void append(const QString &key, const QVariant &value) { m_entries.append({key, value}); }

        friend bool operator==(const Map &a, const Map &b) { return a.m_entries == b.m_entries; }

    private:
        static bool sameKey(QStringView a, QStringView b);

        QList<Entry> m_entries;
    };

    // getStock: a stock receipt of the product, or the text "empty".
    using StockEntry = std::variant<std::shared_ptr<AllStock>, QString>;
    // getVenteTodaysCaisse: a session row, or the text "empty".
    using SessionEntry = std::variant<Map, QString>;

    using Teams = QList<std::shared_ptr<AllTeam>>;
    using Users = QList<std::shared_ptr<AllUser>>;
    using Products = QList<std::shared_ptr<AllProduct>>;
    using Ventes = QList<std::shared_ptr<AllVente>>;
    using Caisses = QList<std::shared_ptr<AllCaisse>>;
    using Maps = QList<Map>;

    // The typed boxes opened at start-up. They throw the store's BoxError
    // when the box is not open.
    static Box *getProducts();     // "prodcts", AllProduct
    static Box *getStocks();       // "stocks", AllStock
    static Box *getUsers();        // "ussers", AllUser
    static Box *getVentes();       // "allsventttes", AllVente
    static Box *getItems();        // "items", AllItem
    static Box *getReglements();   // "reglments", AllReglement
    static Box *getUpdates();      // "updatess", AllUpdate
    static Box *getIndates();      // "indates", AllIndate
    static Box *getConfigs();      // "configs", AllConfig
    static Box *getInventors();    // "inventors", AllInventory
    static Box *getTabales();      // "tabales", AllTabale
    static Box *getVentabs();      // "ventabs", AllVentab
    static Box *getLasts();        // "lasts", AllLast
    static Box *getTeams();        // "teamse", AllTeam
    static Box *getCaisses();      // "caisse", AllCaisse
    static Box *getValidcaisses(); // "validcaisse", AllValidcaisse
    // The key the box `boxOf` gives its next record (the key a change names
    // before its record is stored); -1 when the box cannot be read, and
    // storing in it then fails too.
    static qint64 nextKey(Box *(*boxOf)());

    // Whether two phone numbers are the same with their blanks ignored: the
    // forms type them with the mask's blanks ("77 123 45 67"), the service
    // may keep them either way. A number without any digit matches none.
    static bool samePhone(QStringView a, QStringView b);

    // Lookups. Those by telephone compare it with samePhone.
    static Teams getTeamPass(const QString &telephone, const QString &password);
    static bool getTeam(const QString &telephone);
    // The member accounts of that phone, in box order.
    static Teams getPhoneTeam(const QString &telephone);
    static Teams getUserTeam(const QString &uid);
    // Whether a row of "configs" has the built-in test phone number (a build
    // setting; none by default, and then false).
    static bool getConfig();
    static Users getAllClients();
    static Users getAllFournisseurs();
    static Products getProduct(const QString &pid);
    // The product search of the catalogue and the sales screens: every record
    // of "prodcts" in box order whose `upcean`, else whose `nom`, in lower case
    // contains `text` in lower case. The text is used as typed (no trimming);
    // an empty text keeps every record.
    static Products searchProducts(const QString &text);
    // One element per stock receipt, as long as the box "stocks".
    static QList<StockEntry> getStock(const QString &pid);
    // The lines of "items" whose `vid` is `vid`, in box order: those of one
    // sale, for its receipt and its ticket.
    // Both find the records through the boxes' lookup index by `vid`,
    // without building the others.
    static std::vector<std::shared_ptr<AllItem>> getItemsOfSale(const QString &vid);
    // The first record of "allsventttes" in box order whose `vid` is `vid`,
    // or null: the sale a receipt opened from a list shows.
    static std::shared_ptr<AllVente> getVente(const QString &vid);
    // The records of "allsventttes" whose `client` is `uid`, in box order,
    // and of the `type` text when one is given (a customer's history, a
    // credit account): a sale still in its frame is read without being kept
    // and built only when it is in the answer.
    static Ventes getVentesOfClient(const QString &uid, const QString &type = QString());
    // One {"montant"} per sale: what a credit sale still owes
    // (montant + tva - recu), "0" for every other record.
    static Maps getCredit();
    // One map per user, last-added user first: {"uid", "nom", "key", "total"
    // (integer), "telephone"} for a user who owes a non-zero sum on his
    // credit sales, else {"nom", "key", "total"} all null.
    static Maps getCreditbyUser();
    // The sums of the "montant" of getCredit(), getTodaysMode() and
    // getDepenseMois(), as the sales screen shows them, without the lists.
    static qint64 sumCredit();
    static qint64 sumTodaysMode(const QString &start, int type, const QString &uid);
    static qint64 sumDepenseMois();

    // Register-session queries. `start` and `end` are the `datec` texts of a
    // session's opening and closing, read to the minute; `type` selects
    // `AllVente.type` by its decimal text, `mode` `AllVente.mode`.
    static QList<SessionEntry> getVenteTodaysCaisse(const QString &start, const QString &uid);
    static Maps getALLByCaisse(const QString &start, const QString &uid);
    static Maps getTodaysMode(const QString &start, int type, const QString &uid);
    static Ventes AllTransactionsByCaisse(const QString &start, const QString &uid);
    static Ventes getAllToCaisse(const QString &start, const QString &uid);
    static Maps getSommeAllToCaisse(const QString &start, const QString &uid);
    static Maps getByCaisseAll(const QString &start, const QString &uid);
    static Ventes getByCaisseType(const QString &start, int type, const QString &uid);
    static Ventes getByCaisseMode(const QString &start, const QString &mode, const QString &uid);
    static Ventes getVenteTodaysCaissec(const QString &start, const QString &end, const QString &uid);
    static Ventes getByCaisseModeValidation(const QString &start, const QString &end, const QString &mode,
                                            const QString &uid);
    static Maps getByCaissec(const QString &start, const QString &end, int type, const QString &uid);
    static Caisses getCaisseSTodays(const QString &uid);
    static Caisses getCaisseAll(const QString &uid);

    // Report sums.
    static qint64 getAllModeByMonth(const QString &type, int month);
    static qint64 getAllVenteByYear(int year);
    static qint64 getAllCreditByYear(int year);
    static qint64 getAllDepenseByYear(int year);
    static qint64 getAllVenteByMonth();

    // Report map lists: one map per record of "allsventttes".
    static Maps getDepenseMois();
    static Maps getAllDepenseMonth();
    static Maps getAllDepenseToday();
    static Maps getDepenseMonthBYUser(const QString &uid);
    static Maps getAllCreditMonth();
    static Maps getAllVenteMonth();
    static Maps getAllCreditToday();
    static Maps getCreditMonthBYUser(const QString &uid);
    static Maps getVenteMonthBYUser(const QString &uid);
    static Maps getAllVenteToday();
    static Maps getAllToday();
    static Maps getAllTodays(int type);
    static Maps getYesterDays(int type);
    static Maps getweeks(int type);

    // The monthly statistics of one type ("1" sales, "2" credit sales, "3"
    // expenses): one entry per record of that `type`, in box order, with
    // its box key, the month of its `date` read as ISO (yyyyMM, -1 when it
    // does not read) and its `montant` read as an amount (0 when it does
    // not read). Builds no record: most are settled by their digests, the
    // rest read without being kept.
    struct MonthEntry
    {
        qint64 key = -1;
        qint64 month = -1;
        qint64 montant = 0;
    };
    static QList<MonthEntry> getMonthEntries(int type);

    // A team member's page: the box keys of the records of "allsventttes"
    // whose `auteur` is `uid`, in box order; how many distinct days their
    // dates read as ISO fall on; the sum of their `montant` (0 for one that
    // does not read); the lines of "items" whose `vid` is one of theirs,
    // each counted once per such record; and their `client` texts other
    // than "" and "s". Builds no record.
    struct MemberSales
    {
        QList<qint64> keys;
        qint64 days = 0;
        qint64 total = 0;
        qint64 lines = 0;
        QStringList clients;
    };
    static MemberSales getMemberSales(const QString &uid);

    // Report record lists.
    static Ventes getAllTrToday();
    // {"key", "pid", "nom", "qtt"} for every product, whatever its quantity.
    static Maps getProductRupture();

private:
    friend class TestBoxes;
    static bool hasConfigTelephone(const QString &telephone);
};

// Inline: screens add up one entry of every map a query gives, 100,000 maps
// for a year of sales.
inline QString Boxes::Map::text(QStringView key) const
{
    for (const Entry &e : m_entries) {
        if (sameKey(e.first, key)) {
            // A text entry as it is; anything else converted.
            if (e.second.metaType() == QMetaType::fromType<QString>()) {
                return *static_cast<const QString *>(e.second.constData());
            }
            return e.second.toString();
        }
    }
    return {};
}

inline bool Boxes::Map::sameKey(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
