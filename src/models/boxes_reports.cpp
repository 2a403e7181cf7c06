// Report queries: sales, credit sales and expenses by year, month, week, day
// and author.

#include "models/allitem.h"
#include "models/allproduct.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/boxes_p.h"

#include <QHash>
#include <QSet>

using namespace BoxesPrivate;

namespace {

// A calendar match on a record's date: its year, and its month and day when
// given. rulesOut() looks at the text by position first, so that a query
// for one month or day passes over the rest of a year of sales without
// reading their dates.
struct DateIs
{
    int year = 0;
    std::optional<int> month;
    std::optional<int> day;

    static DateIs monthOf(const StoredDate &d) { return {d.year(), d.month(), std::nullopt}; }
    static DateIs dayOf(const StoredDate &d) { return {d.year(), d.month(), d.day()}; }

    bool operator()(const StoredDate &d) const
    {
        return d.year() == year && (!month || d.month() == *month) && (!day || d.day() == *day);
    }
    bool operator()(const AllVente &, const StoredDate &d) const { return (*this)(d); }
    // True only for a text that cannot read as a matching date.
    bool rulesOut(QStringView text) const
    {
        int y = 0;
        int m = 0;
        int d = 0;
        if (!StoredDate::leadingFields(text, &y, &m, day ? &d : nullptr)) {
            return false;
        }
        return y != year || (month && m != *month) || (day && d != *day);
    }
    // The same from a sale's digest.
    bool rulesOut(const SalesDigest &digest) const
    {
        const std::optional<qint64> leading = digest.leadingDay();
        if (!leading) {
            return false;
        }
        const auto y = int(*leading / 10000);
        const auto m = int(*leading / 100 % 100);
        const auto d = int(*leading % 100);
        return y != year || (month && m != *month) || (day && d != *day);
    }
};

// The same, for the records of one author.
struct DateIsBy : DateIs
{
    const QString *uid = nullptr;
    std::uint32_t author = 0;

    DateIsBy(const DateIs &date, const QString *uid)
        : DateIs(date)
        , uid(uid)
        , author(SalesDigest::textHash(*uid))
    {
    }

    bool operator()(const AllVente &vente, const StoredDate &d) const
    {
        return sameText(vente.auteur, *uid) && DateIs::operator()(d);
    }
    using DateIs::rulesOut;
    bool rulesOut(const SalesDigest &digest) const { return !digest.mayBeBy(author) || DateIs::rulesOut(digest); }
};

// From the minute `from` on, with no upper bound.
struct Since
{
    qint64 from = 0;

