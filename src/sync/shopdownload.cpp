#include "sync/shopdownload.h"

#include "models/boxes.h"
#include "models/records.h"
#include "models/recordtext.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/net/serviceendpoint.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "sync/batchfeed.h"
#include "sync/changesender.h"
#include "sync/downloadanswer.h"
#include "sync/outbox.h"
#include "sync/sessionwork.h"
#include "sync/syncboxes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QStringList kTeamFields = {u"tid"_s,     u"uid"_s,  u"password"_s, u"lastpass"_s,
                                 u"tmpass"_s,  u"salaire"_s, u"telephone"_s, u"date"_s,
                                 u"actif"_s,   u"naissance"_s, u"sexe"_s, u"role"_s};

// Whether the queue holds the "team" create of that account already: a run
// cut after queueing it left it there.
bool queuedCreate(const AllTeam &account)
{
    bool found = false;
    Boxes::getUpdates()->forEachValue([&](const BoxValue &v) {
        auto change = v.as<AllUpdate>();
        if (found || !change || change->table != u"team" || change->action != u"create" || !change->data
            || change->data->empty() || !change->data->front().isMap()) {
            return;
        }
        const auto &row = change->data->front().toMap();
        const BoxValue tid = row.value(u"tid"_s);
        const BoxValue uid = row.value(u"uid"_s);
        found = tid.isText() && tid.toText() == account.tid && uid.isText() && uid.toText() == account.uid;
    });
    return found;
}

// `preferences` with each entry of `over` written over the same key.
PendingReplacement::Entries overwritten(PendingReplacement::Entries preferences,
                                        const PendingReplacement::Entries &over)
{
    for (const auto &[key, value] : over) {
        auto same = std::find_if(preferences.begin(), preferences.end(),
                                 [&key](const auto &entry) { return entry.first == key; });
        if (same != preferences.end()) {
            same->second = value;
        }
    }
    return preferences;
}

int s_stopAfterBatches = -1;

} // namespace

struct ShopDownload::Job {
    Request request;
    QPointer<QObject> context;
    bool hasContext = false;
    Done done;
    Result result;
    std::shared_ptr<DownloadAnswer> answer; // checked, until the feed takes it
    std::shared_ptr<BatchFeed> feed;        // decodes the answer's batches in order
    std::size_t next = 0;            // batches taken from the feed
    int shownPermille = -1;          // the progress last reported
    Stage shownStage = Stage::Receiving;
    std::unique_ptr<DownloadRules> rules;
    // The boxes it fills, each with how far the records written to it were
    // looked over to go back to their frames.
    std::vector<std::pair<Box *, std::size_t>> written;
    std::optional<QStringList> keptAccount;
    QString telephone; // the signed-in user's phone, as the preferences hold it
    SessionWork::Hold hold;
};

ShopDownload::ShopDownload(QObject *parent)
    : QObject(parent)
{
    m_reader.setMaxThreadCount(1);
    connect(&SessionWork::instance(), &SessionWork::stopRequested, this, &ShopDownload::stop);
}

// The pool waits for an answer still being read, and for a feed once it has stopped.
ShopDownload::~ShopDownload()
{
    if (auto feed = m_feed.lock()) {
        feed->stop();
    }
}

ShopDownload &ShopDownload::instance()
{
    static QPointer<ShopDownload> s_instance;
    if (!s_instance) {
        s_instance = new ShopDownload(QCoreApplication::instance());
    }
    return *s_instance;
}

void ShopDownload::stopAfterBatches(int batches)
{
    s_stopAfterBatches = batches;
}

void ShopDownload::run(Request request, QObject *context, Done done)
{
    auto job = std::make_shared<Job>();
    job->request = std::move(request);
    job->context = context;
    job->hasContext = context != nullptr;
    job->done = std::move(done);
    if (m_active || outdated(*job)) {
        const Outcome refused = m_active ? Outcome::Busy : Outcome::Outdated;
        qInfo() << "indates: not started:" << (m_active ? "another download is running" : "the session is changing");
        QTimer::singleShot(0, this, [this, job, refused] { finish(job, refused); });
        return;
    }
    // A change neither acknowledged nor queued would be lost with the boxes:
    // one left by a cut is queued now; one still on its way (none should be,
    // the session waits for it) keeps the boxes as they are.
    if (Outbox::pending() > 0) {
        QString why;
        if (Outbox::recover(&why) < 0 || Outbox::pending() > 0) {
            qInfo().noquote() << "indates: not started: changes on their way are not queued yet" << why;
            job->result.diskError = why;
            QTimer::singleShot(0, this, [this, job] { finish(job, Outcome::Failed); });
            return;
        }
    }
    m_active = job;
    job->hold = SessionWork::instance().hold(u"download"_s);
    Connectivity::instance().check(this, [this, job](bool reachable) {
        if (outdated(*job)) {
            finish(job, Outcome::Outdated);
            return;
        }
        if (!reachable) {
            finish(job, Outcome::Offline);
            return;
        }
        start(job);
    });
}

