#pragma once

// Shared by the query files of Boxes only.

#include "common/amount.h"
#include "common/clock.h"
#include "common/storeddate.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/salesdigest.h"
#include "store/box.h"
#include "store/boxstore.h"

#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <typeinfo>
#include <variant>
#include <vector>

namespace BoxesPrivate {

// Where `member` lies from the start of a T seen as a BoxObject.
template <typename T> std::ptrdiff_t fieldOffset(QString T::*member)
{
    static const T probe;
    return reinterpret_cast<const char *>(&(probe.*member))
        - reinterpret_cast<const char *>(static_cast<const BoxObject *>(&probe));
}

// Calls f(record, owner) for every record of class T in key order. `owner`
// is the stored shared pointer, so a kept record is the box's own object.
// `fields` are the texts the caller reads first on each record. f reads;
// it must not write to the box.
//
// The sales screen and the reports page run these walks over every sale on
// every rebuild, and a walk is bound by memory latency: the record, then each
// field's text, are separate allocations. So the walk fetches ahead in two
// stages (the record's lines that hold the fields, then the texts) instead of
// waiting on each.
template <typename T, typename F, typename... Fields> void forEachRecord(const Box *box, F &&f, Fields... fields)
{
    const std::span<const BoxValue> values = box->valueSpan();
    const std::ptrdiff_t offsets[] = {0, fieldOffset<T>(fields)...};
    const auto objectAt = [&values](std::size_t i) -> BoxObject * {
        const auto *owner = std::get_if<BoxValue::Record>(&values[i].data());
        return owner != nullptr ? owner->get() : nullptr;
    };
    const auto recordOf = [](BoxObject *object) -> T * {
        if (object == nullptr) {
            return nullptr;
        }
        return typeid(*object) == typeid(T) ? static_cast<T *>(object) : dynamic_cast<T *>(object);
    };

    constexpr std::size_t kRecordAhead = 24;
    constexpr std::size_t kFieldsAhead = 10;
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRecordAhead < n) {
            if (const BoxObject *object = objectAt(i + kRecordAhead)) {
                // Addresses only: nothing is read before the class is known.
                for (const std::ptrdiff_t offset : offsets) {
                    __builtin_prefetch(reinterpret_cast<const char *>(object) + offset);
                }
            }
        }
        if constexpr (sizeof...(fields) > 0) {
            if (i + kFieldsAhead < n) {
                if (const T *ahead = recordOf(objectAt(i + kFieldsAhead))) {
                    (__builtin_prefetch((ahead->*fields).constData()), ...);
                }
            }
        }
        const auto *owner = std::get_if<BoxValue::Record>(&values[i].data());
        if (owner == nullptr) {
            continue;
        }
        if (T *record = recordOf(owner->get())) {
            f(*record, *owner);
        }
    }
}

// forEachRecord over the sales, for the walks that a sale's digest can
// answer without building it: for a sale still in its frame, out(digest)
// true means the sale is surely outside the answer, and skipped() stands
// for f on it; settled(digest) true means skipped() is not called and the
// caller has taken the sale from its digest. Any other sale is built and
// given to f as usual. The answers are the same as forEachRecord's.
//
// Once the sales have been built, the walk is bound by memory latency as
// forEachRecord's is, and fetches ahead the same way (the fields every
// sales query tests first: type, date and author).
template <typename F, typename Out, typename Skipped, typename Settled>
void forEachSale(const Box *box, Out &&out, Skipped &&skipped, Settled &&settled, F &&f)
{
    const std::span<const BoxValue> values = box->storedValues();
    const std::size_t n = values.size();
    const auto builtAt = [&values](std::size_t i) -> const AllVente * {
        const auto *owner = std::get_if<BoxValue::Record>(&values[i].data());
        const BoxObject *object = owner != nullptr ? owner->get() : nullptr;
        if (object == nullptr) {
            return nullptr;
        }
        return typeid(*object) == typeid(AllVente) ? static_cast<const AllVente *>(object)
                                                   : dynamic_cast<const AllVente *>(object);
    };
    constexpr std::size_t kRecordAhead = 24;
    constexpr std::size_t kFieldsAhead = 10;
    static const std::ptrdiff_t offsets[] = {0, fieldOffset<AllVente>(&AllVente::type),
                                             fieldOffset<AllVente>(&AllVente::date),
                                             fieldOffset<AllVente>(&AllVente::auteur)};
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRecordAhead < n) {
            if (const auto *owner = std::get_if<BoxValue::Record>(&values[i + kRecordAhead].data())) {
                for (const std::ptrdiff_t offset : offsets) {
                    __builtin_prefetch(reinterpret_cast<const char *>(owner->get()) + offset);
                }
            }
        }
        if (i + kFieldsAhead < n) {
            if (const AllVente *ahead = builtAt(i + kFieldsAhead)) {
                __builtin_prefetch(ahead->type.constData());
                __builtin_prefetch(ahead->date.constData());
                __builtin_prefetch(ahead->auteur.constData());
            }
        }
        const BoxValue *value = &values[i];
        if (!box->isBuilt(i)) {
            const SalesDigest digest(box->digestAt(i));
            if (digest.isKnown()) {
                if (out(digest)) {
                    skipped();
                    continue;
                }
                if (settled(digest)) {
                    continue;
                }
            }
            value = &box->valueAt(i);
        }
        const auto *owner = std::get_if<BoxValue::Record>(&value->data());
        if (owner == nullptr || !*owner) {
            continue;
        }
        BoxObject *object = owner->get();
        auto *vente = typeid(*object) == typeid(AllVente) ? static_cast<AllVente *>(object)
                                                           : dynamic_cast<AllVente *>(object);
        if (vente != nullptr) {
            f(*vente, *owner);
        }
    }
}

