#include "vente/salerecorder.h"

#include "crm/achat.h"
#include "models/allvente.h"
#include "navigation/navigator.h"
#include "platform/net/changesender.h"
#include "platform/net/connectivity.h"
#include "platform/net/session.h"

#include <QCoreApplication>
#include <QDebug>

using namespace Qt::StringLiterals;

SaleRecorder::SaleRecorder(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("saleRecorder"));
}

SaleRecorder &SaleRecorder::instance()
{
    static QPointer<SaleRecorder> recorder;
    if (!recorder) {
        recorder = new SaleRecorder(QCoreApplication::instance());
    }
    return *recorder;
}

void SaleRecorder::openReceipt(const std::shared_ptr<AllVente> &vente)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->pushFromBottom(new Achat(vente, 1));
    }
}

void SaleRecorder::record(SaleWriter::Draft draft, QWidget *screen, Done done, Companions companions)
{
    ++m_started;
    const Session session = Session::read();
    QPointer<QWidget> guard(screen);
    auto shared = std::make_shared<SaleWriter::Draft>(std::move(draft));
    Connectivity::instance().check(this, [this, session, guard, shared, done, companions](bool online) {
        Result result;
        auto requests = std::make_shared<QList<ChangeRequest>>();
        if (companions.before && !companions.before(*shared, session, requests.get())) {
            result.error = u"not stored"_s;
            if (guard && done) {
                done(result);
            }
            return;
        }
        // A sale the store refuses is told to the cashier by the store.
        std::optional<SaleWriter::Written> written = SaleWriter::write(*shared, session.uid);
        if (!written) {
            result.error = u"not stored"_s;
            qWarning().noquote() << "sale" << shared->upid << "not stored";
            if (guard && done) {
                done(result);
            }
            return;
        }
        result.vente = written->vente;
        result.items = written->items;
        const qsizetype saleAt = requests->size();
        requests->append(SaleWriter::request(*written, session));
        if (companions.after) {
            companions.after(*written, session, requests.get());
        }
        for (ChangeRequest &request : *requests) {
            request.online = online;
        }
        auto saleOutcome = std::make_shared<ChangeOutcome>();
        sendInOrder(requests, saleAt, saleOutcome, [guard, done, result, saleOutcome]() mutable {
            result.outcome = *saleOutcome;
            if (!guard) {
                return;
            }
            if (done) {
                done(result);
            }
            openReceipt(result.vente);
        });
    });
}

void SaleRecorder::sendInOrder(std::shared_ptr<QList<ChangeRequest>> requests, qsizetype saleAt,
                               std::shared_ptr<ChangeOutcome> saleOutcome, std::function<void()> done)
{
    if (requests->isEmpty()) {
        done();
        return;
    }
    ChangeRequest next = requests->takeFirst();
    ChangeSender::send(std::move(next), this,
                       [this, requests, saleAt, saleOutcome, done](const ChangeOutcome &outcome) {
                           if (saleAt == 0) {
                               *saleOutcome = outcome;
                           }
                           sendInOrder(requests, saleAt - 1, saleOutcome, done);
                       });
}
