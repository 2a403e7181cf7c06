#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Box;

// The boxes each road of the synchronisation empties, and the one routine
// that empties them. Nothing else in the program empties a typed box.
//
//     ShopDownload::Request r;
//     r.emptied = SyncBoxes::synchronisation();
//     ...
//     SyncBoxes::empty(SyncBoxes::shopSwitch()); // after "?e=switcher" answered 200
class SyncBoxes
{
public:
    SyncBoxes() = delete;

    // A synchronisation's full replacement: every typed box but "abimes" and
    // the queue "updatess" (a change queued meanwhile must not go unsent).
    static QStringList synchronisation();
    // The code check's attachment of an existing shop: the shop's data, not
    // the members' accounts nor the register records, nor the queue: what
    // the sign-ups left in it was sorted and sent first (SignUpQueue), and
    // what is left waits for the shop's next synchronisation.
    static QStringList codeCheck();
    // Shop creation at the onboarding (no shop current yet): the shop's
    // data; the members' accounts, the register, the tables and the queue
    // stay. A shop created while another is current replaces what a
    // synchronisation replaces instead.
    static QStringList shopCreation();
    // The shop switch: the shop's data and its acknowledgements; the members'
    // accounts, the register records and "lasts" stay.
    static QStringList shopSwitch();

    // Empties the named boxes in order; false (and the store's message in
    // `error`) at the first one that cannot be emptied, the ones before it
    // being empty.
    static bool empty(const QStringList &boxes, QString *error = nullptr);
    // The same, then the store synced: the emptying is on disk before
    // anything that names the shop coming next (its preferences). False
    // (and `error`) when either step fails.
    static bool emptyOnDisk(const QStringList &boxes, QString *error = nullptr);
    // The named boxes, opened for their record types. Throws BoxError when
    // one cannot be opened.
    static std::vector<Box *> open(const QStringList &boxes);
};
