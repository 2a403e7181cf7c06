#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The shop's preferences the shop editor could not write. The editor sends
// its change before it writes the preferences: when the disk then refuses
// them, the service has (or will get, from the queue) a shop that this
// computer does not show. The values are kept here so that the next start
// or synchronisation writes them, and the computer follows the service.
//
// The note is written before each write of the editor's preferences and
// removed once they are on disk, so it never holds values older than the
// file's. It names the shop it was made for: once another shop is current
// it is dropped, that shop's preferences being its own.
//
// A small JSON object beside the box files, written as the other notes are
// (WholeFile: a temporary file synced and renamed, then the folder synced),
// through the store's file system.
//
//     PendingShopEdit::write({shopid, preferences});
//     if (Preferences::instance().setStrings(preferences)) PendingShopEdit::end();
//     ... at the next start or synchronisation: PendingShopEdit::apply();
class PendingShopEdit
{
public:
    using Entries = QList<std::pair<QString, QString>>; // preference keys and values, in order

    struct State {
        QString shopid;      // the shop the values are for
        Entries preferences; // written in this order
    };

    PendingShopEdit() = delete;

    static QString fileName() { return QStringLiteral("shopedit.pending"); }

    // Records `state` durably; false (with `error`) when it could not be.
    static bool write(const State &state, QString *error = nullptr);
    // The noted values, if any; a note that cannot be read is none.
    static std::optional<State> read();
    // Removes the note durably; false (with `error`) when it could not be.
    static bool end(QString *error = nullptr);
    // Writes the noted values when their shop is the current one, then
    // removes the note; a note of another shop is removed unwritten. False
    // (with the disk's `error`) when the preferences were refused: the note
    // stays for the next try.
    static bool apply(QString *error = nullptr);
    // A symbolic link or a folder in the note's place, or its temporary
    // file's, is moved aside at the start, never followed.
    static bool clearBlockers();

private:
    static QString path();
};
