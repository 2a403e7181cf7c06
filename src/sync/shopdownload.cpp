#include "sync/shopdownload.h"

#include "models/boxes.h"
#include "models/records.h"
#include "platform/net/changesender.h"
#include "platform/net/connectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/net/serviceendpoint.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/syncboxes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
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

// The field values of the user's first account in "teamse", to add back.
std::optional<QStringList> memberAccount(const QString &uid)
{
    std::optional<QStringList> values;
    Boxes::getTeams()->forEachValue([&](const BoxValue &v) {
        auto team = v.as<AllTeam>();
        if (values || !team || team->uid != uid) {
            return;
        }
        QStringList fields;
        for (int n = 0; n < team->fieldCount(); ++n) {
            fields.append(team->field(n));
        }
        values = fields;
    });
    return values;
}

} // namespace

struct ShopDownload::Job {
    Request request;
    QPointer<QObject> context;
    bool hasContext = false;
    Done done;
    Result result;
    std::optional<Json> batches;
    std::size_t next = 0;
    std::unique_ptr<DownloadRules> rules;
    std::optional<QStringList> keptAccount;
};

ShopDownload::ShopDownload(QObject *parent)
    : QObject(parent)
{
}

ShopDownload &ShopDownload::instance()
{
    static QPointer<ShopDownload> s_instance;
    if (!s_instance) {
        s_instance = new ShopDownload(QCoreApplication::instance());
    }
    return *s_instance;
}

void ShopDownload::run(Request request, QObject *context, Done done)
{
    auto job = std::make_shared<Job>();
    job->request = std::move(request);
    job->context = context;
    job->hasContext = context != nullptr;
    job->done = std::move(done);
    Connectivity::instance().check(this, [this, job](bool reachable) {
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
    std::optional<Json> answer = JsonText::read(response.body);
    if (!answer || !answer->is_array()) {
        qInfo() << "indates: the answer is not a list of batches; nothing replaced";
        finish(job, Outcome::Failed);
        return;
    }
    job->result.response.body.clear(); // the decoded answer is all that is needed now
    job->batches = std::move(answer);

    const Request &r = job->request;
    try {
        if (r.emptied.contains(u"teamse"_s) && !r.session.uid.isEmpty()) {
            job->keptAccount = memberAccount(r.session.uid);
        }
        QString error;
        if (!SyncBoxes::empty(r.emptied, &error)) {
            qWarning().noquote() << "indates: the boxes could not be emptied:" << error;
            finish(job, Outcome::Failed);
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
            if (!job->batches->empty()) {
                add(DownloadRules::textAt(job->batches->back(), "id").value_or(u""_s));
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "indates:" << e.message();
        finish(job, Outcome::Failed);
        return;
    }
    job->rules = std::make_unique<DownloadRules>(r.variant, r.upid);
    applySlice(job);
}

void ShopDownload::applySlice(std::shared_ptr<Job> job)
{
    QElapsedTimer clock;
    clock.start();
    const Json &batches = *job->batches;
    try {
        while (job->next < batches.size()) {
            const Json &batch = batches[job->next++];
            std::optional<Json> changes;
            const auto data = batch.is_object() ? batch.find("data") : batch.end();
            if (data != batch.end() && data->is_string()) {
                // Read in place: the answer's own parse has checked the text's UTF-8,
                // so going through a QString and back would give the same bytes.
                const std::string &text = data->get_ref<const std::string &>();
                changes = JsonText::read(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
            } else if (const auto number = DownloadRules::textAt(batch, "data")) {
                changes = JsonText::read(number->toUtf8());
            }
            if (!changes || !changes->is_array()) {
                qInfo() << "indates: batch" << job->next << "skipped: its data is not a list of changes";
                continue;
            }
            for (const Json &change : *changes) {
                const auto table = DownloadRules::textAt(change, "table");
                const auto action = DownloadRules::textAt(change, "action");
                const auto rows = change.is_object() ? change.find("data") : change.end();
                if (!table || !action || rows == change.end() || !rows->is_array()) {
                    continue;
                }
                for (const Json &row : *rows) {
                    job->rules->apply(*table, *action, row, batch);
                }
            }
            auto ack = std::make_shared<AllIndate>();
            ack->upid = DownloadRules::textAt(batch, "upid").value_or(u""_s);
            ack->inid = job->request.upid;
            Boxes::getIndates()->add(BoxValue(std::static_pointer_cast<Record>(ack)));
            ++job->result.batches;
            if (clock.elapsed() >= sliceMs && job->next < batches.size()) {
                QTimer::singleShot(0, this, [this, job] { applySlice(job); });
                return;
            }
        }
        job->rules->flush();
    } catch (const BoxError &e) {
        qWarning().noquote() << "indates:" << e.message();
    }

    job->rules.reset();
    job->batches.reset();
    if (job->keptAccount && !hasMember(job->request.session.uid)) {
        auto team = std::make_shared<AllTeam>();
        for (int n = 0; n < team->fieldCount(); ++n) {
            team->setField(n, job->keptAccount->value(n));
        }
        try {
            Box *teams = Boxes::getTeams();
            if (teams->add(BoxValue(std::static_pointer_cast<Record>(team))) >= 0) {
                ChangeRequest change(job->request.upid, u"updates"_s);
                change.changes = {{u"team"_s, u"create"_s, RecordMap::ofFields(*team, kTeamFields),
                                   QString::number(team->boxKey())}};
                Session session = job->request.session;
                QString error;
                if (!ChangeSender::queue(change, session, &error)) {
                    qWarning().noquote() << "indates: the member account could not be queued:" << error;
                }
            }
        } catch (const BoxError &e) {
            qWarning().noquote() << "indates:" << e.message();
        }
    }
    finish(job, Outcome::Replaced);
}

void ShopDownload::finish(std::shared_ptr<Job> job, Outcome outcome)
{
    job->result.outcome = outcome;
    if (!job->done || (job->hasContext && !job->context)) {
        return;
    }
    job->done(job->result);
}
