#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The durable note that the shop's boxes are being replaced by a download.
// It is on disk before the first box is emptied and leaves only once the
// last batch, the product write-backs and the road's preferences are on
// disk too, so a replacement cut short (the program killed, the power gone,
// a switch whose download failed) is found at the next start and finished
// instead of leaving half a shop unnoticed.
//
// It is a small JSON file beside the box files, written to a temporary file,
// synced and renamed over the old one, then the directory synced; it goes
// through the store's file system (BoxStore::fileSystem()).
//
//     PendingReplacement::State state{shopid, preferences, lastSync};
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
    };

    PendingReplacement() = delete;

    static QString fileName() { return QStringLiteral("replacement.pending"); }

    // Records `state` durably; false (with `error`) when it could not be.
    static bool begin(const State &state, QString *error = nullptr);
    // The replacement under way, if any. A note that cannot be read counts
    // as one under way, with nothing known of it.
    static std::optional<State> read();
    static bool isPending();
    // Removes the note durably; false (with `error`) when it could not be.
    static bool end(QString *error = nullptr);

    // The writer id (epoch ms as text) of the last completed synchronisation,
    // or "": while a replacement is under way the one it noted, else the
    // last acknowledgement's. Throws the store's BoxError.
    static QString lastSync();

private:
    static QString path();
};
