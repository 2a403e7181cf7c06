// Register-session queries: a cashier's transactions since the opening of a
// session, or between its opening and its closing.

#include "models/allcaisse.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/boxes_p.h"

#include <algorithm>
#include <limits>

using namespace BoxesPrivate;

namespace {

// The span a session query selects, to the minute: start <= D < end. A bound
// that does not read selects nothing.
struct Span
{
    // Minute keys of the bounds; a negative key means the text did not read. For a span made by
    // since(), `until` stays at the largest qint64, so its day bound never excludes anything.
    qint64 from = 0;
    qint64 until = std::numeric_limits<qint64>::max();
    // False once either bound fails to read. contains() and rulesOut() then refuse every record,
    // so an unreadable opening gives an empty result rather than the whole history.
    bool valid = true;

    static Span since(const QString &start)
    {
        Span s;
        s.from = StoredDate::fromRecordText(start).minuteKey();
        s.valid = s.from >= 0;
        return s;
    }
    static Span between(const QString &start, const QString &end)
    {
        Span s = since(start);
        // The end bound is exclusive: a record stamped at the closing minute itself falls outside
        // the span.
        s.until = StoredDate::fromRecordText(end).minuteKey();
        s.valid = s.valid && s.until >= 0;
        return s;
    }
    bool contains(const QString &date) const
    {
        if (!valid || !mayContainDay(date)) {
            return false;
        }
        // The day test above only narrows by calendar day. This parse decides to the minute, and a
        // record date that does not read is refused.
        const qint64 d = StoredDate::fromRecordText(date).minuteKey();
        return d >= 0 && d >= from && d < until;
    }
    // False for a text whose leading digits give a day outside the span: the
    // walk passes over a year of other days without reading their dates.
    bool mayContainDay(const QString &date) const
    {
        int year = 0;
        int month = 0;
        int day = 0;
        if (!StoredDate::leadingFields(date, &year, &month, &day)) {
            // Leading digits that do not read cannot rule the day out, so the full parse in
            // contains() decides.
            return true;
        }
        // Dividing a minute key by 10000 drops its last four digits, which leaves a value
        // comparable with this Y*10000 + M*100 + D day key. The upper test is inclusive, so the
        // whole closing day passes here and the exclusive minute bound is left to contains().
        const qint64 dayKey = qint64(year) * 10000 + month * 100 + day;
        return dayKey >= from / 10000 && dayKey <= until / 10000;
    }
    // True only for a sale that contains() surely refuses, from its digest.
    bool rulesOut(const SalesDigest &digest) const
    {
        // An unreadable bound refuses everything, matching contains().
        if (!valid) {
            return true;
        }
        const std::optional<qint64> day = digest.leadingDay();
        // A digest with no leading day cannot rule the sale out.
        return day && (*day < from / 10000 || *day > until / 10000);
    }
};

// Calls f(vente, owner) for each of the cashier's records inside the span.
// The cheap text tests come before the date: the answer is the same, and
// most records of a busy shop belong to another day or another cashier. A
// sale still in its frame that its digest puts on another day, under
// another cashier or of another type is passed over unbuilt.
template <typename Pred, typename Hit, typename Miss>
void walkSession(const Span &span, const QString &uid, Pred &&pred, Hit &&hit, Miss &&miss)
{
    // The digest carries only a hash of the author, which can collide, so a sale it lets through
    // is still checked by exact text below.
    const std::uint32_t author = SalesDigest::textHash(uid);
    // The lambda tells forEachSale which sales to skip without building them. miss is handed to it
    // as well, and is also called here for a built sale that fails a test.
    forEachSale(
        Boxes::getVentes(),
        [&](const SalesDigest &digest) { return !digest.mayBeBy(author) || pred.rulesOut(digest) || span.rulesOut(digest); },
        miss, never, [&](AllVente &vente, const BoxValue::Record &owner) {
            if (sameText(vente.auteur, uid) && pred(vente) && span.contains(vente.date)) {
                hit(vente, owner);
            } else {
                miss();
            }
        });
}

// Accepts every record and never rules out a digest, for queries that filter only by cashier and
// span.
struct AnyRecord
{
    bool operator()(const AllVente &) const { return true; }
    bool rulesOut(const SalesDigest &) const { return false; }
};
const AnyRecord anyRecord;

// Shared handles of the matching records in walk order; misses add nothing.
Boxes::Ventes sessionRecords(const Span &span, const QString &uid, auto &&pred)
{
    Boxes::Ventes out;
    walkSession(
        span, uid, pred, [&](AllVente &vente, const BoxValue::Record &owner) { out.append(shared(owner, vente)); },
        [] {});
    return out;
}

// {"montant": montant + tva} for the matching records, the zero map for the
// others and for a matching record whose amount does not read.
Boxes::Maps sessionAmounts(const Span &span, const QString &uid, auto &&pred)
{
    const Boxes::Map &zero = zeroMap();
    Boxes::Maps out;
    // Sized for one entry per sale, since each sale adds either its amount or the zero map.
    out.reserve(Boxes::getVentes()->length());
    walkSession(
        span, uid, pred,
        [&](AllVente &vente, const BoxValue::Record &) {
            // Nothing comes back when the amount does not read, and such a sale gets the zero map
            // like a miss.
            if (const std::optional<qint64> amount = amountWithTva(vente.montant, vente.tva)) {
                out.append(Boxes::Map{{kMontant, QString::number(*amount)}});
            } else {
                out.append(zero);
            }
        },
        [&] { out.append(zero); });
    return out;
}

// Keeps the type in two forms: the decimal text compared with a built record and the code the
// digest is tested against. Both are computed once per query.
struct TypeIs
{
    QString text;
    int code;
    bool operator()(const AllVente &vente) const { return sameText(vente.type, text); }
    bool rulesOut(const SalesDigest &digest) const { return digest.typeRulesOut(code); }
};

TypeIs typeIs(int type)
{
    // Type 3 gives the text "3" and the digest code of that same text, so both tests look at one
    // value.
    const QString text = QString::number(type);
    return {text, SalesDigest::typeCode(text)};
}

// Holds a reference to the caller's mode text, so it must not outlive it; each use here ends
// within one query call. rulesOut never refuses, so each sale that passes the author and span
// tests is built to test its mode.
struct ModeIs
{
    const QString &mode;
    bool operator()(const AllVente &vente) const { return sameText(vente.mode, mode); }
    bool rulesOut(const SalesDigest &) const { return false; }
};

ModeIs modeIs(const QString &mode)
{
    return {mode};
}

} // namespace

