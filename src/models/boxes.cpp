/*
 * Implements the Boxes queries. Each accessor fetches a typed box from BoxStore by name, and each
 * lookup walks one box, through forEachRecord, forEachSale or index positions, testing every
 * record and collecting shared pointers to the boxes' records or freshly built Maps. Sales queries
 * first consult a sale's SalesDigest, so a sale whose type rules it out, or whose sum the digest
 * already holds, is settled without building the record. The constant zero and blank maps are
 * built once in static storage and copied for each row. Helpers such as sameText, shared,
 * forEachSale and the key constants come from BoxesPrivate.
 */
#include "models/boxes.h"

#include "models/allcaisse.h"
#include "models/allconfig.h"
#include "models/allindate.h"
#include "models/allinventory.h"
#include "models/allitem.h"
#include "models/alllast.h"
#include "models/allproduct.h"
#include "models/allreglement.h"
#include "models/allstock.h"
#include "models/alltabale.h"
#include "models/allteam.h"
#include "models/allupdate.h"
#include "models/alluser.h"
#include "models/allvalidcaisse.h"
#include "models/allventab.h"
#include "models/allvente.h"
#include "models/boxes_p.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

using namespace BoxesPrivate;

// ---- Map

Boxes::Map::Map(std::initializer_list<Entry> entries)
    : m_entries(entries)
{
}

// Keys come in entry order; a key appended twice through append() shows twice.
QStringList Boxes::Map::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        out.append(e.first);
    }
    return out;
}

// Compares with sameText, as value() does, so contains() and value() agree on which keys they
// find.
bool Boxes::Map::contains(QStringView key) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [key](const Entry &e) { return sameText(e.first, key); });
}

// The first matching entry wins; with no match the result is a default-constructed, invalid
// QVariant.
QVariant Boxes::Map::value(QStringView key) const
{
    for (const Entry &e : m_entries) {
        if (sameText(e.first, key)) {
            return e.second;
        }
    }
    return {};
}

