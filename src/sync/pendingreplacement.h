#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class AllTeam;

// The durable note that the shop's boxes are being replaced by a download.
// It is on disk before the first box is emptied and leaves only once the
// last batch, the product write-backs and the road's preferences are on
// disk too, so a replacement cut short (the program killed, the power gone,
// a switch whose download failed) is found at the next start and finished
// instead of leaving half a shop unnoticed.
//
// It also keeps what the replacement promises to keep across a cut: the
// signed-in user's own member account, read before "teamse" is emptied, so
// that a replacement finished after a cut adds it back as one that was not
// cut does.
//
// It is a small JSON object beside the box files, read and written as every
// text of ours is (JsonText: a value's leading U+FEFF is kept). It is written
// to a temporary file, synced and renamed over the old one, then the
// directory synced; it goes through the store's file system
// (BoxStore::fileSystem()).
//
//     const auto state = PendingReplacement::prepare(shopid, preferences, session.uid);
//     if (!PendingReplacement::begin(state, &error)) ... // nothing emptied yet: give up
//     ... empty the boxes, apply the batches, write the preferences ...
//     BoxStore::instance()->syncNow();
//     PendingReplacement::end();
class PendingReplacement
{
public:
    using Entries = QList<std::pair<QString, QString>>; // preference keys and values, in order

    struct State {
        QString shopid;      // the shop whose data the boxes are receiving
        Entries preferences; // the road's preferences, written when it completes
        QString lastSync;    // the writer id (epoch ms) of the last completed synchronisation, or ""
        QString accountUid;  // whose member account `account` is
        QStringList account; // its AllTeam field values in field order; empty when none is kept
    };

    PendingReplacement() = delete;

    static QString fileName() { return QStringLiteral("replacement.pending"); }

    // Records `state` durably; false (with `error`) when it could not be.
    static bool begin(const State &state, QString *error = nullptr);
    // The state of a replacement about to begin: what a note already under
    // way keeps (the last completed synchronisation, the user's account) is
    // carried over, being older than anything the boxes hold now; without
    // one they are read from "indates" and "teamse". Throws the store's
    // BoxError.
    static State prepare(const QString &shopid, const Entries &preferences, const QString &uid);
    // The replacement under way, if any. A note that cannot be read counts
    // as one under way, with nothing known of it.
    static std::optional<State> read();
    static bool isPending();
    // When a replacement is noted for a shop: sets `shopid` to it and
    // `preferences` to the note's, with the keys `preferences` held written
    // over them (the caller's own word wins, a logout's `connect`), and
    // returns true. The road that finishes it writes these with the boxes.
    static bool resumeInto(QString *shopid, Entries *preferences);
    // Removes the note durably; false (with `error`) when it could not be.
    static bool end(QString *error = nullptr);

    // Something other than a note in the note's place, or its temporary
    // file's, would make every replacement fail (a folder) or lead it to a
    // file not ours (a symbolic link): it is moved aside (removed when it is
    // an empty folder; a link is never followed). True when nothing blocks now.
    static bool clearBlockers(QString *error = nullptr);

    // The writer id (epoch ms as text) of the last acknowledgement in
    // "indates", or "". Throws the store's BoxError.
    static QString lastAcknowledged();

    // The member account kept as `State::account` (field values in field
    // order), as a record to put back.
    static std::shared_ptr<AllTeam> accountOf(const QStringList &account);

private:
    static QString path();
};
