#pragma once

#include <QDate>
#include <QString>

// 10 characters drawn uniformly from the 62 letters and digits, from the
// system's secure random source (they make temporary passwords).
QString getRandomString();

// Full years between `birth` and today (the clock's local date when called);
// 0 for an invalid date.
int calculateAge(QDate birth);
