#include "models/salesdigest.h"

#include "common/amount.h"
#include "common/storeddate.h"
#include "models/boxes_p.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint32_t kUnknown = 0x80000000U;
constexpr int kFieldDate = 1;
constexpr int kFieldMontant = 2;
constexpr int kFieldType = 4;
constexpr int kFieldRecu = 5;
constexpr int kFieldAuteur = 6;
constexpr int kFieldTva = 8;

// A short ASCII text as UTF-16, without allocating; nothing for any other.
class Ascii
{
public:
    explicit Ascii(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n > kMax) {
            return;
        }
        // One pass without an early exit: the compiler widens it in vectors.
        unsigned char high = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            high |= c;
            m_text[i] = char16_t(c);
        }
        if (high < 0x80) {
            m_size = n;
        }
    }
    bool ok() const { return m_size >= 0; }
    QStringView view() const { return QStringView(m_text, m_size); }

private:
    static constexpr qsizetype kMax = 64;
    char16_t m_text[kMax]; // the first m_size are set
    qsizetype m_size = -1;
};

std::uint32_t packed(std::optional<qint64> value)
{
    const qint64 v = value.value_or(0);
    if (v <= std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        return kUnknown;
    }
    return std::uint32_t(std::int32_t(v));
}

} // namespace

std::uint32_t SalesDigest::textHash(QByteArrayView utf8)
{
    // Eight bytes a step: every sale and every line is hashed at each
    // opening. Only this run compares these hashes, and equal hashes are
    // always checked on the built record.
    const auto mix = [](std::uint64_t x) {
        x *= 0xBF58476D1CE4E5B9ULL;
        return x ^ (x >> 31);
    };
    const auto word = [](const char *at) { return qFromUnaligned<std::uint64_t>(at); };
    const char *p = utf8.data();
    const qsizetype n = utf8.size();
    std::uint64_t h = mix(std::uint64_t(n) + 0x9E3779B97F4A7C15ULL);
    if (n >= 8) {
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            h = mix(h ^ word(p + i));
        }
        if (i < n) {
            h = mix(h ^ word(p + n - 8)); // the last eight, overlapping
        }
    } else {
        std::uint64_t w = 0;
        for (qsizetype i = 0; i < n; ++i) {
            w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        }
        h = mix(h ^ w);
    }
    return std::uint32_t(h >> 32) & kHashMask;
}

std::uint32_t SalesDigest::textHash(QStringView text)
{
    return textHash(QByteArrayView(text.toUtf8()));
}

int SalesDigest::typeCode(QStringView type)
{
    if (type.size() == 1 && type[0] >= u'1' && type[0] <= u'3') {
        return type[0].unicode() - u'0';
    }
    return 0;
}

RecordDigest SalesDigest::make(const QByteArrayView *texts)
{
    std::uint64_t a = std::uint64_t(1) << 63;
    a |= textHash(texts[kFieldAuteur]);
    const Ascii type(texts[kFieldType]);
    const int code = type.ok() ? typeCode(type.view()) : 0;
    a |= std::uint64_t(code) << 32;

    if (const Ascii date(texts[kFieldDate]); date.ok()) {
        int year = 0;
        int month = 0;
        int day = 0;
        if (StoredDate::leadingFields(date.view(), &year, &month, &day)) {
            const auto dayKey = std::uint64_t(year) * 10000 + std::uint64_t(month) * 100 + std::uint64_t(day);
            a |= (std::uint64_t(1) << 34) | (dayKey << 35);
        }
        if (StoredDate::fromIsoText(date.view()).isValid()) {
            a |= std::uint64_t(1) << 62;
        }
        if (StoredDate::fromRecordText(date.view()).isValid()) {
            a |= std::uint64_t(1) << 31;
        }
    }

    std::uint32_t withTva = kUnknown;
    std::uint32_t other = kUnknown;
    const Ascii montant(texts[kFieldMontant]);
    const Ascii tva(texts[kFieldTva]);
    const Ascii recu(texts[kFieldRecu]);
    if (montant.ok() && tva.ok()) {
        // What the sums read from a built sale, read here from its bytes.
        const std::optional<qint64> sum = BoxesPrivate::amountWithTva(montant.view(), tva.view());
        withTva = packed(sum);
        if (code == 2) {
            if (recu.ok()) {
                const std::optional<qint64> r = readAmount(recu.view());
                other = packed(sum && r ? std::optional<qint64>(*sum - *r) : std::nullopt);
            }
        } else {
            other = packed(readAmount(montant.view()));
        }
    }
    return {a, (std::uint64_t(withTva) << 32) | other};
}

namespace {

constexpr qsizetype kExactDigits = 17; // 10^17 < 2^57
constexpr std::uint64_t kExactMark = std::uint64_t(2) << 62;
constexpr std::uint64_t kHashedMark = std::uint64_t(3) << 62;

// The exact word of a text of ASCII digits, or 0 when it is not one.
template <typename Char> std::uint64_t exactWord(const Char *text, qsizetype n)
{
    if (n > kExactDigits) {
        return 0;
    }
    std::uint64_t value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = std::uint32_t(text[i]);
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    // The length tells "007" from "7".
    return kExactMark | (std::uint64_t(n) << 57) | value;
}

} // namespace

std::uint64_t SalesDigest::idWord(QByteArrayView utf8)
{
    if (const std::uint64_t exact = exactWord(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size())) {
        return exact;
    }
    // Two 31-bit hashes (textHash) side by side under the mark: of the
    // bytes in bits 31-61, of the reversed bytes in bits 0-30.
    QByteArray reversed(utf8.data(), utf8.size());
    std::reverse(reversed.begin(), reversed.end());
    const std::uint64_t high = textHash(utf8) & kHashMask;
    const std::uint64_t low = textHash(QByteArrayView(reversed)) & kHashMask;
    return kHashedMark | (high << 31) | low;
}

std::uint64_t SalesDigest::idWord(QStringView text)
{
    if (const std::uint64_t exact = exactWord(text.utf16(), text.size())) {
        return exact;
    }
    return idWord(QByteArrayView(text.toUtf8()));
}

std::optional<qint64> SalesDigest::leadingDay() const
{
    if (((m_digest.a >> 34) & 1U) == 0) {
        return std::nullopt;
    }
    return qint64((m_digest.a >> 35) & ((std::uint64_t(1) << 27) - 1));
}

std::optional<qint64> SalesDigest::amount(std::uint32_t word)
{
    if (word == kUnknown) {
        return std::nullopt;
    }
    return qint64(std::int32_t(word));
}