QList<Boxes::SessionEntry> Boxes::getVenteTodaysCaisse(const QString &start, const QString &uid)
{
    // One entry per sale: a full row for each of the cashier's sales since the opening, and kEmpty
    // for other sales and for a matching sale whose amount does not read.
    const Span span = Span::since(start);
    QList<SessionEntry> out;
    out.reserve(getVentes()->length());
    walkSession(
        span, uid, anyRecord,
        [&](AllVente &vente, const BoxValue::Record &) {
            const std::optional<qint64> amount = amountWithTva(vente.montant, vente.tva);
            if (!amount) {
                out.append(kEmpty);
                return;
            }
            Map row;
            // Thirteen fields are appended below, and the reserve matches them.
            row.reserve(13);
            row.append(kKey, vente.boxKey());
            row.append(kVid, vente.vid);
            // The name column is always kParticulier here, and an empty client becomes kS.
            row.append(kNom, kParticulier);
            row.append(kClient, vente.client.isEmpty() ? kS : vente.client);
            // This amount includes tva, unlike getALLByCaisse and getByCaissec, which pass montant
            // through as stored.
            row.append(kMontant, QString::number(*amount));
            row.append(kRecu, vente.recu);
            row.append(kMotif, vente.motif);
            row.append(kType, vente.type);
            row.append(kMode, vente.mode);
            row.append(kCpar, vente.cpar);
            row.append(kMtc, vente.mtc);
            row.append(kAuteur, vente.auteur);
            row.append(kDate, vente.date);
            out.append(std::move(row));
        },
        [&] { out.append(kEmpty); });
    return out;
}

Boxes::Maps Boxes::getALLByCaisse(const QString &start, const QString &uid)
{
    // Day precision: the whole day of the opening counts, records made before
    // the opening included.
    const qint64 startDay = StoredDate::fromRecordText(start).dayKey();
    const Map &zero = zeroMap();
    Maps out;
    out.reserve(getVentes()->length());
    const std::uint32_t author = SalesDigest::textHash(uid);
    const auto miss = [&] { out.append(zero); };
    forEachSale(
        getVentes(),
        [&](const SalesDigest &digest) {
            const std::optional<qint64> day = digest.leadingDay();
            // An unreadable opening (negative day key) skips every sale. Otherwise a sale is
            // skipped when its author hash rules out the cashier or its leading day is before the
            // opening day. No end bound applies.
            return startDay < 0 || !digest.mayBeBy(author) || (day && *day < startDay);
        },
        miss, never, [&](AllVente &vente, const BoxValue::Record &) {
            int y = 0;
            int m = 0;
            int d = 0;
            // The leading digits give a quick refusal of an earlier day. When they do not read,
            // the full parse below decides.
            if (startDay >= 0 && sameText(vente.auteur, uid)
                && (!StoredDate::leadingFields(vente.date, &y, &m, &d)
                    || qint64(y) * 10000 + m * 100 + d >= startDay)) {
                const qint64 day = StoredDate::fromRecordText(vente.date).dayKey();
                if (day >= 0 && day >= startDay) {
                    // montant as stored, without tva.
                    out.append(Map{{kMontant, vente.montant}});
                    return;
                }
            }
            miss();
        });
    return out;
}

