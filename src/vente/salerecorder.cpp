#include "vente/salerecorder.h"

#include "crm/achat.h"
#include "models/allventab.h"
#include "models/allvente.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/net/connectivity.h"
#include "platform/net/session.h"
#include "platform/prefs/preferences.h"
#include "sync/changesender.h"
#include "sync/sessionwork.h"
#include "sync/shopdownload.h"

#include <QCoreApplication>
#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// Where a recording's receipt may open when it ends: over the page the sale
// came from, while that page is still on the stack and the session that
// made the sale is still the signed-in one. A logout writes `connect`
// (and pushes the login screen over the page), a shop switch or another
// sign-in changes the session's preferences: after either, nothing opens.
class ReceiptPlace
{
public:
    ReceiptPlace(QWidget *screen, const Session &session)
        : m_session(session)
        , m_connect(Preferences::instance().getString(u"connect"_s))
    {
        Navigator *nav = Navigator::instance();
        QWidget *page = nav ? nav->pageOf(screen) : nullptr;
        m_onStack = page != nullptr;
        m_page = m_onStack ? page : screen;
    }

    bool stillThere() const
    {
        if (!m_page) {
            return false;
        }
        const Session now = Session::read();
        if (now.token != m_session.token || now.uid != m_session.uid || now.shopid != m_session.shopid
            || Preferences::instance().getString(u"connect"_s) != m_connect) {
            return false;
        }
        Navigator *nav = Navigator::instance();
        return !m_onStack || (nav && nav->pages().contains(m_page.data()));
    }

private:
    QPointer<QWidget> m_page;
    bool m_onStack = false;
    Session m_session;
    QString m_connect;
};

} // namespace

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

SaleRecorder::Cart SaleRecorder::Cart::ofScreen()
{
    static quint64 made = 0;
    return {u"cart/"_s + QString::number(++made), nullptr};
}

SaleRecorder::Cart SaleRecorder::Cart::ofOrder(std::shared_ptr<AllVentab> order)
{
    if (!order) {
        return {};
    }
    const QString key
        = order->vtid.isEmpty() ? u"ventab#"_s + QString::number(order->boxKey()) : u"ventab/"_s + order->vtid;
    return {key, std::move(order)};
}

SaleRecorder::Stage SaleRecorder::stage(const Cart &cart) const
{
    if (cart.isNull()) {
        return Stage::Open;
    }
    if (m_recording.contains(cart.key)) {
        return Stage::Recording;
    }
    if (cart.order) {
        return cart.order->vid.isEmpty() ? Stage::Open : Stage::Recorded;
    }
    return m_recorded.contains(cart.key) ? Stage::Recorded : Stage::Open;
}

void SaleRecorder::finish(const Cart &cart, bool stored)
{
    m_recording.remove(cart.key);
    if (m_recording.isEmpty()) {
        m_hold.release();
    }
    if (stored && !cart.order) {
        m_recorded.insert(cart.key);
    }
    emit cartChanged(cart.key);
}

void SaleRecorder::openReceipt(const std::shared_ptr<AllVente> &vente)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->pushFromBottom(new Achat(vente, 1));
    }
}

bool SaleRecorder::record(SaleWriter::Draft draft, const Cart &cart, QWidget *screen, Done done, Companions companions)
{
    if (cart.isNull()) {
        qWarning().noquote() << "sale" << draft.upid << "not started: it names no cart";
        return false;
    }
    if (const Stage now = stage(cart); now != Stage::Open) {
        qWarning().noquote() << "sale" << draft.upid << "not started: its cart is"
                             << (now == Stage::Recording ? "being recorded" : "paid");
        return false;
    }
    // A download is replacing the boxes (a new shop's, its dialog closed): a
    // sale now would land among the other shop's records and, queued, go up
    // under it. The cart stays open for when the download has ended.
    if (ShopDownload::instance().isRunning()) {
        qWarning().noquote() << "sale" << draft.upid << "not started: the shop's data is being replaced";
        Alerts::Alert alert;
        alert.text = Alerts::waitText();
        alert.buttons = {u"OK"_s};
        Alerts::show(alert);
        return false;
    }
    m_recording.insert(cart.key);
    if (!m_hold.isHeld()) {
        m_hold = SessionWork::instance().hold(u"sale"_s);
    }
    emit cartChanged(cart.key);
    const Session session = Session::read();
    QPointer<QWidget> guard(screen);
    const ReceiptPlace place(screen, session);
    auto shared = std::make_shared<SaleWriter::Draft>(std::move(draft));
    Connectivity::instance().check(this, [this, cart, session, guard, place, shared, done, companions](bool online) {
        Result result;
        QList<ChangeRequest> requests;
        if (companions.before && !companions.before(*shared, session, &requests)) {
            result.error = u"not stored"_s;
            finish(cart, false);
            if (guard && done) {
                done(result);
            }
            return;
        }
        // Every change is noted before the first record is stored, then
        // the records are stored in order (ChangeSender::sendAll).
        auto written = std::make_shared<SaleWriter::Written>(SaleWriter::prepare(*shared, session.uid));
        const qsizetype saleAt = requests.size();
        ChangeRequest sale = SaleWriter::request(*written, session);
        // A sale the store refuses is told to the cashier by the store.
        sale.store = [written] { return SaleWriter::store(*written); };
        requests.append(std::move(sale));
        if (companions.after) {
            companions.after(*written, session, &requests);
        }
        for (ChangeRequest &request : requests) {
            request.online = online;
        }
        ChangeSender::sendAll(std::move(requests), this,
                              [this, cart, guard, place, done, written, saleAt,
                               upid = shared->upid](const QList<ChangeOutcome> &outcomes) {
                                  Result result;
                                  result.outcome = outcomes.value(saleAt);
                                  const bool stored = result.outcome.stored;
                                  if (stored) {
                                      result.vente = written->vente;
                                      result.items = written->items;
                                  } else {
                                      result.error = u"not stored"_s;
                                      qWarning().noquote() << "sale" << upid << "not stored";
                                  }
                                  finish(cart, stored);
                                  if (guard && done) {
                                      done(result);
                                  }
                                  if (stored && place.stillThere()) {
                                      openReceipt(result.vente);
                                  }
                              });
    });
    return true;
}