void ShopDownload::start(std::shared_ptr<Job> job)
{
    const Session &s = job->request.session;
    const HttpClient::Fields fields = {
        {u"token"_s, s.token}, {u"shopid"_s, job->request.shopid}, {u"data"_s, u"[]"_s}, {u"device"_s, s.device}};
    HttpClient::instance().postMultipart(
        ServiceEndpoint::url(u"indates"_s), fields, {}, this,
        [this, job](const HttpResponse &response) { received(job, response); },
        [this, job](qint64 received, qint64 length) { report(*job, Stage::Receiving, received, qMax(length, 0)); },
        // An answer that stalls fails as a cut one does: nothing is replaced.
        HttpClient::Limit::Stall);
}

void ShopDownload::report(Job &job, Stage stage, qint64 done, qint64 total)
{
    // Told in thousandths: a year of data is a hundred thousand batches.
    const int permille = total > 0 ? int(qBound(qint64(0), done * 1000 / total, qint64(1000))) : -1;
    if (stage == job.shownStage && permille == job.shownPermille) {
        return;
    }
    job.shownStage = stage;
    job.shownPermille = permille;
    emit progressed(stage, done, total);
}

void ShopDownload::received(std::shared_ptr<Job> job, const HttpResponse &response)
{
    job->result.response = response;
    if (response.failure == HttpResponse::Failure::Stopped) {
        qInfo() << "indates: stopped for a change of session, nothing replaced";
        finish(job, Outcome::Outdated);
        return;
    }
    if (!response.isOk()) {
        qInfo().noquote() << u"indates: no good answer (status %1%2)"_s.arg(response.status).arg(
            response.errorText.isEmpty() ? QString() : u", "_s + response.errorText);
        finish(job, Outcome::Failed);
        return;
    }
    // A year of sales is tens of megabytes: check it where the window does not wait.
    QByteArray body = std::move(job->result.response.body);
    job->result.response.body.clear();
    report(*job, Stage::Checking, 0, 0);
    m_reader.start([this, job, body = std::move(body)]() mutable {
        QString why;
        std::optional<DownloadAnswer> answer = DownloadAnswer::check(body, &why);
        body.clear(); // the answer shares it: one copy of the text
        auto checked = answer ? std::make_shared<DownloadAnswer>(std::move(*answer)) : nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, job, checked, why] {
                if (!checked) {
                    qInfo().noquote() << "indates: not a list of batches, nothing replaced:" << why;
                    finish(job, Outcome::Failed);
                    return;
                }
                job->answer = checked;
                replace(job);
            },
            Qt::QueuedConnection);
    });
}

