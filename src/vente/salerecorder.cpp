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

void SaleRecorder::record(SaleWriter::Draft draft, QWidget *screen, Done done)
{
    const Session session = Session::read();
    QPointer<QWidget> guard(screen);
    auto shared = std::make_shared<SaleWriter::Draft>(std::move(draft));
    Connectivity::instance().check(this, [this, session, guard, shared, done](bool online) {
        Result result;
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
        ChangeRequest request = SaleWriter::request(*written, session);
        request.online = online;
        ChangeSender::send(std::move(request), this, [guard, done, result](const ChangeOutcome &outcome) mutable {
            result.outcome = outcome;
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
