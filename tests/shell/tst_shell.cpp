/*
 * Drives the shell's widgets under Qt Test: Home's sidebar entries for each business type and
 * role, the manager-only entries gated by the user's team record, page lifetimes and logout, then
 * Navigator's pile of dialogs, bottom sheets, covering pages and in-window alerts. Every test
 * starts from init, which pins the clock and builds a temporary data directory, a record store and
 * preferences on it, and a shown 1224×800 Navigator; cleanup tears these down in the reverse
 * order. Preferences and team records are written before showHome, since Home reads them when it
 * is built. Entries are found by object name ("navEntry1Button" up to Home::pageCount, and
 * "logoutButton"), so those names are part of what is tested.
 */
#include "common/clock.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "navigation/src/navbar.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "recordstore.h"
#include "tempdatadir.h"
#include "temppreferences.h"
#include "testrecords.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The signed-in user's uid: tests store it as the "uid" preference and give team records the same
// uid, and a record is matched to the user by this exact string.
const QString kUid = u"1716000000000"_s;

// A team record complete enough for Home to read; only uid and role vary between tests, and the
// role is compared exactly as written (see managerEntries_data).
std::shared_ptr<AllTeam> teamRecord(const QString &uid, const QString &role)
{
    auto t = blankRecord<AllTeam>();
    t->tid = u"1"_s;
    t->uid = uid;
    t->telephone = u"771234567"_s;
    t->actif = u"1"_s;
    t->lastpass = u"1"_s;
    t->role = role;
    return t;
}
} // namespace

// Each slot works on the fields init creates afresh, so no state passes from one test to the next.
class TestShell : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary directory the store and preferences write into; it must outlive both,
    // which is why cleanup resets it after them.
    std::unique_ptr<TempDataDir> dir;
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<TempPreferences> prefs;
    std::unique_ptr<Navigator> nav;

    // Appends to the teams box, so calls made in order give the box order that managerEntries
    // relies on when several records share a uid.
    void addTeam(const QString &uid, const QString &role)
    {
        Boxes::getTeams()->add(BoxValue(teamRecord(uid, role)));
    }

    // Replaces every page with a new Home and returns it, or null when the current page is not a
    // Home; callers QVERIFY the result before using it.
    Home *showHome()
    {
        nav->replaceWithHome();
        auto *home = qobject_cast<Home *>(nav->currentPage());
        if (home) {
            home->show();
        }
        return home;
    }

    // n is 1-based, from 1 to Home::pageCount; the result is null when no entry bears that object
    // name.
    static NavBarItem *entry(Home *home, int n)
    {
        return home->findChild<NavBarItem *>(u"navEntry%1Button"_s.arg(n));
    }

    // Clicks each entry from first to last and reads the page on view right after the click, so
    // the page switch must happen synchronously. A missing or hidden entry is recorded as "-" and
    // not clicked: with entries 4 and 5 hidden the result is {"Dashboards", "Customer", "Stock",
    // "-", "-"}.
    static QStringList visitAll(Home *home)
    {
        QStringList classes;
        for (int n = 1; n <= Home::pageCount; ++n) {
            NavBarItem *item = entry(home, n);
            if (!item || item->isHidden()) {
                classes << u"-"_s;
                continue;
            }
            QTest::mouseClick(item, Qt::LeftButton);
            classes << QString::fromLatin1(home->pageOnView()->metaObject()->className());
        }
        return classes;
    }

