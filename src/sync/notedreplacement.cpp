/*
 * Decides which preferences a start or logout writes when a replacement was noted: the caller's
 * words alone, or the copy of them that PendingReplacement::resumeInto fills with the note's
 * entries. The note's entries are taken when its shop is already the preferences' shop, or once
 * the boxes a switch empties are emptied on disk and nothingWaits finds no queued change.
 * keepAccount then puts the user's account back, and one setStrings call writes the chosen
 * entries.
 */
#include "sync/notedreplacement.h"

#include "models/allteam.h"
#include "models/boxes.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/outbox.h"
#include "sync/syncboxes.h"

#include <QDebug>

using namespace Qt::StringLiterals;

NotedReplacement::Outcome NotedReplacement::settle(const PendingReplacement::Entries &words)
{
    Outcome out;
    Preferences &prefs = Preferences::instance();
    QString shopid;
    PendingReplacement::Entries noted = words;
    // Stays the caller's words unless the note's entries may be written.
    PendingReplacement::Entries written = words;
    if (PendingReplacement::resumeInto(&shopid, &noted)) {
        out.noted = true;
        const bool sameShop = shopid == prefs.getString(u"shopid"_s);
        // Emptied on disk before the preferences name the new shop: a cut must
        // not leave the file naming it over the boxes of the shop left.
        if (sameShop || (SyncBoxes::emptyOnDisk(SyncBoxes::shopSwitch(), &out.boxesError) && nothingWaits())) {
            written = noted;
        } else {
            qInfo() << "noted replacement: the preferences keep naming the shop left until the next synchronisation";
        }
        // Runs whenever a note exists; its error is kept only when no box error came first.
        if (QString error; !keepAccount(&error) && out.boxesError.isEmpty()) {
            out.boxesError = error;
        }
    }
    // Written even without a note, so the caller's words always reach the preferences.
    if (!prefs.setStrings(written, &out.preferencesError)) {
        qWarning().noquote() << "noted replacement: the preferences were not saved:" << out.preferencesError;
        if (out.preferencesError.isEmpty()) {
            out.preferencesError = u"the preferences could not be saved"_s;
        }
    }
    return out;
}

// True only when the outbox holds nothing after recovery and the updates box is empty; a queue
// that cannot be read counts as waiting.
bool NotedReplacement::nothingWaits()
{
    try {
        if (Outbox::pending() > 0) {
            // A change still noted is queued first, as before a download.
            QString why;
            if (Outbox::recover(&why) < 0 || Outbox::pending() > 0) {
                qInfo().noquote() << "noted replacement: changes on their way are not queued yet" << why;
                return false;
            }
        }
        return Boxes::getUpdates()->length() == 0;
    } catch (const BoxError &e) {
        qWarning().noquote() << "noted replacement: the queue cannot be read:" << e.message();
        return false;
    }
}

bool NotedReplacement::keepAccount(QString *error)
{
    const std::optional<PendingReplacement::State> note = PendingReplacement::read();
    // No note, or one without the account, leaves nothing to put back.
    if (!note || note->account.isEmpty() || note->accountUid.isEmpty()) {
        return true;
    }
    try {
        if (!Boxes::getUserTeam(note->accountUid).isEmpty()) {
            return true;
        }
        const std::shared_ptr<AllTeam> team = PendingReplacement::accountOf(note->account);
        // A negative key means the store refused the add; `error` was filled by it.
        if (Boxes::getTeams()->add(BoxValue(std::static_pointer_cast<Record>(team)), error) < 0) {
            qWarning().noquote() << "noted replacement: the member account could not be put back:" << *error;
            return false;
        }
    } catch (const BoxError &e) {
        *error = e.message();
        return false;
    }
    return true;
}
