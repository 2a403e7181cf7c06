#pragma once

#include "platform/net/httpresponse.h"
#include "platform/net/session.h"
#include "sync/downloadrules.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The download of a shop's data ("?e=indates"), one routine for the three
// roads that run it (synchronisation, code check, shop creation). It belongs
// to the application, like SaleRecorder: once started it runs to its end
// even when the screen that started it goes away.
//
// The boxes are replaced only after a good answer: a 200 whose body is a
// JSON array of batches. Then the boxes the caller names are emptied, an
// AllLast "0" (and one with the last batch's id) is added for the first two
// roads, and the batches are applied in order by DownloadRules, each
// followed by its AllIndate {batch upid, writer id}. Offline, another
// status, no answer or another body: nothing is emptied, nothing is added.
// The work goes back to the event loop every few tens of milliseconds, not
// after every batch: each turn of the loop ends with a disk sync.
//
// When "teamse" is among the emptied boxes and the downloaded data holds no
// member account of the signed-in user (Request::session.uid), the account
// the box held is added back and queued as a "team" create, so the user can
// still log in and the service learns the account at the next upload.
//
// The caller does its road's ending (the logged-in marker and Home, the
// owner step, ...) from `done`:
//
//     ShopDownload::Request r;
//     r.variant = SyncVariant::Synchronisation;
//     r.upid = upid;                    // the screen's writer id
//     r.session = Session::read();
//     r.shopid = r.session.shopid;
//     r.emptied = SyncBoxes::synchronisation();
//     ShopDownload::instance().run(r, this, [this](const ShopDownload::Result &result) { ... });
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
    };

    enum class Outcome {
        Replaced, // a good answer was applied
        Offline,  // the connectivity check said no: nothing sent
        Failed,   // sent, but no good answer: nothing changed
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        int batches = 0; // batches applied
        HttpResponse response;
    };
    using Done = std::function<void(const Result &)>;

    static ShopDownload &instance();

    // `done` runs once at the end, unless `context` (when given) died first.
    void run(Request request, QObject *context, Done done);

    // Time spent applying batches before going back to the event loop.
    static constexpr int sliceMs = 40;

private:
    explicit ShopDownload(QObject *parent);
    struct Job;
    void start(std::shared_ptr<Job> job);
    void received(std::shared_ptr<Job> job, const HttpResponse &response);
    void applySlice(std::shared_ptr<Job> job);
    void finish(std::shared_ptr<Job> job, Outcome outcome);
};