private slots:
    void init()
    {
        // The fixed time keeps every time stamp the pages read from Clock the same from run to
        // run.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)).toMSecsSinceEpoch());
        // The directory comes first because the store and the preferences are opened on its path.
        dir = std::make_unique<TempDataDir>();
        store = std::make_unique<RecordStore>(dir->path());
        prefs = std::make_unique<TempPreferences>(dir->path());
        nav = std::make_unique<Navigator>();
        // A real size and a shown window let the geometry checks (a dialog's centre, a bottom
        // sheet's edge, a slide-in's end position) compare against fixed rectangles.
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // A handler installed by one test would otherwise answer the next test's alerts.
        Alerts::resetHandler();
        nav.reset();
        // Pages closed with deleteLater are destroyed here, while the store and preferences they
        // may still read exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        prefs.reset();
        store.reset();
        dir.reset();
        Clock::reset();
    }

    // ---- Home ----

    void pageLists_data()
    {
        // A null string in typebise or role means the preference is left unset rather than set to
        // an empty value.
        QTest::addColumn<QString>("typebise");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("pages");
        const QStringList shopOwner{u"Dashboards"_s, u"Customer"_s, u"Stock"_s, u"Setting"_s, u"Chart"_s};
        const QStringList shop{u"Dashboards"_s, u"Customer"_s, u"Stock"_s, u"Boutique"_s, u"Chart"_s};
        const QStringList restoOwner{u"Resto"_s, u"Customer"_s, u"Carte"_s, u"Setting"_s, u"Chart"_s};
        const QStringList resto{u"Resto"_s, u"Customer"_s, u"Carte"_s, u"Boutique"_s, u"Chart"_s};
        // The rows show the rules: role "4" gets Setting as the fourth entry, any other role or
        // none gets Boutique; typebise "5" puts Resto and Carte in place of Dashboards and Stock,
        // while "4" and an unset type give the shop's pages.
        QTest::newRow("shop, owner") << u"1"_s << u"4"_s << shopOwner;
        QTest::newRow("shop, seller") << u"1"_s << u"3"_s << shop;
        QTest::newRow("shop, no role") << u"1"_s << QString() << shop;
        QTest::newRow("pharmacy, owner") << u"4"_s << u"4"_s << shopOwner;
        QTest::newRow("no business type") << QString() << u"4"_s << shopOwner;
        QTest::newRow("restaurant, owner") << u"5"_s << u"4"_s << restoOwner;
        QTest::newRow("restaurant, seller") << u"5"_s << u"3"_s << resto;
        QTest::newRow("restaurant, no role") << u"5"_s << QString() << resto;
    }

    void pageLists()
    {
        QFETCH(QString, typebise);
        QFETCH(QString, role);
        QFETCH(QStringList, pages);
        prefs->setString(u"uid"_s, kUid);
        if (!typebise.isNull()) {
            prefs->setString(u"typebise"_s, typebise);
        }
        if (!role.isNull()) {
            prefs->setString(u"role"_s, role);
        }
        // A Gerant team record for the user, so that entries 4 and 5 are shown and visitAll can
        // reach them.
        addTeam(kUid, u"Gerant"_s);
        Home *home = showHome();
        QVERIFY(home);
        // The first entry's page is the one on view as soon as Home opens, before any click.
        QCOMPARE(QString::fromLatin1(home->pageOnView()->metaObject()->className()), pages.constFirst());
        QCOMPARE(visitAll(home), pages);
    }

    // The entries are bare icons: each is named by its tooltip and, for a
    // screen reader, its accessible name.
    void entryNames_data()
    {
        QTest::addColumn<QString>("typebise");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("shop, owner") << u"1"_s << u"4"_s
                                     << QStringList{u"Ventes"_s, u"Clients"_s, u"Produits"_s, u"Paramètres"_s,
                                                    u"Rapports"_s};
        QTest::newRow("restaurant, seller")
            << u"5"_s << u"3"_s << QStringList{u"Ventes"_s, u"Clients"_s, u"Carte"_s, u"Boutiques"_s, u"Rapports"_s};
    }

    void entryNames()
    {
        QFETCH(QString, typebise);
        QFETCH(QString, role);
        QFETCH(QStringList, names);
        prefs->setString(u"uid"_s, kUid);
        prefs->setString(u"typebise"_s, typebise);
        prefs->setString(u"role"_s, role);
        addTeam(kUid, u"Gerant"_s);
        Home *home = showHome();
        QVERIFY(home);
        // The logout entry follows the page entries, so its name is appended and the loop reaches
        // it as the sixth item through its own object name.
        names << u"Déconnexion"_s;
        for (int n = 1; n <= names.size(); ++n) {
            NavBarItem *item = n <= Home::pageCount ? entry(home, n) : home->findChild<NavBarItem *>(u"logoutButton"_s);
            QVERIFY(item);
            QCOMPARE(item->toolTip(), names.at(n - 1));
            QCOMPARE(item->accessibleName(), names.at(n - 1));
        }
    }

    void managerEntries_data()
    {
        QTest::addColumn<QStringList>("teams"); // "uid:role" in box order
        QTest::addColumn<bool>("shown");
        // The rows show the check: only a record whose uid equals the user's and whose role is
        // exactly "Gerant" shows the entries (case and a trailing blank count), and when the user
        // has several records the first in box order decides.
        QTest::newRow("Gerant") << QStringList{kUid + u":Gerant"_s} << true;
        QTest::newRow("seller 3") << QStringList{kUid + u":3"_s} << false;
        QTest::newRow("Vendeur") << QStringList{kUid + u":Vendeur"_s} << false;
        QTest::newRow("lower case gerant") << QStringList{kUid + u":gerant"_s} << false;
        QTest::newRow("trailing blank") << QStringList{kUid + u":Gerant "_s} << false;
        QTest::newRow("no team record") << QStringList{} << false;
        QTest::newRow("another user's record") << QStringList{u"999:Gerant"_s} << false;
        QTest::newRow("first record decides, Gerant first")
            << QStringList{kUid + u":Gerant"_s, kUid + u":3"_s} << true;
        QTest::newRow("first record decides, seller first")
            << QStringList{kUid + u":3"_s, kUid + u":Gerant"_s} << false;
    }

    void managerEntries()
    {
        QFETCH(QStringList, teams);
        QFETCH(bool, shown);
        // The owner role "4" is set in preferences in every row, so the entries' visibility
        // depends on the team record alone.
        prefs->setString(u"uid"_s, kUid);
        prefs->setString(u"typebise"_s, u"1"_s);
        prefs->setString(u"role"_s, u"4"_s);
        for (const QString &t : std::as_const(teams)) {
            // Each item is split at its first colon: "999:Gerant" gives uid "999" and role
            // "Gerant".
            const qsizetype colon = t.indexOf(u':');
            addTeam(t.left(colon), t.mid(colon + 1));
        }
        Home *home = showHome();
        QVERIFY(home);
        // Entries 1 to 3 and the logout entry are shown whatever the team record says.
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(entry(home, n)->isVisible());
        }
        QCOMPARE(entry(home, 4)->isVisible(), shown);
        QCOMPARE(entry(home, 5)->isVisible(), shown);
        QVERIFY(home->findChild<NavBarItem *>(u"logoutButton"_s)->isVisible());
        const QStringList expected = shown
            ? QStringList{u"Dashboards"_s, u"Customer"_s, u"Stock"_s, u"Setting"_s, u"Chart"_s}
            : QStringList{u"Dashboards"_s, u"Customer"_s, u"Stock"_s, u"-"_s, u"-"_s};
        QCOMPARE(visitAll(home), expected);
    }

    void sidebarColour_data()
    {
        QTest::addColumn<QString>("typebise");
        QTest::addColumn<QColor>("colour");
        // Only the pharmacy type "4" gives the green sidebar; shop, restaurant and an unset type
        // give blue.
        QTest::newRow("pharmacy is green") << u"4"_s << QColor(0xFF039708);
        QTest::newRow("shop is blue") << u"1"_s << QColor(0xFF003FA2);
        QTest::newRow("restaurant is blue") << u"5"_s << QColor(0xFF003FA2);
        QTest::newRow("absent is blue") << QString() << QColor(0xFF003FA2);
    }

    void sidebarColour()
    {
        QFETCH(QString, typebise);
        QFETCH(QColor, colour);
        // No uid and no team record are stored here: the colour depends on typebise alone.
        if (!typebise.isNull()) {
            prefs->setString(u"typebise"_s, typebise);
        }
        Home *home = showHome();
        QVERIFY(home);
        QCOMPARE(home->sidebarColor(), colour);
        auto *sidebar = home->findChild<QWidget *>(u"sidebarWidget"_s);
        // The colour is checked both as Home reports it and as the sidebar's palette paints it,
        // with the sidebar 100 pixels wide.
        QCOMPARE(sidebar->palette().color(QPalette::Window), colour);
        QCOMPARE(sidebar->width(), 100);
    }

    void pageOnViewIsMadeAfreshOnEachVisit()
    {
        prefs->setString(u"uid"_s, kUid);
        prefs->setString(u"typebise"_s, u"1"_s);
        addTeam(kUid, u"Gerant"_s);
        Home *home = showHome();
        QVERIFY(home);
        // QPointer turns null when its page is deleted, which is how the test sees that a page
        // left behind is destroyed.
        QPointer<QWidget> first = home->pageOnView();
        QVERIFY(entry(home, 1)->selected());

        QTest::mouseClick(entry(home, 2), Qt::LeftButton);
        QPointer<QWidget> customer = home->pageOnView();
        QCOMPARE(QString::fromLatin1(customer->metaObject()->className()), u"Customer"_s);
        // QTRY because the page is deleted later, once the event loop runs.
        QTRY_VERIFY(first.isNull()); // the page left is gone

        // Tapping the entry on view keeps its page.
        QTest::mouseClick(entry(home, 2), Qt::LeftButton);
        QCOMPARE(home->pageOnView(), customer.data());

        QTest::mouseClick(entry(home, 3), Qt::LeftButton);
        for (int n = 1; n <= Home::pageCount; ++n) {
            QCOMPARE(entry(home, n)->selected(), n == 3);
        }
        // pageIndex is 0-based: the third entry gives 2.
        QCOMPARE(home->pageIndex(), 2);
        QTRY_VERIFY(customer.isNull());

        // Back on entry 2: a new page that reads the boxes again.
        auto client = blankRecord<AllUser>();
        client->nom = u"Awa Diop"_s;
        client->role = u"1"_s;
        // The record is added after the first Customer page is gone; the new page listing one row
        // shows that it reads the box when built.
        Boxes::getUsers()->add(BoxValue(client));
        QTest::mouseClick(entry(home, 2), Qt::LeftButton);
        auto *list = home->pageOnView()->findChild<QListView *>(u"contactsListView"_s);
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        // Only the page on view exists.
        QTRY_COMPARE(home->findChildren<QWidget *>(u"customerWidget"_s).size()
                         + home->findChildren<QWidget *>(u"stockWidget"_s).size()
                         + home->findChildren<QWidget *>(u"dashboardsWidget"_s).size(),
                     1);
    }

    void logoutMarksLoggedOutAndKeepsEverythingElse()
    {
        // Every preference a signed-in shop holds; after logout only "connect" may differ from
        // these.
        const QList<std::pair<QString, QString>> values{
            {u"connect"_s, QStringLiteral(VUNO_LOGGED_IN_MARKER_TEXT)},
            {u"token"_s, u"tok-123"_s},
            {u"uid"_s, kUid},
            {u"shopid"_s, u"12"_s},
            {u"role"_s, u"4"_s},
            {u"typebise"_s, u"1"_s},
            {u"boutique"_s, u"Chez Awa"_s},
            {u"tva"_s, u"18"_s},
            {u"lastpass"_s, u"1"_s},
        };
        for (const auto &[key, value] : values) {
            prefs->setString(key, value);
        }
        addTeam(kUid, u"Gerant"_s);
        auto product = blankRecord<AllProduct>();
        product->nom = u"Riz"_s;
        product->prix = u"12 500"_s;
        Boxes::getProducts()->add(BoxValue(product));
        auto change = blankRecord<AllUpdate>();
        change->upid = u"1718000000000"_s;
        change->table = u"vente"_s;
        change->action = u"create"_s;
        change->data = BoxValue::List{};
        Boxes::getUpdates()->add(BoxValue(change));

        // Each box's length before logout, keyed by box name, to show afterwards that logout
        // empties none.
        QHash<QString, int> lengths;
        for (const RecordKind &kind : recordKinds()) {
            lengths.insert(kind.schema.box, store->box(kind.schema.box, &kind.type)->length());
        }

        Home *home = showHome();
        QVERIFY(home);
        QTest::mouseClick(home->findChild<NavBarItem *>(u"logoutButton"_s), Qt::LeftButton);
        // Logout ends on the login page; QTRY because the move happens after the click returns.
        QTRY_VERIFY(qobject_cast<Register *>(nav->currentPage()));

        // The shell stays under the logout page and the login screen.
        const QList<QWidget *> pages = nav->pages();
        QCOMPARE(pages.size(), 3);
        QVERIFY(qobject_cast<Home *>(pages.at(0)));
        QVERIFY(qobject_cast<Logout *>(pages.at(1)));

        // "connect" now holds the logged-out value, the one the next start reads.
        QCOMPARE(prefs->getString(u"connect"_s), u"teujou"_s);
        for (const auto &[key, value] : values) {
            if (key != u"connect") {
                QCOMPARE(prefs->getString(key), value);
            }
        }
        // No key added or removed: the count still equals the nine set above.
        QCOMPARE(prefs->keys().size(), values.size());
        for (const RecordKind &kind : recordKinds()) {
            QCOMPARE(store->box(kind.schema.box, &kind.type)->length(), lengths.value(kind.schema.box));
        }
        // The queued change survives logout, so it can still be sent later.
        QCOMPARE(Boxes::getUpdates()->length(), 1);

        // What the next start reads.
        Preferences reread(dir->filePath(u"preferences.json"_s), std::make_shared<MemoryCredentialStore>());
        // Read back from the file on disk with a fresh credential store, so the values are shown
        // to be written and not only held in memory.
        QVERIFY(reread.load());
        QCOMPARE(reread.getString(u"connect"_s), u"teujou"_s);
        QCOMPARE(reread.getString(u"shopid"_s), u"12"_s);
    }

    // ---- Navigator ----

    void dialogsPileUp()
    {
        // replaceAll gives one base page for the dialogs to lie over; depth stays 1 throughout
        // because dialogs are not pages.
        nav->replaceAll(new QWidget);
        QSignalSpy closed(nav.get(), &Navigator::dialogClosed);
        auto *a = new QWidget;
        a->setFixedSize(300, 200);
        auto *b = new QWidget;
        b->setFixedSize(200, 150);
        auto *c = new QWidget;
        c->setFixedSize(100, 100);
        // The second argument says whether a tap outside may close the dialog: a and c may be
        // dismissed that way, b may not.
        nav->showDialog(a, true);
        nav->showDialog(b, false);
        nav->showDialog(c, true);
        QCOMPARE(nav->dialogCount(), 3);
        QCOMPARE(nav->topDialog(), c);
        QVERIFY(a->isVisible() && b->isVisible() && c->isVisible());
        // A dialog is centred in the navigator's area; c, the top one, is 100×100.
        QCOMPARE(c->geometry().center(), nav->rect().center());

        QVariant bResult;
        // The callback receives the value the dialog is closed with.
        nav->whenClosed(b, this, [&bResult](const QVariant &r) { bResult = r; });

        // A press inside the dialog does not close it.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(nav->topDialog(), c);

        // A tap outside closes the dismissible top dialog only.
        QTest::mouseClick(c->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        // The tap at (5, 5) on c's parent, the overlay under it, falls outside c and closes c
        // alone.
        QCOMPARE(nav->topDialog(), b);
        QCOMPARE(closed.size(), 1);
        // dialogClosed carries the widget that was closed.
        QCOMPARE(closed.at(0).at(0).value<QWidget *>(), static_cast<QWidget *>(c));

        // b cannot be dismissed by a tap outside.
        QTest::mouseClick(b->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(nav->topDialog(), b);
        QCOMPARE(nav->dialogCount(), 2);

        // A dialog closed in code answers with the value given, here 7, whether or not it may be
        // dismissed by a tap.
        nav->closeDialog(b, 7);
        QCOMPARE(bResult, QVariant(7));
        QCOMPARE(nav->topDialog(), a);
        QTest::mouseClick(a->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(nav->topDialog(), nullptr);
        // The signal fires for every close, tapped or in code: c, b and a make 3.
        QCOMPARE(closed.size(), 3);
        QCOMPARE(nav->depth(), 1);
    }

    void closingFromInsideADialog()
    {
        nav->replaceAll(new QWidget);
        auto *form = new QWidget;
        auto *button = new QPushButton(u"Fermer"_s, form);
        // closeDialog is given the button, a widget inside the dialog, and finds the dialog it
        // belongs to.
        connect(button, &QPushButton::clicked, form, [this, button] { nav->closeDialog(button, u"done"_s); });
        QVariant result;
        // showDialog returns the widget it shows, so whenClosed can be chained onto it.
        nav->whenClosed(nav->showDialog(form, false), this, [&result](const QVariant &r) { result = r; });
        QPointer<QWidget> guard(form);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(result, QVariant(u"done"_s));
        QCOMPARE(nav->dialogCount(), 0);
        // The form is deleted later, after the click that closed it has been handled.
        QTRY_VERIFY(guard.isNull());
    }

    void bottomSheetSitsAtTheBottom()
    {
        nav->replaceAll(new QWidget);
        auto *sheet = new QWidget;
        // The sheet's height comes from the widget; its width is stretched to the navigator's.
        sheet->setMinimumHeight(120);
        nav->showBottomSheet(sheet);
        QCOMPARE(sheet->geometry().bottom(), nav->rect().bottom());
        QCOMPARE(sheet->width(), nav->width());
        // A sheet counts as a dialog: it tops the pile and a tap outside closes it.
        QCOMPARE(nav->topDialog(), sheet);
        QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(nav->dialogCount(), 0);
    }

    void pagesCoverAndUncover()
    {
        auto *first = new QWidget;
        nav->replaceAll(first);
        auto *second = new QWidget;
        QSignalSpy popped(nav.get(), &Navigator::pagePopped);
        int rebuilt = 0;
        nav->push(second);
        // The callback's context is the page under second, and it runs when second is popped.
        nav->whenClosed(second, first, [&rebuilt](const QVariant &) { ++rebuilt; });
        QCOMPARE(nav->currentPage(), second);
        QVERIFY(second->isVisible());
        // A covered page is hidden.
        QVERIFY(!first->isVisible());

        nav->pop();
        QCOMPARE(popped.size(), 1);
        QCOMPARE(rebuilt, 1);
        QCOMPARE(nav->currentPage(), first);
        QVERIFY(first->isVisible());

        // The last page stays.
        nav->pop();
        // pop on the only page does nothing.
        QCOMPARE(nav->currentPage(), first);
        QCOMPARE(nav->depth(), 1);
    }

    void slideInCoversDialogsAndHomeReplacesAll()
    {
        nav->replaceAll(new QWidget);
        // QPointer because these dialogs are deleted once Home replaces everything.
        QPointer<QWidget> payment = nav->showDialog(new QWidget, true);
        QPointer<QWidget> complement = nav->showDialog(new QWidget, false);
        auto *receipt = new QWidget;
        receipt->setObjectName(u"receiptWidget"_s);
        // The slide-in page is a page pushed over the dialogs, which stay in the pile under it.
        nav->pushFromBottom(receipt);
        QCOMPARE(nav->currentPage(), receipt);
        QCOMPARE(nav->topRoute(), receipt);
        QCOMPARE(nav->dialogCount(), 2);
        // It starts below the page area and slides to its place.
        QVERIFY(receipt->y() > 0);
        QTRY_COMPARE(receipt->pos(), QPoint(0, 0));
        // Once covered, the dialogs' overlay is hidden.
        QTRY_VERIFY(!payment->parentWidget()->isVisible());

        QPointer<QWidget> gone(receipt);
        // replaceWithHome drops every page and every dialog; the widgets are deleted later, hence
        // the QTRY below.
        nav->replaceWithHome();
        QVERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->dialogCount(), 0);
        QTRY_VERIFY(gone.isNull() && payment.isNull() && complement.isNull());
    }

    void noInternetAlert()
    {
        nav->replaceAll(new QWidget);
        QList<Alerts::Alert> asked;
        // The handler takes each alert instead of the window and answers with button 0.
        Alerts::setHandler([&asked](const Alerts::Alert &alert) {
            asked.append(alert);
            return 0;
        });
        nav->showNoInternet();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).text, u"Désolé vous n'êtes pas connecté à internet!"_s);
        QCOMPARE(asked.at(0).buttons, QStringList{u"Sortir"_s});
        // An alert taken by the handler is not drawn in the window.
        QCOMPARE(nav->dialogCount(), 0);

        // Without a handler it is drawn inside the window and "Sortir" closes it.
        Alerts::resetHandler();
        // -2 is no answer an alert gives, so the checks below show the callback did run.
        int answer = -2;
        Alerts::show(Alerts::noInternetAlert(), this, [&answer](int a) { answer = a; });
        QCOMPARE(nav->dialogCount(), 1);
        auto *text = nav->topDialog()->findChild<QLabel *>(u"alertTextLabel"_s);
        QVERIFY(text);
        QCOMPARE(text->text(), u"Désolé vous n'êtes pas connecté à internet!"_s);
        // Buttons are named "alert<index>Button", and the index is the answer given.
        auto *sortir = nav->topDialog()->findChild<QPushButton *>(u"alert0Button"_s);
        QCOMPARE(sortir->text(), u"Sortir"_s);
        QTest::mouseClick(sortir, Qt::LeftButton);
        QCOMPARE(answer, 0);
        QCOMPARE(nav->dialogCount(), 0);

        // A tap outside answers -1.
        Alerts::show(Alerts::noInternetAlert(), this, [&answer](int a) { answer = a; });
        QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        // Dismissed by a tap outside, the alert answers -1.
        QCOMPARE(answer, -1);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
