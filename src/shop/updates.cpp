#include "shop/updates.h"

#include "common/viewkit.h"
#include "models/boxes.h"
#include "models/recordtext.h"
#include "navigation/alerts.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "platform/net/connectivity.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "startup.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "sync/openorders.h"
#include "sync/outbox.h"
#include "sync/pendingreplacement.h"
#include "sync/pendingshopedit.h"
#include "sync/queueupload.h"
#include "sync/shopdownload.h"
#include "sync/syncboxes.h"
#include "vente/busyindicator.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MakeUpdates::MakeUpdates(QWidget *parent)
    : QWidget(parent)
    , upid(RecordText::newId())
    , m_generation(SessionWork::instance().generation())
{
    setObjectName(u"makeUpdatesWidget"_s);
    setAutoFillBackground(true);
    ViewKit::fillBackground(this, Qt::white);
    auto *column = new QVBoxLayout(this);
    // Stroke width 4: BusyIndicator draws a pen of an eighth of its diameter.
    auto *ring = new BusyIndicator(32, QColor(0xFF003FA2), this);
    ring->setObjectName(u"syncBusyIndicator"_s);
    // A year of data takes many seconds: the ring fills as the answer comes
    // in, then again as its batches are applied; it turns while neither is known.
    connect(&ShopDownload::instance(), &ShopDownload::progressed, ring,
            [ring](ShopDownload::Stage, qint64 done, qint64 total) {
                ring->setProgress(total > 0 ? qreal(done) / qreal(total) : -1);
            });
    column->addStretch();
    column->addWidget(ring, 0, Qt::AlignCenter);
    column->addStretch();
    // Started as soon as the screen exists, once the opener has pushed it.
    QTimer::singleShot(0, this, &MakeUpdates::makeUpdates);
}

QString MakeUpdates::failureText(const QString &diskError)
{
    const QString text = u"Synchronisation impossible : vos données sont conservées."_s;
    return diskError.isEmpty() ? text : text + u"\n"_s + Startup::writeFailureText(diskError);
}

void MakeUpdates::confirmOpenOrders(QObject *context, std::function<void(bool)> done)
{
    QList<int> tables;
    try {
        tables = OpenOrders::tableNumbers();
    } catch (const BoxError &e) {
        qWarning().noquote() << "open orders:" << e.message();
    }
    if (tables.isEmpty()) {
        QTimer::singleShot(0, context, [done] { done(true); });
        return;
    }
    Alerts::Alert alert;
    alert.text = OpenOrders::warning(tables);
    alert.buttons = {u"Annuler"_s, u"Continuer"_s};
    alert.warningIcon = true;
    Alerts::show(alert, context, [done](int button) { done(button == 1); });
}

void MakeUpdates::makeUpdates()
{
    SessionWork::instance().whenIdle(this, [this] {
        if (!SessionWork::instance().isCurrent(m_generation)) {
            qInfo() << "synchronisation: not started, the session it was opened in is over";
            return;
        }
        m_hold = SessionWork::instance().hold(u"synchronisation"_s);
        // The shop as its editor last left it, when the disk refused it then;
        // refused again, the synchronisation's own writes will say so.
        if (QString why; !PendingShopEdit::apply(&why)) {
            qWarning().noquote() << "synchronisation: the shop editor's values stay noted:" << why;
        }
        session = Session::read();
        run();
    });
}

void MakeUpdates::run()
{
    Connectivity::instance().check(this, [this](bool reachable) {
        if (!reachable) {
            wayOut(true);
            return;
        }
        bool queueEmpty = true;
        try {
            queueEmpty = Boxes::getUpdates()->length() == 0;
            // A replacement cut short is finished by a whole download,
            // whatever "indates" holds after it.
            indatesWasEmpty = Boxes::getIndates()->length() == 0 || PendingReplacement::isPending();
        } catch (const BoxError &e) {
            qWarning().noquote() << "synchronisation:" << e.message();
            wayOut(false);
            return;
        }
        if (!queueEmpty && !indatesWasEmpty) {
            upload(); // no download follows: nothing kept here can be lost
            return;
        }
        confirmOpenOrders(this, [this, queueEmpty](bool goOn) {
            if (!goOn) {
                Navigator::instance()->replaceWithHome();
                return;
            }
            queueEmpty ? makeIndates() : upload();
        });
    });
}

