#pragma once

#include "platform/net/httpresponse.h"
#include "platform/net/session.h"
#include "sync/downloadrules.h"
#include "sync/pendingreplacement.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The download of a shop's data ("?e=indates"), one routine for the three
// roads that run it (synchronisation, code check, shop creation). It belongs
// to the application, like SaleRecorder: once sent it runs to its end, and
// its `done` runs, whatever became of the screen that started it, unless
// the caller ties `done` to a context.
//
// The boxes are replaced only after a good answer: a 200 whose body is a
// JSON array in which every element is a batch (an object with a text
// `upid` whose `data` is the JSON text of an array of changes, each an
// object with a text `table` and `action` and an array of row objects).
// The body, every batch's `data` included, is checked on a worker thread
// before anything is touched (DownloadAnswer); anything else is a failure
// and nothing is emptied or added. While the batches are applied, the same
// thread decodes them a little ahead into values whose texts are made
// (BatchFeed, DownloadValue), and gives back the answer's text it has read:
// the download holds what is left of the text and a few batches, never the
// whole answer decoded.
//
// One download runs at a time: a run asked while one is under way sends
// nothing and ends Busy. Nor does one start while a change is neither
// acknowledged nor queued (Outbox): what a cut left is queued first, and
// the notes of this run that waited for a sync end once the store syncs;
// should that fail the run ends Failed with nothing sent, saying why. An answer that
// moves less than a kilobyte in 30 s fails as a cut one does. While it runs it holds SessionWork, so a logout,
// a shop switch or a new shop waits for its end.
//
// A good answer is applied as one step: PendingReplacement notes it on disk
// first (with the user's member account, below); then the boxes the caller names are emptied, an AllLast "0" (and
// one with the last batch's id) is added for the first two roads, and the
// batches are applied in order by DownloadRules, each followed by its
// AllIndate {batch upid, writer id}; then the products' quantities and the
// road's preferences are written, the boxes synced, and the note removed
// only once that sync succeeds. Every write of the step is waited for: the
// first one the disk refuses (an emptying, a row, an acknowledgement, a
// quantity, the kept account, a preference) stops it there, and so does a
// failed last sync; the run ends Unfinished, naming the disk's error, and
// the note stays for the next synchronisation to finish (a signed-in start
// opens one), for the shop and with the preferences it names. The work
// goes back to the event loop every few tens of milliseconds, not after
// every batch: each turn of the loop ends with a disk sync. `progressed`
// tells the screen how far it is.
//
// Rights come from the shop, never from this computer. When "teamse" is
// among the emptied boxes and the downloaded data holds no account of the
// signed-in user, neither of her uid (Request::session.uid) nor of her phone
// (the preference `telephone`, blanks ignored), the account the box held is
// added back and queued as a "team" create, so she can still log in and the
// service learns the account at the next upload. The note keeps that
// account, so a replacement finished after a cut does the same, and queues
// it only if the cut run has not (the queue holds its create already). An
// account of her phone under another uid is one a manager made for her: she
// is a member there, nothing of hers is added or queued, and the result
// names that phone (Result::memberPhone); the road's preferences are then
// written with Request::asMember over them. The road's preferences are on
// disk (file and folder synced) before the note is removed.
//
// The caller shows its road's ending (Home, the owner step, ...) from
// `done`; the preferences of that ending go in the request so that they are
// written with the boxes, never apart from them:
//
//     ShopDownload::Request r;
//     r.variant = SyncVariant::Synchronisation;
//     r.upid = upid;                    // the screen's writer id
//     r.session = Session::read();
//     r.shopid = r.session.shopid;
//     r.emptied = SyncBoxes::synchronisation();
//     r.preferences = {{u"connect"_s, Startup::loggedInMarker()}};
//     ShopDownload::instance().run(r, nullptr, [](const ShopDownload::Result &result) { ... });
class BatchFeed;

