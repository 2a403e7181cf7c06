#include "sync/shopdownload.h"

#include "models/boxes.h"
#include "models/records.h"
#include "platform/net/changesender.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/net/serviceendpoint.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "sync/sessionwork.h"
#include "sync/syncboxes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QStringList kTeamFields = {u"tid"_s,     u"uid"_s,  u"password"_s, u"lastpass"_s,
                                 u"tmpass"_s,  u"salaire"_s, u"telephone"_s, u"date"_s,
                                 u"actif"_s,   u"naissance"_s, u"sexe"_s, u"role"_s};

bool hasMember(const QString &uid)
{
    bool found = false;
    Boxes::getTeams()->forEachValue([&](const BoxValue &v) {
        if (auto team = v.as<AllTeam>(); team && team->uid == uid) {
            found = true;
        }
    });
    return found;
}

int s_stopAfterBatches = -1;

// Why `changes` (a batch's decoded data) is not a list of changes, or a
// null text when it is one.
QString changesFault(const Json &changes)
{
    if (!changes.is_array()) {
        return u"its data is not a list"_s;
    }
    for (const Json &change : changes) {
        if (!DownloadRules::textAt(change, "table") || !DownloadRules::textAt(change, "action")) {
            return u"a change without a text table and action"_s;
        }
        const auto rows = change.find("data");
        if (rows == change.end() || !rows->is_array()) {
            return u"a change whose data is not a list"_s;
        }
        for (const Json &row : *rows) {
            if (!row.is_object()) {
                return u"a row that is not an object"_s;
            }
        }
    }
    return {};
}

} // namespace

struct ShopDownload::Job {
    Request request;
    QPointer<QObject> context;
    bool hasContext = false;
    Done done;
    Result result;
    std::vector<Batch> batches;
    std::size_t next = 0;
    std::unique_ptr<DownloadRules> rules;
    std::optional<QStringList> keptAccount;
    SessionWork::Hold hold;
};

ShopDownload::ShopDownload(QObject *parent)
    : QObject(parent)
{
    m_reader.setMaxThreadCount(1);
}

// The pool waits for an answer still being read.
ShopDownload::~ShopDownload() = default;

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

std::optional<std::vector<ShopDownload::Batch>> ShopDownload::batchesOf(const QByteArray &body, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why) {
            *why = text;
        }
        return std::nullopt;
    };
    std::optional<Json> answer = JsonText::read(body);
    if (!answer || !answer->is_array()) {
        return fail(u"the answer is not a list"_s);
    }
    std::vector<Batch> batches;
    batches.reserve(answer->size());
    for (std::size_t n = 0; n < answer->size(); ++n) {
        Json &batch = (*answer)[n];
        const QString which = u"batch %1: "_s.arg(n + 1);
        if (!batch.is_object()) {
            return fail(which + u"not an object"_s);
        }
        if (!DownloadRules::textAt(batch, "upid")) {
            return fail(which + u"no text upid"_s);
        }
        const auto data = batch.find("data");
        if (data == batch.end() || !data->is_string()) {
            return fail(which + u"its data is not a JSON text"_s);
        }
        // Read in place: the answer's own parse has checked the text's UTF-8.
        const std::string &text = data->get_ref<const std::string &>();
        std::optional<Json> changes = JsonText::read(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        if (!changes) {
            return fail(which + u"its data is not JSON"_s);
        }
        if (const QString fault = changesFault(*changes); !fault.isNull()) {
            return fail(which + fault);
        }
        *data = nullptr; // decoded: the text is not needed any more
        batches.push_back({std::move(batch), std::move(*changes)});
    }
    return batches;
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
        qInfo() << "indates: not started:" << (m_active ? "another download is running" : "the session changed");
        QTimer::singleShot(0, this, [this, job, refused] { finish(job, refused); });
        return;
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
    HttpClient::instance().postMultipart(ServiceEndpoint::url(u"indates"_s), fields, {}, this,
                                         [this, job](const HttpResponse &response) { received(job, response); });
}

