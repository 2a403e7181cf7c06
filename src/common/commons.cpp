/*
 * Draws random 10-character strings, computes age in whole years against Clock rather than the
 * system time, and digests passwords as hexadecimal SHA-1.
 */
#include "common/commons.h"

#include "common/clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QString getRandomString()
{
    static constexpr char16_t alphabet[] = u"AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
    // The literal's trailing null is not part of the alphabet, hence the minus one.
    constexpr int size = int(std::size(alphabet)) - 1;
    static_assert(size == 62);
    QString result;
    result.reserve(10);
    for (int i = 0; i < 10; ++i) {
        result.append(QChar(alphabet[QRandomGenerator::system()->bounded(size)]));
    }
    return result;
}

int calculateAge(QDate birth)
{
    if (!birth.isValid()) {
        return 0; // an unreadable birth date is no age, not the current year
    }
    const QDate today = Clock::now().date();
    int age = today.year() - birth.year();
    // One year comes off when the birthday's month and day have not yet come this year. Example:
    // born on day 15 of month 6, on day 14 of month 6 the age is the difference in years minus
    // one.
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) {
        --age;
    }
    return age;
}

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}