class ShopDownload : public QObject
{
    Q_OBJECT

public:
    struct Request {
        SyncVariant variant = SyncVariant::Synchronisation;
        QString upid;      // the running screen's writer id: AllIndate.inid and AllItem.id
        QString shopid;    // sent as "shopid"
        Session session;   // token and device are sent; uid keeps the user's account
        QStringList emptied; // emptied, in this order, once the answer is good
        // Written in this order once every batch is applied, in the same step.
        PendingReplacement::Entries preferences;
        // Written over `preferences` (a key they hold takes this value) when
        // the shop's data makes the signed-in user a member (memberPhone).
        PendingReplacement::Entries asMember;
        // The road's own sorting of what the shop's data decides, run once
        // every batch is applied and before the preferences are written, so
        // that no cut leaves the shop current without it. False (with the
        // disk's error): the replacement stays noted, Unfinished.
        std::function<bool(QString *error)> beforePreferences;
        // The session generation (SessionWork) the road belongs to: once it
        // is not the current one, nothing is sent or replaced (Outdated).
        std::optional<quint64> generation;
    };

    enum class Outcome {
        Replaced,   // a good answer was applied, the note removed
        Offline,    // the connectivity check said no: nothing sent
        Failed,     // no good answer, or the note could not be written: nothing changed
        Unfinished, // the replacement began but could not be completed: it stays
                    // noted, and the next start or synchronisation finishes it
        Busy,       // another download was running: nothing sent
        Outdated,   // the session changed since the road began: nothing sent or changed
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        int batches = 0; // batches applied
        HttpResponse response;
        // The disk's failure that stopped it (Failed, Unfinished), as the
        // store gives it; empty when the disk was not the cause.
        QString diskError;
        // Replaced: the phone of the shop's account that makes the signed-in
        // user a member there (none of her uid, one of her phone), as the
        // shop keeps it; empty when she is not.
        QString memberPhone;
    };
    using Done = std::function<void(const Result &)>;

    static ShopDownload &instance();

    // `done` runs once at the end, later on the event loop, unless
    // `context` (when given) died first.
    void run(Request request, QObject *context, Done done);
    bool isRunning() const { return m_active != nullptr; }

    // Time spent applying batches before going back to the event loop.
    static constexpr int sliceMs = 40;

    // How far the running download is, on the interface thread: the
    // answer's bytes received against its announced length, then the
    // batches applied against their number. A `total` of 0: not known (no
    // length announced, or the answer being checked).
    enum class Stage { Receiving, Checking, Applying };
    Q_ENUM(Stage)

    // Test seam: a download that has applied this many batches stops dead,
    // as the program killed between two batches would: nothing more is
    // written (product quantities held back included) and `done` never
    // runs. -1 (the default) turns it off.
    static void stopAfterBatches(int batches);

signals:
    void progressed(ShopDownload::Stage stage, qint64 done, qint64 total);

private:
    explicit ShopDownload(QObject *parent);
    ~ShopDownload() override;
    struct Job;
    void start(std::shared_ptr<Job> job);
    void received(std::shared_ptr<Job> job, const HttpResponse &response);
    void replace(std::shared_ptr<Job> job);
    void applySlice(std::shared_ptr<Job> job);
    // Ends a replacement whose batches cannot all be applied: it stays noted.
    void stopApplying(std::shared_ptr<Job> job);
    Outcome complete(std::shared_ptr<Job> job);
    // Drops back to their frames the records the download wrote since the
    // last call that nothing else holds and that are synced.
    static void dropWritten(Job &job);
    void finish(std::shared_ptr<Job> job, Outcome outcome);
    bool outdated(const Job &job) const;
    void report(Job &job, Stage stage, qint64 done, qint64 total);

    QThreadPool m_reader;            // checks answers and decodes batches off the interface thread
    std::weak_ptr<BatchFeed> m_feed; // the one being applied, stopped when the program ends
    std::shared_ptr<Job> m_active;
};