inline bool never(const SalesDigest &)
{
    return false;
}

// Exact text equality without a library call: every walk compares a field
// of each record, mostly texts of a few characters.
inline bool sameText(QStringView a, QStringView b)
{
    const qsizetype n = a.size();
    if (n != b.size()) {
        return false;
    }
    const QChar *x = a.data();
    const QChar *y = b.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i]) {
            return false;
        }
    }
    return true;
}

// The box's own record object under its class.
template <typename T> std::shared_ptr<T> shared(const BoxValue::Record &owner, T &record)
{
    return std::shared_ptr<T>(owner, &record);
}

// Entry names (static text: copying them costs nothing).
inline const QString kKey = QStringLiteral("key");
inline const QString kVid = QStringLiteral("vid");
inline const QString kNom = QStringLiteral("nom");
inline const QString kClient = QStringLiteral("client");
inline const QString kMontant = QStringLiteral("montant");
inline const QString kRecu = QStringLiteral("recu");
inline const QString kMotif = QStringLiteral("motif");
inline const QString kType = QStringLiteral("type");
inline const QString kMode = QStringLiteral("mode");
inline const QString kTva = QStringLiteral("tva");
inline const QString kCpar = QStringLiteral("cpar");
inline const QString kMtc = QStringLiteral("mtc");
inline const QString kAuteur = QStringLiteral("auteur");
inline const QString kDate = QStringLiteral("date");
inline const QString kUid = QStringLiteral("uid");
inline const QString kTotal = QStringLiteral("total");
inline const QString kTelephone = QStringLiteral("telephone");
inline const QString kPid = QStringLiteral("pid");
inline const QString kQtt = QStringLiteral("qtt");

inline const QString kEmpty = QStringLiteral("empty");
inline const QString kBlank = QStringLiteral("");
inline const QString kZero = QStringLiteral("0");
inline const QString kParticulier = QStringLiteral("Paticulier");
inline const QString kS = QStringLiteral("s");

inline const QString kSale = QStringLiteral("1");
inline const QString kCredit = QStringLiteral("2");
inline const QString kExpense = QStringLiteral("3");

// The amount with VAT (an empty tva counts 0), or nothing when either text
// is not a number. Inline, as the sums call it on every sale they count.
inline std::optional<qint64> amountWithTva(QStringView montant, QStringView tva)
{
    qint64 m = 0;
    qint64 t = 0;
    if (!readAmount(montant, &m) || (!tva.isEmpty() && !readAmount(tva, &t))) {
        return std::nullopt;
    }
    return m + t;
}

// What an amount counts for once a list has printed it with QString::number
// and a sum reads it back with amountValue: a number past 18 digits reads as
// 0. The sums that stand for a list's total add this.
inline qint64 asListed(qint64 amount)
{
    constexpr qint64 kLargest = 999'999'999'999'999'999;
    return amount >= -kLargest && amount <= kLargest ? amount : 0;
}

// A report's running total. One amount reads to at most 18 digits, but ten
// of them pass the 64-bit range, and a sum that wraps shows a total of the
// other sign. This one keeps the wrapped sum and the number of wraps: the
// total is exact whenever the true total fits, whatever the order of the
// amounts, and otherwise the range's end on the true total's side.
class ReportSum
{
public:
    ReportSum &operator+=(qint64 amount)
    {
        const qint64 wrapped = qint64(quint64(m_sum) + quint64(amount)); // modular, never undefined
        if (amount > 0 && wrapped < m_sum) {
            ++m_wraps;
        } else if (amount < 0 && wrapped > m_sum) {
            --m_wraps;
        }
        m_sum = wrapped;
        return *this;
    }
    qint64 value() const
    {
        if (m_wraps == 0) {
            return m_sum;
        }
        return m_wraps > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }

private:
    qint64 m_sum = 0;
    qint64 m_wraps = 0;
};

// The clock read once for the call.
struct Now
{
    StoredDate moment;
    QDate date;
};
Now readNow();

// The constant maps every non-matching record gets. Each record gets its own
// copy; copies share static entries without even a reference count, and the
// caller's first change detaches its own copy.
const Boxes::Map &zeroMap();
const Boxes::Map &blankRow();
const Boxes::Map &blankRowWithTva();
const Boxes::Map &blankRowWithId();

} // namespace BoxesPrivate