void ShopDownload::replace(std::shared_ptr<Job> job)
{
    const Request &r = job->request;
    if (outdated(*job)) {
        finish(job, Outcome::Outdated);
        return;
    }
    try {
        const PendingReplacement::State state = PendingReplacement::prepare(r.shopid, r.preferences, r.session.uid);
        if (r.emptied.contains(u"teamse"_s) && !state.account.isEmpty()) {
            job->keptAccount = state.account;
        }
        job->telephone = Preferences::instance().getString(u"telephone"_s);
        QString error;
        if (!PendingReplacement::begin(state, &error)) {
            qWarning().noquote() << "indates: the replacement could not be noted, nothing replaced:" << error;
            job->result.diskError = error;
            finish(job, Outcome::Failed);
            return;
        }
        if (!SyncBoxes::empty(r.emptied, &error)) {
            qWarning().noquote() << "indates: the boxes could not be emptied:" << error;
            job->result.diskError = error;
            finish(job, Outcome::Unfinished);
            return;
        }
        for (Box *box : SyncBoxes::open(r.emptied)) {
            job->written.emplace_back(box, std::size_t(box->length()));
        }
        if (r.variant != SyncVariant::ShopCreation) {
            auto add = [](const QString &lastid) {
                auto last = std::make_shared<AllLast>();
                last->lastid = lastid;
                last->auteur = u""_s;
                DownloadRules::addChecked(Boxes::getLasts(), BoxValue(std::static_pointer_cast<Record>(last)));
            };
            add(u"0"_s);
            if (!job->answer->empty()) {
                add(job->answer->lastId());
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "indates:" << e.message();
        finish(job, PendingReplacement::isPending() ? Outcome::Unfinished : Outcome::Failed);
        return;
    } catch (const RefusedWrite &e) {
        qWarning().noquote() << "indates: a write was refused; the replacement stays noted:" << e.what();
        job->result.diskError = e.message();
        finish(job, Outcome::Unfinished);
        return;
    }
    job->rules = std::make_unique<DownloadRules>(r.variant, r.upid);
    job->feed = std::make_shared<BatchFeed>(std::move(*job->answer));
    job->answer.reset();
    m_feed = job->feed;
    m_reader.start([feed = job->feed] { feed->run(); });
    applySlice(job);
}

void ShopDownload::applySlice(std::shared_ptr<Job> job)
{
    QElapsedTimer clock;
    clock.start();
    dropWritten(*job);
    const std::size_t count = job->feed->size();
    report(*job, Stage::Applying, qint64(job->next), qint64(count));
    try {
        while (job->next < count) {
            if (s_stopAfterBatches >= 0 && job->result.batches >= s_stopAfterBatches) {
                // As if the program ended here: what lived only in memory goes too.
                job->rules->discard();
                job->feed->stop();
                m_active.reset();
                job->hold.release();
                return;
            }
            std::unique_ptr<BatchFeed::Batch> batch = job->feed->take();
            ++job->next;
            if (!batch) {
                // The check read these bytes already: only memory can fail here.
                throw BoxError(u"a checked batch could not be decoded"_s);
            }
            for (const BatchFeed::Change &change : batch->changes) {
                for (const DownloadValue &row : change.rows) {
                    job->rules->apply(change.table, change.action, row, batch->batch);
                }
            }
            auto ack = std::make_shared<AllIndate>();
            ack->upid = batch->upid;
            ack->inid = job->request.upid;
            DownloadRules::addChecked(Boxes::getIndates(), BoxValue(std::static_pointer_cast<Record>(ack)));
            job->feed->giveBack(std::move(batch));
            ++job->result.batches;
            if (clock.elapsed() >= sliceMs && job->next < count) {
                report(*job, Stage::Applying, qint64(job->next), qint64(count));
                QTimer::singleShot(0, this, [this, job] { applySlice(job); });
                return;
            }
        }
        report(*job, Stage::Applying, qint64(count), qint64(count));
        job->rules->flush();
    } catch (const BoxError &e) {
        // A box that is not open: the replacement stays noted, and the next
        // start or synchronisation finishes it.
        qWarning().noquote() << "indates:" << e.message();
        stopApplying(job);
        return;
    } catch (const RefusedWrite &e) {
        // The same, with the disk's word for the screen: what is left of the
        // answer is not applied, as the box would refuse it too.
        qWarning().noquote() << "indates: a write was refused; the replacement stays noted:" << e.what();
        job->result.diskError = e.message();
        stopApplying(job);
        return;
    }
    job->rules.reset();
    job->feed.reset();
    const Outcome outcome = complete(job);
    dropWritten(*job); // the last slices' records, synced by now
    finish(job, outcome);
}

void ShopDownload::stopApplying(std::shared_ptr<Job> job)
{
    job->rules->discard();
    job->rules.reset();
    job->feed->stop();
    job->feed.reset();
    finish(job, Outcome::Unfinished);
}

void ShopDownload::dropWritten(Job &job)
{
    // Each turn of the event loop ends with a sync, so what the slices
    // before this one wrote is on disk: the records go back to their frames
    // now, and the download holds the answer and one slice's records rather
    // than a year of them until the store's own pass comes.
    for (auto &[box, next] : job.written) {
        box->dropBuilt(&next, std::numeric_limits<std::size_t>::max(), nullptr);
    }
}

ShopDownload::Outcome ShopDownload::complete(std::shared_ptr<Job> job)
{
    const Request &r = job->request;
    QString error;
    try {
        const std::shared_ptr<AllTeam> kept
            = job->keptAccount ? PendingReplacement::accountOf(*job->keptAccount) : nullptr;
        const QString phone = !job->telephone.isEmpty() ? job->telephone : kept ? kept->telephone : QString();
        const bool hers = !r.session.uid.isEmpty() && !Boxes::getUserTeam(r.session.uid).isEmpty();
        const Boxes::Teams ofPhone = hers ? Boxes::Teams() : Boxes::getPhoneTeam(phone);
        if (!ofPhone.isEmpty()) {
            // A manager made this account for her: she is what it makes her
            // here, and nothing of this computer's raises her above it.
            qInfo() << "indates: the signed-in user is a member of this shop; her own account stays out";
            job->result.memberPhone = ofPhone.constFirst()->telephone;
        } else if (kept && !hers) {
            // The note keeps the account: should either step fail, the next
            // start finishes the replacement and adds it back then.
            if (Boxes::getTeams()->add(BoxValue(std::static_pointer_cast<Record>(kept)), &error) < 0) {
                qWarning().noquote() << "indates: the member account could not be added back:" << error;
                job->result.diskError = error;
                return Outcome::Unfinished;
            }
            // The run this one finishes may have queued it before it was cut.
            if (!queuedCreate(*kept)) {
                ChangeRequest change(r.upid, u"updates"_s);
                change.changes = {{u"team"_s, u"create"_s, RecordMap::ofFields(*kept, kTeamFields),
                                   QString::number(kept->boxKey())}};
                if (!ChangeSender::queue(change, r.session, &error)) {
                    qWarning().noquote() << "indates: the member account could not be queued:" << error;
                    job->result.diskError = error;
                    return Outcome::Unfinished;
                }
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "indates:" << e.message();
        return Outcome::Unfinished;
    }
    if (r.beforePreferences && !r.beforePreferences(&error)) {
        qWarning().noquote() << "indates: the road's sorting was refused; the replacement stays noted:" << error;
        job->result.diskError = error;
        return Outcome::Unfinished;
    }
    const PendingReplacement::Entries preferences
        = job->result.memberPhone.isEmpty() ? r.preferences : overwritten(r.preferences, r.asMember);
    // The write returns once the file and its folder are synced, or with
    // the disk's error and file and memory as they were.
    if (!Preferences::instance().setStrings(preferences, &error)) {
        job->result.diskError = error;
        // The note names the shop and its preferences: the next
        // synchronisation, start or logout finishes the step.
        qWarning() << "indates: the preferences were not saved; the replacement stays noted";
        return Outcome::Unfinished;
    }
    bool synced = false;
    try {
        synced = BoxStore::instance()->syncNow(&error);
    } catch (const BoxError &e) {
        error = e.message();
    }
    if (!synced) {
        // What the boxes received may not be on disk: only the note can
        // finish it after a cut, so it stays, and the next start does.
        qWarning().noquote() << "indates: the boxes could not be synced; the replacement stays noted:" << error;
        job->result.diskError = error;
        return Outcome::Unfinished;
    }
    if (!PendingReplacement::end(&error)) {
        qWarning().noquote() << "indates: the replacement's note could not be removed:" << error;
        job->result.diskError = error;
        return Outcome::Unfinished;
    }
    return Outcome::Replaced;
}

bool ShopDownload::outdated(const Job &job) const
{
    const SessionWork &work = SessionWork::instance();
    return work.isStopping() || (job.request.generation && !work.isCurrent(*job.request.generation));
}

void ShopDownload::stop()
{
    // Only the answer waits on the service. One being checked is not applied
    // (replace() asks outdated()); one being applied is local work, finished.
    if (m_active) {
        HttpClient::instance().abort(this);
    }
}

void ShopDownload::finish(std::shared_ptr<Job> job, Outcome outcome)
{
    job->result.outcome = outcome;
    if (m_active == job) {
        m_active.reset();
    }
    job->hold.release();
    if (!job->done || (job->hasContext && !job->context)) {
        return;
    }
    job->done(job->result);
}