void ShopDownload::received(std::shared_ptr<Job> job, const HttpResponse &response)
{
    job->result.response = response;
    if (!response.isOk()) {
        qInfo().noquote() << u"indates: no good answer (status %1%2)"_s.arg(response.status).arg(
            response.errorText.isEmpty() ? QString() : u", "_s + response.errorText);
        finish(job, Outcome::Failed);
        return;
    }
    // A year of sales is tens of megabytes: read it where the window does not wait.
    QByteArray body = std::move(job->result.response.body);
    job->result.response.body.clear();
    m_reader.start([this, job, body = std::move(body)] {
        QString why;
        auto batches = std::make_shared<std::optional<std::vector<Batch>>>(batchesOf(body, &why));
        QMetaObject::invokeMethod(
            this,
            [this, job, batches, why] {
                if (!*batches) {
                    qInfo().noquote() << "indates: not a list of batches, nothing replaced:" << why;
                    finish(job, Outcome::Failed);
                    return;
                }
                job->batches = std::move(**batches);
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
        QString error;
        if (!PendingReplacement::begin(state, &error)) {
            qWarning().noquote() << "indates: the replacement could not be noted, nothing replaced:" << error;
            finish(job, Outcome::Failed);
            return;
        }
        if (!SyncBoxes::empty(r.emptied, &error)) {
            qWarning().noquote() << "indates: the boxes could not be emptied:" << error;
            finish(job, Outcome::Unfinished);
            return;
        }
        if (r.variant != SyncVariant::ShopCreation) {
            auto add = [](const QString &lastid) {
                auto last = std::make_shared<AllLast>();
                last->lastid = lastid;
                last->auteur = u""_s;
                Boxes::getLasts()->add(BoxValue(std::static_pointer_cast<Record>(last)));
            };
            add(u"0"_s);
            if (!job->batches.empty()) {
                add(DownloadRules::textAt(job->batches.back().batch, "id").value_or(u""_s));
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "indates:" << e.message();
        finish(job, PendingReplacement::isPending() ? Outcome::Unfinished : Outcome::Failed);
        return;
    }
    job->rules = std::make_unique<DownloadRules>(r.variant, r.upid);
    applySlice(job);
}

void ShopDownload::applySlice(std::shared_ptr<Job> job)
{
    QElapsedTimer clock;
    clock.start();
    try {
        while (job->next < job->batches.size()) {
            if (s_stopAfterBatches >= 0 && job->result.batches >= s_stopAfterBatches) {
                // As if the program ended here: what lived only in memory goes too.
                job->rules->discard();
                m_active.reset();
                job->hold.release();
                return;
            }
            Batch &batch = job->batches[job->next++];
            for (const Json &change : batch.changes) {
                const QString table = *DownloadRules::textAt(change, "table");
                const QString action = *DownloadRules::textAt(change, "action");
                for (const Json &row : *change.find("data")) {
                    job->rules->apply(table, action, row, batch.batch);
                }
            }
            batch.changes = nullptr;
            auto ack = std::make_shared<AllIndate>();
            ack->upid = *DownloadRules::textAt(batch.batch, "upid");
            ack->inid = job->request.upid;
            Boxes::getIndates()->add(BoxValue(std::static_pointer_cast<Record>(ack)));
            ++job->result.batches;
            if (clock.elapsed() >= sliceMs && job->next < job->batches.size()) {
                QTimer::singleShot(0, this, [this, job] { applySlice(job); });
                return;
            }
        }
        job->rules->flush();
    } catch (const BoxError &e) {
        // A box that is not open: the replacement stays noted, and the next
        // start or synchronisation finishes it.
        qWarning().noquote() << "indates:" << e.message();
        job->rules->discard();
        job->rules.reset();
        job->batches.clear();
        finish(job, Outcome::Unfinished);
        return;
    }
    job->rules.reset();
    job->batches.clear();
    finish(job, complete(job));
}

ShopDownload::Outcome ShopDownload::complete(std::shared_ptr<Job> job)
{
    const Request &r = job->request;
    try {
        if (job->keptAccount && !hasMember(r.session.uid)) {
            auto team = std::make_shared<AllTeam>();
            for (int n = 0; n < team->fieldCount(); ++n) {
                team->setField(n, job->keptAccount->value(n));
            }
            Box *teams = Boxes::getTeams();
            if (teams->add(BoxValue(std::static_pointer_cast<Record>(team))) >= 0) {
                ChangeRequest change(r.upid, u"updates"_s);
                change.changes = {{u"team"_s, u"create"_s, RecordMap::ofFields(*team, kTeamFields),
                                   QString::number(team->boxKey())}};
                Session session = r.session;
                QString error;
                if (!ChangeSender::queue(change, session, &error)) {
                    qWarning().noquote() << "indates: the member account could not be queued:" << error;
                }
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "indates:" << e.message();
        return Outcome::Unfinished;
    }
    bool saved = true;
    Preferences &prefs = Preferences::instance();
    for (const auto &[key, value] : r.preferences) {
        saved = prefs.setString(key, value) && saved;
    }
    QString error;
    if (saved && !prefs.filePath().isEmpty()) {
        // The file is synced as it is replaced; its folder must keep the new name too.
        saved = BoxStore::instance()->fileSystem()->syncDirectory(QFileInfo(prefs.filePath()).absolutePath(), &error);
        if (!saved) {
            qWarning().noquote() << "indates: the preferences' folder could not be synced:" << error;
        }
    }
    BoxStore::instance()->syncNow();
    if (!saved) {
        // Memory holds them: the shop works now, and the next start finishes the step.
        qWarning() << "indates: the preferences were not saved; the replacement stays noted";
        return Outcome::Unfinished;
    }
    if (!PendingReplacement::end(&error)) {
        qWarning().noquote() << "indates: the replacement's note could not be removed:" << error;
        return Outcome::Unfinished;
    }
    return Outcome::Replaced;
}

bool ShopDownload::outdated(const Job &job) const
{
    return job.request.generation && !SessionWork::instance().isCurrent(*job.request.generation);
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