    bool operator()(const AllVente &, const StoredDate &d) const { return d.minuteKey() >= from; }
    bool rulesOut(const SalesDigest &digest) const
    {
        const std::optional<qint64> day = digest.leadingDay();
        return day && *day < from / 10000;
    }
};

template <typename When, typename What> bool ruledOut(const When &when, const What &what)
{
    if constexpr (requires { when.rulesOut(what); }) {
        return when.rulesOut(what);
    } else {
        return false;
    }
}

// Sum over the records of `type` whose whole date text, read as ISO, passes
// `when`. A record whose date or amount does not read adds nothing.
//
// A sale still in its frame is added from its digest when the digest
// settles it: of the type, a day that `when` (a calendar match) takes, and
// the sum known; the ISO reading of a date has the date's leading fields.
qint64 sumByIsoDate(const QString &type, bool withTva, const DateIs &when)
{
    const int code = SalesDigest::typeCode(type);
    ReportSum sum;
    const auto out = [&](const SalesDigest &digest) { return digest.typeRulesOut(code) || when.rulesOut(digest); };
    const auto settled = [&](const SalesDigest &digest) {
        if (!digest.isOfType(code) || !digest.leadingDay()) {
            return false;
        }
        if (!digest.readsAsIso()) {
            return true; // adds nothing
        }
        // Without VAT, a credit sale's second sum is what it owes.
        const std::optional<qint64> amount = withTva ? digest.withTva() : code != 2 ? digest.other() : std::nullopt;
        if (amount) {
            sum += *amount;
        }
        return amount.has_value();
    };
    forEachSale(Boxes::getVentes(), out, [] {}, settled, [&](AllVente &vente, const BoxValue::Record &) {
        if (!sameText(vente.type, type) || ruledOut(when, QStringView(vente.date))) {
            return;
        }
        const StoredDate date = StoredDate::fromIsoText(vente.date);
        if (!date.isValid() || !when(date)) {
            return;
        }
        if (withTva) {
            sum += amountWithTva(vente.montant, vente.tva).value_or(0);
        } else if (qint64 amount = 0; readAmount(vente.montant, &amount)) {
            sum += amount;
        }
    });
    return sum.value();
}

// One map per sale record: row(vente) for a record of `type` whose date read
// with the record pattern passes `when`, `other` for every other record.
template <typename When, typename Row>
Boxes::Maps mapList(const QString &type, When &&when, Row &&row, const Boxes::Map &other)
{
    Box *box = Boxes::getVentes();
    Boxes::Maps out;
    out.reserve(box->length());
    const int code = SalesDigest::typeCode(type);
    const auto miss = [&] { out.append(other); };
    forEachSale(
        box, [&](const SalesDigest &digest) { return digest.typeRulesOut(code) || ruledOut(when, digest); }, miss,
        never, [&](AllVente &vente, const BoxValue::Record &) {
            if (sameText(vente.type, type) && !ruledOut(when, QStringView(vente.date))) {
                const StoredDate date = StoredDate::fromRecordText(vente.date);
                if (date.isValid() && when(vente, date)) {
                    out.append(row(vente));
                    return;
                }
            }
            miss();
        });
    return out;
}

DateIs sameMonth(const Now &now)
{
    return DateIs::monthOf(now.moment);
}

DateIsBy sameMonthBy(const Now &now, const QString &uid)
{
    return {DateIs::monthOf(now.moment), &uid};
}

DateIs sameDay(const Now &now)
{
    return DateIs::dayOf(now.moment);
}

Boxes::Map expenseRow(const AllVente &v)
{
    Boxes::Map m;
    m.reserve(9);
    m.append(kMontant, v.montant);
    m.append(kKey, v.boxKey());
    m.append(kNom, kParticulier);
    m.append(kClient, v.montant);
    m.append(kRecu, v.recu);
    m.append(kMotif, v.motif);
    m.append(kType, v.type);
    m.append(kAuteur, v.auteur);
    m.append(kDate, v.date);
    return m;
}

Boxes::Map saleRow(const AllVente &v, bool withTva)
{
    Boxes::Map m;
    m.reserve(14);
    m.append(kKey, v.boxKey());
    m.append(kVid, v.vid);
    m.append(kNom, kParticulier);
    m.append(kClient, v.client.isEmpty() ? kS : v.client);
    m.append(kMontant, v.montant);
    m.append(kRecu, v.recu);
    m.append(kMotif, v.motif);
    m.append(kType, v.type);
    m.append(kMode, v.mode);
    if (withTva) {
        m.append(kTva, v.tva);
    }
    m.append(kCpar, v.cpar);
    m.append(kMtc, v.mtc);
    m.append(kAuteur, v.auteur);
    m.append(kDate, v.date);
    return m;
}

Boxes::Map saleRowPlain(const AllVente &v)
{
    return saleRow(v, false);
}

Boxes::Map saleRowWithTva(const AllVente &v)
{
    return saleRow(v, true);
}

Boxes::Map daySaleRow(const AllVente &v)
{
    Boxes::Map m;
    m.reserve(12);
    m.append(kKey, v.boxKey());
    m.append(kVid, v.vid);
    m.append(kClient, v.client);
    m.append(kMontant, v.montant);
    m.append(kRecu, v.recu);
    m.append(kMotif, v.motif);
    m.append(kType, v.type);
    m.append(kMode, v.mode);
    m.append(kCpar, v.cpar);
    m.append(kMtc, v.mtc);
    m.append(kAuteur, v.auteur);
    m.append(kDate, v.date);
    return m;
}

Boxes::Map daySummaryRow(const AllVente &v)
{
    Boxes::Map m;
    m.reserve(8);
    m.append(kMontant, v.montant);
    m.append(kKey, v.boxKey());
    m.append(kClient, v.client);
    m.append(kRecu, v.recu);
    m.append(kMotif, v.motif);
    m.append(kType, v.type);
    m.append(kAuteur, v.auteur);
    m.append(kDate, v.date);
    return m;
}

Boxes::Map amountMap(const AllVente &v)
{
    return Boxes::Map{{kMontant, v.montant}};
}

Boxes::Maps monthExpenses()
{
    return mapList(kExpense, sameMonth(readNow()), expenseRow, blankRow());
}

} // namespace

// ---- Sums

qint64 Boxes::getAllModeByMonth(const QString &type, int month)
{
    return sumByIsoDate(type, true, DateIs{readNow().moment.year(), month, std::nullopt});
}

qint64 Boxes::getAllVenteByYear(int year)
{
    return sumByIsoDate(kSale, true, DateIs{year, std::nullopt, std::nullopt});
}

qint64 Boxes::getAllCreditByYear(int year)
{
    return sumByIsoDate(kCredit, true, DateIs{year, std::nullopt, std::nullopt});
}

qint64 Boxes::getAllDepenseByYear(int year)
{
    return sumByIsoDate(kExpense, false, DateIs{year, std::nullopt, std::nullopt});
}

