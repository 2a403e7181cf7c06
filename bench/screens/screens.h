#pragma once

#include <QString>

#include <cstddef>
#include <vector>

class Box;

// The screens a manager opens in a day that read every sale or sale line of
// a period: the monthly statistics, one month's transactions, a member's
// page, the validation of a closed session, the reports page and a receipt
// opened from a list. Each is made, drawn once offscreen and closed.
namespace BenchScreens {

struct Opened
{
    const char *screen;
    double ms;
};

// `uid`: the member whose page is opened and whose session, from
// `sessionStart` to `sessionEnd` (record date texts), is validated; the
// receipt is the last sale of that session. The preference "caisse" must be
// "0" for the member page to list its transactions.
std::vector<Opened> openEach(const QString &uid, const QString &sessionStart, const QString &sessionEnd);

// Runs the event loop until the store has looked over the records those
// screens built (it drops them a while after the reads).
void waitForDrop();

// How many entries of the box are built.
std::size_t builtCount(const Box *box);

} // namespace BenchScreens
