#pragma once

// Shared by the query files of Boxes only.

#include "common/amount.h"
#include "common/clock.h"
#include "common/storeddate.h"
#include "models/boxes.h"
#include "store/box.h"
#include "store/boxstore.h"

#include <QString>

#include <memory>
#include <optional>
#include <typeinfo>
#include <variant>

namespace BoxesPrivate {

// Calls f(record, owner) for every record of class T in key order. `owner`
// is the stored shared pointer, so a kept record is the box's own object.
// No copy of the index and no reference counting on the way: the queries run
// over every sale on every screen rebuild.
template <typename T, typename F> void forEachRecord(const Box *box, F &&f)
{
    box->forEachValue([&f](const BoxValue &value) {
        const auto *owner = std::get_if<BoxValue::Record>(&value.data());
        if (owner == nullptr || !*owner) {
            return;
        }
        BoxObject *object = owner->get();
        T *record = typeid(*object) == typeid(T) ? static_cast<T *>(object) : dynamic_cast<T *>(object);
        if (record != nullptr) {
            f(*record, *owner);
        }
    });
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
// is not a number.
std::optional<qint64> amountWithTva(const QString &montant, const QString &tva);

// The clock read once for the call.
struct Now
{
    StoredDate moment;
    QDate date;
};
Now readNow();

// The constant maps every non-matching record gets. Handing out copies of
// one shared map keeps "one new map per record" at the cost of a reference
// count; the caller's first change detaches its own copy.
const Boxes::Map &zeroMap();
const Boxes::Map &blankRow();
const Boxes::Map &blankRowWithTva();
const Boxes::Map &blankRowWithId();

} // namespace BoxesPrivate
