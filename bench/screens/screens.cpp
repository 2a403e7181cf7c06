/*
 * Opens six screens one after another and times each, returning their names and milliseconds in
 * call order. Each screen comes from a factory lambda and is resized to 1124 by 800. It is drawn
 * offscreen, given one pass of the event loop, and drawn again. Then it is destroyed before the
 * next one is made. waitForDrop and builtCount are separate helpers with no state shared with the
 * timing.
 */
#include "screens.h"

#include "crm/achat.h"
#include "models/allcaisse.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "shop/analytics.h"
#include "shop/chart.h"
#include "shop/statistiques.h"
#include "shop/team.h"
#include "store/box.h"
#include "vente/valid_caisse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace BenchScreens {

std::vector<Opened> openEach(const QString &uid, const QString &sessionStart, const QString &sessionEnd)
{
    std::vector<Opened> out;
    const auto open = [&out](const char *name, const std::function<QWidget *()> &make) {
        QElapsedTimer t;
        t.start();
        // The screen is owned here so it is deleted before the next one is made; make must return
        // a non-null widget, since resize is called unchecked.
        std::unique_ptr<QWidget> screen(make());
        screen->resize(1124, 800);
        screen->grab();
        QCoreApplication::processEvents(); // what a screen queues for after its first view
        screen->grab();
        // The time is read before the deletion, so tearing the screen down is not counted.
        out.push_back({name, double(t.nsecsElapsed()) / 1e6});
        screen.reset();
        // Delivers the deleteLater requests posted while the screen lived, so they are freed
        // within this screen's turn rather than during the next timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    open("statistics", [] { return new Analytics; });
    open("month's transactions", [] {
        // The busiest month of sales, as a tap on its row opens it.
        const QList<Analytics::MonthGroup> months = Analytics::groupByMonth(Boxes::getMonthEntries(1));
        // On equal sizes the first month wins; on an empty list busiest is end, so records stays
        // empty and the label is an empty QString.
        const auto busiest = std::max_element(months.begin(), months.end(), [](const auto &a, const auto &b) {
            return a.keys.size() < b.keys.size();
        });
        Boxes::Ventes records;
        if (busiest != months.end()) {
            for (const qint64 key : busiest->keys) {
                records.append(Boxes::getVentes()->get(BoxKey(std::uint32_t(key))).as<AllVente>());
            }
        }
        return new Statistiques(records, busiest != months.end() ? busiest->label : QString(), 1);
    });
    // Capturing by reference holds because open calls the lambda at once, while uid is still
    // alive.
    open("member page", [&uid] {
        auto member = std::make_shared<AllUser>();
        member->uid = uid;
        member->nom = QStringLiteral("Membre");
        return new Team(member);
    });
    open("session validation", [&] {
        auto opening = std::make_shared<AllCaisse>();
        opening->cid = QStringLiteral("bench-session");
        opening->auteur = uid;
        opening->datec = sessionStart;
        opening->etat = QStringLiteral("0");
        auto closing = std::make_shared<AllCaisse>();
        // vcid ties the closing record to the opening one through its cid.
        closing->vcid = opening->cid;
        closing->auteur = uid;
        closing->datec = sessionEnd;
        closing->etat = QStringLiteral("1");
        return new ValidCaisse(closing, opening);
    });
    open("reports page", [] { return new Chart; });
    open("receipt from a list", [&] {
        const Boxes::Ventes session = Boxes::getVenteTodaysCaissec(sessionStart, sessionEnd, uid);
        // The last sale of the session is looked up by its vid; with no sale, or a null lookup, a
        // blank AllVente is used so Achat always receives a record.
        std::shared_ptr<AllVente> sale = session.isEmpty() ? nullptr : Boxes::getVente(session.last()->vid);
        if (!sale) {
            sale = std::make_shared<AllVente>();
        }
        return new Achat(sale, 0);
    });
    return out;
}

void waitForDrop()
{
    QEventLoop loop;
    QTimer::singleShot(9000, &loop, &QEventLoop::quit); // past the store's longest wait between looks
    loop.exec();
}

std::size_t builtCount(const Box *box)
{
    std::size_t n = 0;
    // Counts over indices 0 to length minus one; for example, a box of 5 entries with 2 built
    // returns 2.
    for (std::size_t i = 0; i < std::size_t(box->length()); ++i) {
        n += box->isBuilt(i) ? 1 : 0;
    }
    return n;
}

} // namespace BenchScreens