// Matches keys with QString's exact == rather than sameText and replaces only the first match; a
// new key goes to the end, which keeps the order of the other entries.
void Boxes::Map::insert(const QString &key, const QVariant &value)
{
    for (Entry &e : m_entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

// ---- Shared helpers

namespace BoxesPrivate {

// A single Clock::now() reading feeds both the stored-date form and the calendar date, so the two
// cannot fall on different sides of midnight.
Now readNow()
{
    const QDateTime now = Clock::now();
    return {StoredDate::fromDateTime(now), now.date()};
}

namespace {

// A map over entries in static storage. Its copies share the entries without
// a reference count (Qt's raw-data lists, as Q_ARRAY_LITERAL makes), so a
// query can hand out one per record by the hundred thousand for the cost of
// copying three pointers; a change to a copy detaches it as usual.
template <std::size_t N> Boxes::Map constantMap(const Boxes::Map::Entry (&entries)[N])
{
    // fromRawData wraps the array without copying it, so the entries must outlive every copy; the
    // callers keep them in function-local static storage for this reason.
    return Boxes::Map(QList<Boxes::Map::Entry>(QArrayDataPointer<Boxes::Map::Entry>::fromRawData(entries, N)));
}

} // namespace

// Built on the first call and kept for the life of the program; getCredit hands out this one map
// for every sale that owes nothing.
const Boxes::Map &zeroMap()
{
    static const Boxes::Map::Entry entries[] = {{kMontant, kZero}};
    static const Boxes::Map map = constantMap(entries);
    return map;
}

// Holds the same entries as blankRowWithTva without kTva, and every copy keeps them in this order.
const Boxes::Map &blankRow()
{
    static const Boxes::Map::Entry entries[] = {{kMontant, kZero}, {kKey, kBlank},    {kNom, kBlank},
                                                {kClient, kBlank}, {kMotif, kBlank},  {kRecu, kBlank},
                                                {kType, kBlank},   {kAuteur, kBlank}, {kDate, kBlank}};
    static const Boxes::Map map = constantMap(entries);
    return map;
}

const Boxes::Map &blankRowWithTva()
{
    static const Boxes::Map::Entry entries[] = {{kMontant, kZero}, {kKey, kBlank},   {kNom, kBlank},
                                                {kClient, kBlank}, {kMotif, kBlank}, {kRecu, kBlank},
                                                {kTva, kBlank},    {kType, kBlank},  {kAuteur, kBlank},
                                                {kDate, kBlank}};
    static const Boxes::Map map = constantMap(entries);
    return map;
}

// Like blankRow, with kVid added after kKey.
const Boxes::Map &blankRowWithId()
{
    static const Boxes::Map::Entry entries[] = {{kMontant, kZero}, {kKey, kBlank},    {kVid, kBlank},
                                                {kNom, kBlank},    {kClient, kBlank}, {kMotif, kBlank},
                                                {kRecu, kBlank},   {kType, kBlank},   {kAuteur, kBlank},
                                                {kDate, kBlank}};
    static const Boxes::Map map = constantMap(entries);
    return map;
}

} // namespace BoxesPrivate

// ---- Accessors

namespace {

// Asks the single BoxStore instance for the box of that name, typed as T.
template <typename T> Box *typedBox(const QString &name)
{
    return BoxStore::instance()->box<T>(name);
}

} // namespace

// Each name is the box name of the matching record schema, for example "prodcts" in
// AllProduct::recordSchema().
Box *Boxes::getProducts() { return typedBox<AllProduct>(QStringLiteral("prodcts")); }
Box *Boxes::getStocks() { return typedBox<AllStock>(QStringLiteral("stocks")); }
Box *Boxes::getUsers() { return typedBox<AllUser>(QStringLiteral("ussers")); }
Box *Boxes::getVentes() { return typedBox<AllVente>(QStringLiteral("allsventttes")); }
Box *Boxes::getItems() { return typedBox<AllItem>(QStringLiteral("items")); }
Box *Boxes::getReglements() { return typedBox<AllReglement>(QStringLiteral("reglments")); }
Box *Boxes::getUpdates() { return typedBox<AllUpdate>(QStringLiteral("updatess")); }
Box *Boxes::getIndates() { return typedBox<AllIndate>(QStringLiteral("indates")); }
Box *Boxes::getConfigs() { return typedBox<AllConfig>(QStringLiteral("configs")); }
Box *Boxes::getInventors() { return typedBox<AllInventory>(QStringLiteral("inventors")); }
Box *Boxes::getTabales() { return typedBox<AllTabale>(QStringLiteral("tabales")); }
Box *Boxes::getVentabs() { return typedBox<AllVentab>(QStringLiteral("ventabs")); }
Box *Boxes::getLasts() { return typedBox<AllLast>(QStringLiteral("lasts")); }
Box *Boxes::getTeams() { return typedBox<AllTeam>(QStringLiteral("teamse")); }
Box *Boxes::getCaisses() { return typedBox<AllCaisse>(QStringLiteral("caisse")); }
Box *Boxes::getValidcaisses() { return typedBox<AllValidcaisse>(QStringLiteral("validcaisse")); }

// The next key is keyCounter() + 1, so a box whose counter stands at 41 gives 42. A BoxError
// thrown by boxOf() or by keyCounter() is logged and turned into -1.
qint64 Boxes::nextKey(Box *(*boxOf)())
{
    try {
        return boxOf()->keyCounter() + 1;
    } catch (const BoxError &e) {
        qWarning().noquote() << "no key for the next record:" << e.message();
        return -1;
    }
}

// ---- Lookups

bool Boxes::samePhone(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    bool digits = false;
    // The two cursors skip blanks on their own, so "77 123" against "77123" compares 7, 7, 1, 2, 3
    // in pairs and matches.
    for (;;) {
        while (i < a.size() && a[i].isSpace()) {
            ++i;
        }
        while (j < b.size() && b[j].isSpace()) {
            ++j;
        }
        // Only a joint end counts: both texts must be used up and a digit must have been seen. ""
        // against "", " " against "  " and "771" against "77" all give false.
        if (i == a.size() || j == b.size()) {
            return digits && i == a.size() && j == b.size();
        }
        if (a[i] != b[j]) {
            return false;
        }
        // digits records whether any compared character was a digit; non-digits such as '+' must
        // still match exactly.
        digits = digits || a[i].isDigit();
        ++i;
        ++j;
    }
}

Boxes::Teams Boxes::getTeamPass(const QString &telephone, const QString &password)
{
    // The password is compared with sameText and the phone with samePhone; every account matching
    // both is kept, so two accounts on one phone with the same password both come back.
    Teams out;
    forEachRecord<AllTeam>(getTeams(), [&](AllTeam &team, const BoxValue::Record &owner) {
        if (sameText(team.password, password) && samePhone(team.telephone, telephone)) {
            out.append(shared(owner, team));
        }
    });
    return out;
}

bool Boxes::getTeam(const QString &telephone)
{
    bool found = false;
    // The walk visits every account even after a match; found only ever turns from false to true.
    forEachRecord<AllTeam>(getTeams(), [&](AllTeam &team, const BoxValue::Record &) {
        found = found || samePhone(team.telephone, telephone);
    });
    return found;
}

Boxes::Teams Boxes::getPhoneTeam(const QString &telephone)
{
    Teams out;
    forEachRecord<AllTeam>(getTeams(), [&](AllTeam &team, const BoxValue::Record &owner) {
        if (samePhone(team.telephone, telephone)) {
            out.append(shared(owner, team));
        }
    });
    return out;
}

Boxes::Teams Boxes::getUserTeam(const QString &uid)
{
    Teams out;
    forEachRecord<AllTeam>(getTeams(), [&](AllTeam &team, const BoxValue::Record &owner) {
        if (sameText(team.uid, uid)) {
            out.append(shared(owner, team));
        }
    });
    return out;
}

bool Boxes::getConfig()
{
    // The number comes from the build macro VUNO_TEST_PHONE_TEXT, decoded as UTF-8.
    return hasConfigTelephone(QString::fromUtf8(VUNO_TEST_PHONE_TEXT));
}

bool Boxes::hasConfigTelephone(const QString &telephone)
{
    // An empty build setting means there is no built-in number, not "a row
    // with an empty telephone".
    if (telephone.isEmpty()) {
        return false;
    }
    bool found = false;
    forEachRecord<AllConfig>(getConfigs(), [&](AllConfig &config, const BoxValue::Record &) {
        found = found || sameText(config.telephone, telephone);
    });
    return found;
}

namespace {

// Keeps every user whose role equals `role` by sameText, in box order; getAllClients passes "1"
// and getAllFournisseurs passes "2".
Boxes::Users usersOfRole(const QString &role)
{
    Boxes::Users out;
    forEachRecord<AllUser>(Boxes::getUsers(), [&](AllUser &user, const BoxValue::Record &owner) {
        if (sameText(user.role, role)) {
            out.append(shared(owner, user));
        }
    });
    return out;
}

// What a credit sale still owes: montant + tva - recu (an empty tva counts 0;
// the credit-sale dialog charged the VAT). Nothing when a text is not a number.
std::optional<qint64> owed(const AllVente &vente)
{
    // Example: montant "1000", tva "180" and recu "500" give 1000 + 180 - 500 = 680. A recu that
    // does not read as an amount gives nothing; it is not counted as 0.
    const std::optional<qint64> withTva = amountWithTva(vente.montant, vente.tva);
    qint64 recu = 0;
    if (!withTva || !readAmount(vente.recu, &recu)) {
        return std::nullopt;
    }
    return *withTva - recu;
}

} // namespace

Boxes::Users Boxes::getAllClients()
{
    return usersOfRole(QStringLiteral("1"));
}

Boxes::Users Boxes::getAllFournisseurs()
{
    return usersOfRole(QStringLiteral("2"));
}

Boxes::Products Boxes::getProduct(const QString &pid)
{
    Products out;
    forEachRecord<AllProduct>(getProducts(), [&](AllProduct &product, const BoxValue::Record &owner) {
        if (sameText(product.pid, pid)) {
            out.append(shared(owner, product));
        }
    });
    return out;
}

Boxes::Products Boxes::searchProducts(const QString &text)
{
    // The needle is lowered once, but each product's upcean and nom are lowered on every call, in
    // one pass over every product.
    const QString needle = text.toLower();
    Products out;
    forEachRecord<AllProduct>(getProducts(), [&](AllProduct &product, const BoxValue::Record &owner) {
        if (product.upcean.toLower().contains(needle) || product.nom.toLower().contains(needle)) {
            out.append(shared(owner, product));
        }
    });
    return out;
}

QList<Boxes::StockEntry> Boxes::getStock(const QString &pid)
{
    QList<StockEntry> out;
    // Receipts that do not match still add kEmpty, so element i of the result stands for the i-th
    // record walked.
    forEachRecord<AllStock>(getStocks(), [&](AllStock &stock, const BoxValue::Record &owner) {
        if (sameText(stock.productkey, pid)) {
            out.append(shared(owner, stock));
        } else {
            out.append(kEmpty);
        }
    });
    return out;
}

namespace {

// The records of `box` whose `vid` is `vid`, in box order, through the box's
// lookup index: only the records filed under the same word are built.
template <typename T> std::vector<std::shared_ptr<T>> recordsOfVid(const Box *box, const QString &vid, bool firstOnly)
{
    std::vector<std::shared_ptr<T>> out;
    // The index yields the positions filed under the word of vid; the exact vid == test drops
    // records that only share that word. This test is QString ==, not sameText.
    for (const std::size_t i : box->lookup(SalesDigest::idWord(vid))) {
        if (auto record = box->valueAt(i).as<T>(); record && record->vid == vid) {
            out.push_back(std::move(record));
            // getVente asks for the first hit only; getItemsOfSale collects all of them.
            if (firstOnly) {
                break;
            }
        }
    }
    return out;
}

} // namespace

std::vector<std::shared_ptr<AllItem>> Boxes::getItemsOfSale(const QString &vid)
{
    return recordsOfVid<AllItem>(getItems(), vid, false);
}

std::shared_ptr<AllVente> Boxes::getVente(const QString &vid)
{
    auto found = recordsOfVid<AllVente>(getVentes(), vid, true);
    return found.empty() ? nullptr : std::move(found.front());
}

Boxes::Ventes Boxes::getVentesOfClient(const QString &uid, const QString &type)
{
    const Box *box = getVentes();
    // typeCode turns the type text into the digest's numeric code once, before the loop.
    const int code = SalesDigest::typeCode(type);
    Ventes out;
    BoxValue held;
    for (std::size_t i = 0; i < std::size_t(box->length()); ++i) {
        // The digest is consulted only when a type is given and the record is not yet built; a
        // digest that is unknown, or that does not rule the type out, falls through to reading the
        // record. A null type, the default, skips this step, but an empty non-null type filters on
        // an empty type text.
        if (!type.isNull() && !box->isBuilt(i)) {
            if (const SalesDigest digest(box->digestAt(i)); digest.isKnown() && digest.typeRulesOut(code)) {
                continue;
            }
        }
        // held is reused on every pass. readAt gives the record for the tests, and only a match is
        // built, through valueAt(i).as.
        held = box->readAt(i);
        const auto *owner = std::get_if<BoxValue::Record>(&held.data());
        // A slot that holds no record, or a record that is not an AllVente, is passed over.
        const auto *vente = owner != nullptr ? dynamic_cast<const AllVente *>(owner->get()) : nullptr;
        if (vente != nullptr && sameText(vente->client, uid) && (type.isNull() || sameText(vente->type, type))) {
            out.append(box->valueAt(i).as<AllVente>());
        }
    }
    return out;
}

Boxes::Maps Boxes::getCredit()
{
    const Map &zero = zeroMap();
    Maps out;
    Box *box = getVentes();
    // The query gives one map per sale, so the list is sized to the box length up front.
    out.reserve(box->length());
    // A due is stored as its decimal text under kMontant (680 gives "680"); no due gives the
    // shared zero map.
    const auto append = [&](const std::optional<qint64> &due) {
        out.append(due ? Map{{kMontant, QString::number(*due)}} : zero);
    };
    // forEachSale gets four steps here. A digest that rules out type 2 (credit) gets the zero map.
    // A credit digest whose other() holds the sum is appended from it and reported as settled. Any
    // other sale is read as a record, and owed() decides.
    forEachSale(
        box, [](const SalesDigest &digest) { return digest.typeRulesOut(2); }, [&] { out.append(zero); },
        [&](const SalesDigest &digest) {
            // An unreadable sum owes "0", like a sale that owes nothing.
            const std::optional<qint64> due = digest.isOfType(2) ? digest.other() : std::nullopt;
            if (due) {
                append(due);
            }
            return due.has_value();
        },
        [&](AllVente &vente, const BoxValue::Record &) {
            // A record that is not a credit sale, or a credit sale whose amounts do not read, gets
            // the zero map.
            append(sameText(vente.type, kCredit) ? owed(vente) : std::nullopt);
        });
    return out;
}

qint64 Boxes::sumCredit()
{
    // Walks like getCredit but adds instead of listing. Ruled-out sales add nothing, settled
    // digests add their sum, and each credit sale that is read adds what owed() gives, or 0 when
    // it gives nothing.
    ReportSum sum;
    forEachSale(
        getVentes(), [](const SalesDigest &digest) { return digest.typeRulesOut(2); }, [] {},
        [&](const SalesDigest &digest) {
            const std::optional<qint64> due = digest.isOfType(2) ? digest.other() : std::nullopt;
            sum += due.value_or(0);
            return due.has_value();
        },
        [&](AllVente &vente, const BoxValue::Record &) {
            if (sameText(vente.type, kCredit)) {
                sum += asListed(owed(vente).value_or(0));
            }
        });
    return sum.value();
}

Boxes::Maps Boxes::getCreditbyUser()
{
    // One pass over the sales instead of one per user: the sums are the same.
    QHash<QString, ReportSum> dueByClient;
    // Sales that the type test rules out add nothing. In the record step, each credit sale's due
    // is added under its client text, which the hash matches exactly rather than by sameText.
    forEachSale(
        getVentes(), [](const SalesDigest &digest) { return digest.typeRulesOut(2); }, [] {}, never,
        [&](AllVente &vente, const BoxValue::Record &) {
            if (sameText(vente.type, kCredit)) {
                if (const std::optional<qint64> due = owed(vente)) {
                    dueByClient[vente.client] += *due;
                }
            }
        });

    Maps out;
    forEachRecord<AllUser>(getUsers(), [&](AllUser &user, const BoxValue::Record &) {
        // A user whose dues add up to 0, for example 300 and -300, gets the three null entries;
        // either way every user gets one map.
        const qint64 total = dueByClient.value(user.uid).value();
        if (total == 0) {
            out.append(Map{{kNom, QVariant()}, {kKey, QVariant()}, {kTotal, QVariant()}});
        } else {
            out.append(Map{{kUid, user.uid},
                           {kNom, user.nom},
                           {kKey, user.boxKey()},
                           {kTotal, total},
                           {kTelephone, user.telephone}});
        }
    });
    // Users are walked in box order, so reversing the list puts the last-added user first.
    std::reverse(out.begin(), out.end());
    return out;
}