qint64 Boxes::getAllVenteByMonth()
{
    // March of the current year, whatever the current month: the console
    // figure it feeds has always been March's.
    return sumByIsoDate(kSale, true, DateIs{readNow().moment.year(), 3, std::nullopt});
}

qint64 Boxes::sumDepenseMois()
{
    // monthExpenses() summed: each row's amount, 0 where it does not read.
    const DateIs month = sameMonth(readNow());
    const int code = SalesDigest::typeCode(kExpense);
    ReportSum sum;
    forEachSale(
        getVentes(), [&](const SalesDigest &digest) { return digest.typeRulesOut(code) || month.rulesOut(digest); },
        [] {},
        [&](const SalesDigest &digest) {
            if (!digest.isOfType(code) || !digest.leadingDay()) {
                return false;
            }
            if (!digest.readsAsRecordDate()) {
                return true; // not in the list
            }
            const std::optional<qint64> amount = digest.other();
            sum += amount.value_or(0);
            return amount.has_value();
        },
        [&](AllVente &vente, const BoxValue::Record &) {
            if (sameText(vente.type, kExpense) && !month.rulesOut(QStringView(vente.date))) {
                if (const StoredDate date = StoredDate::fromRecordText(vente.date); date.isValid() && month(date)) {
                    sum += amountValue(vente.montant);
                }
            }
        });
    return sum.value();
}

// ---- Map lists

Boxes::Maps Boxes::getDepenseMois()
{
    return monthExpenses();
}

Boxes::Maps Boxes::getAllDepenseMonth()
{
    return monthExpenses();
}

Boxes::Maps Boxes::getAllDepenseToday()
{
    return mapList(kExpense, sameDay(readNow()), expenseRow, blankRow());
}

Boxes::Maps Boxes::getDepenseMonthBYUser(const QString &uid)
{
    return mapList(kExpense, sameMonthBy(readNow(), uid), expenseRow, blankRow());
}

Boxes::Maps Boxes::getAllCreditMonth()
{
    return mapList(kCredit, sameMonth(readNow()), saleRowWithTva, blankRowWithTva());
}

Boxes::Maps Boxes::getAllVenteMonth()
{
    return mapList(kSale, sameMonth(readNow()), saleRowWithTva, blankRow());
}

Boxes::Maps Boxes::getAllCreditToday()
{
    return mapList(kCredit, sameDay(readNow()), saleRowPlain, blankRow());
}

Boxes::Maps Boxes::getCreditMonthBYUser(const QString &uid)
{
    return mapList(kCredit, sameMonthBy(readNow(), uid), saleRowPlain, blankRow());
}

Boxes::Maps Boxes::getVenteMonthBYUser(const QString &uid)
{
    return mapList(kSale, sameMonthBy(readNow(), uid), saleRowPlain, blankRow());
}

Boxes::Maps Boxes::getAllVenteToday()
{
    return mapList(kSale, sameDay(readNow()), daySaleRow, blankRowWithId());
}

Boxes::Maps Boxes::getAllToday()
{
    return mapList(kSale, sameDay(readNow()), daySummaryRow, zeroMap());
}

Boxes::Maps Boxes::getAllTodays(int type)
{
    return mapList(QString::number(type), sameDay(readNow()), amountMap, zeroMap());
}

Boxes::Maps Boxes::getYesterDays(int type)
{
    // By calendar days: the day before the 1st is the last of the month before.
    const DateIs yesterday = DateIs::dayOf(StoredDate::fromDate(readNow().date.addDays(-1)));
    return mapList(QString::number(type), yesterday, amountMap, zeroMap());
}

Boxes::Maps Boxes::getweeks(int type)
{
    // Monday 00:00 of the current week, counted in calendar days so that a
    // change of daylight-saving time cannot move it. No upper bound.
    const QDate today = readNow().date;
    const qint64 monday = StoredDate::fromDate(today.addDays(1 - today.dayOfWeek())).minuteKey();
    return mapList(QString::number(type), Since{monday}, amountMap, zeroMap());
}

// ---- Record lists

Boxes::Ventes Boxes::getAllTrToday()
{
    const DateIs today = DateIs::dayOf(readNow().moment);
    Ventes out;
    forEachSale(
        getVentes(), [&](const SalesDigest &digest) { return today.rulesOut(digest); }, [] {}, never,
        [&](AllVente &vente, const BoxValue::Record &owner) {
            if (today.rulesOut(QStringView(vente.date))) {
                return;
            }
            if (const StoredDate date = StoredDate::fromRecordText(vente.date); date.isValid() && today(date)) {
                out.append(shared(owner, vente));
            }
        });
    return out;
}

