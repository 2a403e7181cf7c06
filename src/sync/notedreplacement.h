#pragma once

#include "sync/pendingreplacement.h"

#include <QString>

// What a start and a logout do with a replacement of the boxes left noted
// (PendingReplacement). They never download: a year of data takes minutes
// on a slow link, and a sign-out or a start must not wait on the service.
// The note stays for the next synchronisation, which finishes it; they only
// make the preferences agree with the boxes.
//
// The preferences must name the shop whose data the boxes hold: a sale is
// sent under the preferences' shop with the boxes' products. When the note
// names another shop (a switch cut after its note, before or while it
// emptied the boxes, or whose preferences the disk refused), the boxes a
// switch empties are emptied and synced first, and only then are the
// note's preferences written; and only while nothing of the shop being left
// waits to be sent, since a queued change carries no shop and goes up under
// the preferences' one. Otherwise the preferences keep naming that shop,
// and the next synchronisation sends its changes under it before its
// download writes the new one.
//
// The user's own member account that the note keeps is put back into
// "teamse" when it is not there, so that she can still sign in here; it is
// not queued: the download that finishes the replacement empties "teamse"
// and adds it back, queued, as it does after any cut.
class NotedReplacement
{
public:
    struct Outcome {
        bool noted = false;       // a replacement was noted for a shop
        QString boxesError;       // the disk refused to empty, sync or fill a box
        QString preferencesError; // the disk refused the preferences: file and memory as they were
    };

    NotedReplacement() = delete;

    // Writes `words` (the caller's own: `connect`) to the preferences, with
    // the note's preferences under them when they may be written now.
    static Outcome settle(const PendingReplacement::Entries &words);

private:
    static bool nothingWaits();
    static bool keepAccount(QString *error);
};
