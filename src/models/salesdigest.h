#pragma once

#include "store/recordadapter.h"

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <optional>

// What the sales walks may learn of a sale left in its frame, packed by its
// adapter into the two words of its RecordDigest while the box is opened:
//
//   a: bits 0-30 a hash of `auteur`, 31 whether `date` reads as a record
//      date (StoredDate::fromRecordText), 32-33 `type` ("1" to "3", 0 for any
//      other text), 34 whether `date` has leading fields, 35-61 their day
//      (yyyyMMdd), 62 whether `date` reads as ISO, 63 set on every digest;
//   b: bits 32-63 what a sum with VAT adds (montant + tva, 0 when either
//      does not read), bits 0-31 what the other sums add: for a credit sale
//      what it still owes (0 when it does not read), for any other the
//      amount without VAT (0 when it does not read).
//
// A sum that does not fit in 31 bits, or a text that is not plain ASCII, is
// marked unknown: the walk then builds the record and reads it. A zero
// digest (a built record) proves nothing.
class SalesDigest
{
public:
    explicit SalesDigest(const RecordDigest &digest) : m_digest(digest) {}

    // From the UTF-8 bytes of a sale's fields, in field-number order.
    static RecordDigest make(const QByteArrayView *texts);
    // The hash `a` holds for an author (or a line's sale), from its UTF-8
    // bytes or its text.
    static std::uint32_t textHash(QByteArrayView utf8);
    static std::uint32_t textHash(QStringView text);
    // The type code of a type text: 1 to 3, 0 for any other.
    static int typeCode(QStringView type);
    // The word a sale and its lines are filed under in their boxes' lookup
    // index, from their `vid`: for a text of up to 17 ASCII digits (the ids
    // the program makes), the digits themselves, so that two such words are
    // equal exactly when the texts are; for any other text a hash, marked
    // (equal hashes prove nothing). Never 0.
    static std::uint64_t idWord(QByteArrayView utf8);
    static std::uint64_t idWord(QStringView text);
    // Whether the word holds the text itself, not a hash.
    static bool isExact(std::uint64_t word) { return (word >> 62) == 2; }

    bool isKnown() const { return (m_digest.a >> 63) != 0; }
    // False only when the author is surely not the one of `hash`.
    bool mayBeBy(std::uint32_t hash) const { return (std::uint32_t(m_digest.a) & kHashMask) == hash; }
    // Whether the record's type text surely differs from, or surely equals,
    // a type text of code `code` (two texts of code 0 may differ or not).
    bool typeRulesOut(int code) const { return typeOf() != code; }
    bool isOfType(int code) const { return code != 0 && typeOf() == code; }
    int typeOf() const { return int((m_digest.a >> 32) & 3U); }
    // The date's leading fields as yyyyMMdd (StoredDate::leadingFields with
    // the day), when it has them.
    std::optional<qint64> leadingDay() const;
    bool readsAsIso() const { return ((m_digest.a >> 62) & 1U) != 0; }
    bool readsAsRecordDate() const { return ((m_digest.a >> 31) & 1U) != 0; }
    std::optional<qint64> withTva() const { return amount(std::uint32_t(m_digest.b >> 32)); }
    std::optional<qint64> other() const { return amount(std::uint32_t(m_digest.b)); }

private:
    static constexpr std::uint32_t kHashMask = 0x7FFFFFFFU;
    static std::optional<qint64> amount(std::uint32_t word);
    RecordDigest m_digest;
};