Boxes::Maps Boxes::getProductRupture()
{
    // Every product is listed: the reports page counts them all on its
    // "Alert" tile and the tile opens the whole product list.
    Maps out;
    forEachRecord<AllProduct>(getProducts(), [&](AllProduct &product, const BoxValue::Record &) {
        Map m;
        m.reserve(4);
        m.append(kKey, product.boxKey());
        m.append(kPid, product.pid);
        m.append(kNom, product.nom);
        m.append(kQtt, product.quant);
        out.append(std::move(m));
    });
    return out;
}

// ---- Screens that read every sale

namespace {

qint64 keyOf(const Box *box, std::size_t i)
{
    const BoxKey key = box->keyAt(i);
    const auto *n = std::get_if<std::uint32_t>(&key);
    return n != nullptr ? qint64(*n) : -1;
}

template <typename T> const T *recordIn(const BoxValue &value)
{
    const auto *owner = std::get_if<BoxValue::Record>(&value.data());
    return owner != nullptr ? dynamic_cast<const T *>(owner->get()) : nullptr;
}

} // namespace

QList<Boxes::MonthEntry> Boxes::getMonthEntries(int type)
{
    const QString text = QString::number(type);
    const int code = SalesDigest::typeCode(text);
    const Box *box = getVentes();
    QList<MonthEntry> out;
    BoxValue held;
    for (std::size_t i = 0; i < std::size_t(box->length()); ++i) {
        if (!box->isBuilt(i)) {
            const SalesDigest digest(box->digestAt(i));
            if (digest.isKnown() && digest.typeRulesOut(code)) {
                continue;
            }
            // A credit sale's digest holds what it owes, not its montant.
            if (digest.isKnown() && digest.isOfType(code) && code != 2) {
                const std::optional<qint64> day = digest.leadingDay();
                const std::optional<qint64> montant = digest.other();
                if ((day || !digest.readsAsIso()) && montant) {
                    // The ISO reading of a date has the date's leading fields.
                    out.append({keyOf(box, i), digest.readsAsIso() ? *day / 100 : -1, *montant});
                    continue;
                }
            }
        }
        held = box->readAt(i);
        const AllVente *vente = recordIn<AllVente>(held);
        if (vente == nullptr || !sameText(vente->type, text)) {
            continue;
        }
        const StoredDate date = StoredDate::fromIsoText(vente->date);
        out.append({keyOf(box, i), date.isValid() ? date.monthKey() : -1, amountValue(vente->montant)});
    }
    return out;
}

Boxes::MemberSales Boxes::getMemberSales(const QString &uid)
{
    MemberSales out;
    const Box *ventes = getVentes();
    const std::uint32_t author = SalesDigest::textHash(uid);
    QSet<qint64> days;
    QHash<QString, qint64> byVid; // the member's records of each vid
    QSet<QString> clients;
    ReportSum total;
    BoxValue held;
    for (std::size_t i = 0; i < std::size_t(ventes->length()); ++i) {
        if (!ventes->isBuilt(i)) {
            if (const SalesDigest digest(ventes->digestAt(i)); digest.isKnown() && !digest.mayBeBy(author)) {
                continue;
            }
        }
        held = ventes->readAt(i);
        const AllVente *vente = recordIn<AllVente>(held);
        if (vente == nullptr || !sameText(vente->auteur, uid)) {
            continue;
        }
        out.keys.append(keyOf(ventes, i));
        if (const StoredDate day = StoredDate::fromIsoText(vente->date); day.isValid()) {
            days.insert(day.dayKey());
        }
        total += amountValue(vente->montant);
        ++byVid[vente->vid];
        if (!vente->client.isEmpty() && vente->client != kS && !clients.contains(vente->client)) {
            clients.insert(vente->client);
            out.clients.append(vente->client);
        }
    }
    out.days = days.size();
    out.total = total.value();
    if (byVid.isEmpty()) {
        return out;
    }
    // A line still in its frame is told by the word it is filed under: a
    // word no member's vid has proves another sale, and an exact word
    // proves its own.
    QHash<std::uint64_t, qint64> byWord;
    for (auto it = byVid.cbegin(); it != byVid.cend(); ++it) {
        byWord[SalesDigest::idWord(it.key())] += it.value();
    }
    const Box *items = getItems();
    for (std::size_t j = 0; j < std::size_t(items->length()); ++j) {
        if (const std::uint64_t word = items->lookupWordAt(j); word != 0 && !items->isBuilt(j)) {
            const auto found = byWord.constFind(word);
            if (found == byWord.cend()) {
                continue;
            }
            if (SalesDigest::isExact(word)) {
                out.lines += found.value();
                continue;
            }
        }
        held = items->readAt(j);
        if (const AllItem *item = recordIn<AllItem>(held)) {
            out.lines += byVid.value(item->vid);
        }
    }
    return out;
}
