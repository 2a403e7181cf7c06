#pragma once

#include <QDate>
#include <QString>

// 10 characters drawn uniformly from the 62 letters and digits, from the
// system's secure random source (they make temporary passwords).
QString getRandomString();

// Full years between `birth` and today (the clock's local date when called);
// 0 for an invalid date.
int calculateAge(QDate birth);

// How passwords are stored and compared: the lower-case hexadecimal SHA-1
// (40 characters) of the text's UTF-8 bytes. Never print or log the result.
QString passwordDigest(const QString &password);