void MakeUpdates::upload()
{
    QueueUpload::run(session.shopid, upid, session, this, [this](const QueueUpload::Result &result) {
        if (!result.ok) {
            wayOut(false, result.diskError);
            return;
        }
        if (indatesWasEmpty) {
            makeIndates();
            return;
        }
        // No download follows: the changes whose end waits for the disk (an
        // acknowledgement or a queue it refused) end here, as a download's
        // start ends them; while the disk still refuses, say why.
        if (QString why; Outbox::pending() > 0 && Outbox::recover(&why) < 0) {
            wayOut(false, why);
            return;
        }
        end();
    });
}

void MakeUpdates::makeIndates()
{
    ShopDownload::Request request;
    request.variant = SyncVariant::Synchronisation;
    request.upid = upid;
    request.session = session;
    request.shopid = session.shopid;
    request.emptied = SyncBoxes::synchronisation();
    request.preferences = {{u"connect"_s, Startup::loggedInMarker()}};
    // A member of the shop (an account of her phone, none of her uid) is
    // not signed in by it: that account decides at the shop's login.
    request.asMember = {{u"connect"_s, Logout::loggedOutMarker()}};
    // A replacement left unfinished (a switch or a download whose
    // preferences the disk refused) is finished for the shop it noted, with
    // the preferences it promised: the file may still name the shop before.
    PendingReplacement::resumeInto(&request.shopid, &request.preferences);
    request.session.shopid = request.shopid;
    request.generation = m_generation;
    // Once sent, the download ends the synchronisation whatever became of this screen.
    ShopDownload::instance().run(request, nullptr, [](const ShopDownload::Result &result) {
        switch (result.outcome) {
        case ShopDownload::Outcome::Replaced:
            if (!result.memberPhone.isEmpty()) {
                SessionWork::instance().sessionChanged(); // signed out, as by a logout
                if (Navigator *nav = Navigator::instance()) {
                    nav->replaceAll(Register::forMember(result.memberPhone));
                }
                return;
            }
            if (Navigator *nav = Navigator::instance()) {
                nav->replaceWithHome();
            }
            return;
        case ShopDownload::Outcome::Offline:
            wayOut(true);
            return;
        case ShopDownload::Outcome::Failed:
        case ShopDownload::Outcome::Unfinished:
            wayOut(false, result.diskError);
            return;
        case ShopDownload::Outcome::Busy:
            endOnHome(Alerts::waitText());
            return;
        case ShopDownload::Outcome::Outdated:
            return; // the session this screen served is over: nothing to show
        }
    });
}

void MakeUpdates::end()
{
    if (!SessionWork::instance().isCurrent(m_generation)) {
        return;
    }
    if (QString error; !Preferences::instance().setString(u"connect"_s, Startup::loggedInMarker(), &error)) {
        qWarning().noquote() << "synchronisation: the preferences were not saved:" << error;
        wayOut(false, error.isEmpty() ? u"the preferences could not be saved"_s : error);
        return;
    }
    Navigator::instance()->replaceWithHome(); // deletes this screen
}

void MakeUpdates::wayOut(bool offline, const QString &diskError)
{
    if (offline) {
        if (Navigator *nav = Navigator::instance()) {
            nav->replaceWithHome(); // deletes this screen
        }
        Alerts::noInternet();
        return;
    }
    endOnHome(failureText(diskError));
}

void MakeUpdates::endOnHome(const QString &alertText)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->replaceWithHome(); // deletes this screen
    }
    Alerts::Alert alert;
    alert.text = alertText;
    alert.buttons = {u"Sortir"_s};
    alert.warningIcon = true;
    Alerts::show(alert);
}