qint64 Boxes::sumTodaysMode(const QString &start, int type, const QString &uid)
{
    ReportSum sum;
    walkSession(
        Span::since(start), uid, typeIs(type),
        [&](AllVente &vente, const BoxValue::Record &) {
            // A sale whose amount does not read adds 0 instead of being dropped. Sales are matched
            // by type.
            sum += asListed(amountWithTva(vente.montant, vente.tva).value_or(0));
        },
        [] {});
    return sum.value();
}

Boxes::Maps Boxes::getTodaysMode(const QString &start, int type, const QString &uid)
{
    return sessionAmounts(Span::since(start), uid, typeIs(type));
}

Boxes::Ventes Boxes::AllTransactionsByCaisse(const QString &start, const QString &uid)
{
    return sessionRecords(Span::since(start), uid, anyRecord);
}

Boxes::Ventes Boxes::getAllToCaisse(const QString &start, const QString &uid)
{
    // Same result as AllTransactionsByCaisse.
    return AllTransactionsByCaisse(start, uid);
}

Boxes::Maps Boxes::getSommeAllToCaisse(const QString &start, const QString &uid)
{
    return sessionAmounts(Span::since(start), uid, anyRecord);
}

Boxes::Maps Boxes::getByCaisseAll(const QString &start, const QString &uid)
{
    // Same result as getSommeAllToCaisse.
    return getSommeAllToCaisse(start, uid);
}

Boxes::Ventes Boxes::getByCaisseType(const QString &start, int type, const QString &uid)
{
    return sessionRecords(Span::since(start), uid, typeIs(type));
}

Boxes::Ventes Boxes::getByCaisseMode(const QString &start, const QString &mode, const QString &uid)
{
    return sessionRecords(Span::since(start), uid, modeIs(mode));
}

Boxes::Ventes Boxes::getVenteTodaysCaissec(const QString &start, const QString &end, const QString &uid)
{
    // From the opening up to, but not including, the closing minute.
    return sessionRecords(Span::between(start, end), uid, anyRecord);
}

Boxes::Ventes Boxes::getByCaisseModeValidation(const QString &start, const QString &end, const QString &mode,
                                               const QString &uid)
{
    return sessionRecords(Span::between(start, end), uid, modeIs(mode));
}

Boxes::Maps Boxes::getByCaissec(const QString &start, const QString &end, int type, const QString &uid)
{
    const Span span = Span::between(start, end);
    const Map &zero = zeroMap();
    Maps out;
    out.reserve(getVentes()->length());
    // Amounts are montant as stored, without tva and not checked to read. Non-matching sales get
    // the zero map.
    walkSession(
        span, uid, typeIs(type),
        [&](AllVente &vente, const BoxValue::Record &) { out.append(Map{{kMontant, vente.montant}}); },
        [&] { out.append(zero); });
    return out;
}

Boxes::Caisses Boxes::getCaisseSTodays(const QString &uid)
{
    Caisses out;
    // Every session record of the cashier, whatever its etat and date, in visiting order.
    forEachRecord<AllCaisse>(getCaisses(), [&](AllCaisse &caisse, const BoxValue::Record &owner) {
        if (sameText(caisse.auteur, uid)) {
            out.append(shared(owner, caisse));
        }
    });
    return out;
}

Boxes::Caisses Boxes::getCaisseAll(const QString &uid)
{
    Caisses out;
    forEachRecord<AllCaisse>(getCaisses(), [&](AllCaisse &caisse, const BoxValue::Record &owner) {
        // Only records whose etat is exactly "1" are kept.
        if (caisse.etat == QLatin1String("1") && sameText(caisse.auteur, uid)) {
            out.append(shared(owner, caisse));
        }
    });
    // Reversed, so the last record visited comes first.
    std::reverse(out.begin(), out.end());
    return out;
}
