// Credit accounts, their settlement and the month's expenses, driven
// through the real widgets.
#include "closedport.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"
#include "widgettest.h"

#include "common/clock.h"
#include "crm/achat.h"
#include "crm/credit.h"
#include "crm/credit_client.h"
#include "crm/depense.h"
#include "crm/ledgerrow.h"
#include "home.h"
#include "models/allindate.h"
#include "models/allreglement.h"
#include "models/allupdate.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/registersession.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "shop/updates.h"
#include "standinservice.h"
#include "store/box.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every test reads this fixed time: init sets the clock to it, so records made by the pages are
// dated "2024-06-10 09:30:00.000" and the expense title names June.
const QDateTime kNow(QDate(2024, 6, 10), QTime(9, 30));

// Builds a blank user, fills it and stores it in the users box. The phone has a default so that a
// page falling back to the phone always has one, and every user is created active ("1").
std::shared_ptr<AllUser> addUser(const QString &uid, const QString &nom, const QString &role,
                                 const QString &telephone = u"77 000 00 01"_s)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->avatar = u"default.png"_s;
    u->telephone = telephone;
    u->role = role;
    u->actif = u"1"_s;
    return storeRecord(Boxes::getUsers(), u);
}

// Stores a sale made by the signed-in user. Type "3" gets mode "cash" and motif "Loyer", so an
// expense seeded here is listed as "Loyer"; any other type gets "Cash" and an empty motif. Calls
// that keep the default vid all share "V1".
std::shared_ptr<AllVente> addSale(const QString &client, const QString &type, const QString &montant,
                                  const QString &recu, const QString &tva = u""_s, const QString &vid = u"V1"_s,
                                  const QString &date = u"2024-06-08 17:45:12.345"_s)
{
    auto v = blankRecord<AllVente>();
    v->vid = vid;
    v->date = date;
    v->montant = montant;
    v->client = client;
    v->type = type;
    v->recu = recu;
    v->tva = tva;
    v->auteur = SignedInShop::uid();
    v->mode = type == u"3"_s ? u"cash"_s : u"Cash"_s;
    v->motif = type == u"3"_s ? u"Loyer"_s : u""_s;
    return storeRecord(Boxes::getVentes(), v);
}

// The rid is "R-" plus the amount, so two seeded payments of the same amount share one rid. It is
// dated the day before kNow. The creditList rows show that regled "0" counts against the debt and
// "1" does not.
std::shared_ptr<AllReglement> addPayment(const QString &client, const QString &montant, const QString &regled)
{
    auto r = blankRecord<AllReglement>();
    r->rid = u"R-"_s + montant;
    r->date = u"2024-06-09 11:00:00.000"_s;
    r->montant = montant;
    r->client = client;
    r->auteur = SignedInShop::uid();
    r->regled = regled;
    return storeRecord(Boxes::getReglements(), r);
}

// Seeds the boxes from short lines: "u:uid:nom:role", "s:client:type:montant:recu:tva",
// "r:client:montant:regled".
void seed(const QStringList &lines)
{
    // Each line is split on ':', so no value can hold a colon. The first field picks the record
    // kind, and a line with any other first field is skipped.
    for (const QString &line : lines) {
        const QStringList f = line.split(u':');
        if (f[0] == u"u"_s) {
            addUser(f[1], f[2], f[3]);
        } else if (f[0] == u"s"_s) {
            // The VAT is optional: value() gives an empty string when the line has only five
            // fields.
            addSale(f[1], f[2], f[3], f[4], f.value(5, u""_s));
        } else if (f[0] == u"r"_s) {
            addPayment(f[1], f[2], f[3]);
        }
    }
}

QString labelText(const QWidget *parent, const QString &name)
{
    return child<QLabel>(parent, name)->text();
}

// The tests read this list's order as the on-screen order of the rows.
QList<LedgerRow *> rowsOf(const QWidget *page, const QString &name)
{
    return page->findChildren<LedgerRow *>(name);
}

// "TITLE amount" per row, in order.
QStringList rowTexts(const QWidget *page, const QString &name)
{
    // For example, a credit row gives "FATOU 3.000f".
    QStringList out;
    for (const LedgerRow *row : rowsOf(page, name)) {
        out << row->title() + u' ' + row->amount();
    }
    return out;
}

template <typename T> std::vector<std::shared_ptr<T>> all(Box *box)
{
    return box->records<T>();
}

// Writes the first entry of a queued update's data as JSON text, for a byte-for-byte comparison
// with the expected record.
QByteArray queuedMap(const AllUpdate &update)
{
    return JsonText::write(JsonText::fromBox(update.data->at(0)));
}

// The record map inside a request's `data` envelope.
Json sentMap(const StandinRequest &request)
{
    // The request's "data" field holds a JSON array. The record sits in the "data" array of its
    // first element. An unreadable, non-array or empty envelope gives a null Json, so the
    // comparisons fail.
    const std::optional<Json> envelope = JsonText::read(request.field(u"data"_s).toUtf8());
    if (!envelope || !envelope->is_array() || envelope->empty()) {
        return Json();
    }
    return envelope->at(0).value("data", Json::array()).at(0);
}

} // namespace

// Each test starts in init with the fixed clock, a fresh signed-in shop and a shown navigator.
// Only the tests that need a reachable service start one.
class TestAccounts : public QObject
{
    Q_OBJECT

private:
    // The shop's data, connectivity and store, rebuilt for each test and once more to stand for a
    // second computer.
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    // Stays null unless startService ran, so sends go to the closed URL set in init.
    std::unique_ptr<StandinService> service;
    // Filled only by the handler that settlementHoldsAfterADownloadOnBothComputers installs; that
    // test expects it to stay empty.
    QList<Alerts::Alert> alerts;

    void startService()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        // The service must answer for the same shop the client signed in to, or no request would
        // match it.
        QCOMPARE(serveSignedInShop(*service), SignedInShop::shopid());
    }

    // Credit pushed over a page standing for the sales screen.
    Credit *pushCredit()
    {
        // A blank page is put beneath so the pushed page has something to go back to.
        nav->replaceAll(new QWidget);
        auto *credit = new Credit;
        nav->push(credit);
        return credit;
    }

    // Clicks the row whose "uid" property matches. If no row matches, the current page stays
    // Credit, the cast gives nullptr, and the caller's QVERIFY(page) fails.
    CreditClient *openAccount(const QString &uid)
    {
        Credit *credit = pushCredit();
        for (LedgerRow *row : rowsOf(credit, u"creditRowButton"_s)) {
            if (row->property("uid").toString() == uid) {
                QTest::mouseClick(row, Qt::LeftButton);
            }
        }
        return qobject_cast<CreditClient *>(nav->currentPage());
    }

    // Opens the payment sheet and presses "Régler" with `amount` typed.
    void pay(CreditClient *page, const QString &amount)
    {
        // The amount is typed key by key, so the field's own input handling applies, for example
        // to "3 000".
        QTest::mouseClick(child<QPushButton>(page, u"reglementButton"_s), Qt::LeftButton);
        QWidget *sheet = nav->topDialog();
        QVERIFY(sheet);
        QTest::keyClicks(child<QLineEdit>(sheet, u"montantLineEdit"_s), amount);
        QTest::mouseClick(child<QPushButton>(sheet, u"reglerButton"_s), Qt::LeftButton);
    }

    Depense *pushDepense()
    {
        // Same pattern as pushCredit: a blank page under the expenses page.
        nav->replaceAll(new QWidget);
        auto *page = new Depense;
        nav->push(page);
        return page;
    }

    void createExpense(Depense *page, const QString &motif, const QString &montant)
    {
        // The dialog is the navigator's top dialog. Motif and amount are typed before "créer" is
        // pressed.
        QTest::mouseClick(child<QPushButton>(page, u"nouvelleDepenseButton"_s), Qt::LeftButton);
        QWidget *dialog = nav->topDialog();
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, u"motifLineEdit"_s), motif);
        QTest::keyClicks(child<QLineEdit>(dialog, u"montantLineEdit"_s), montant);
        QTest::mouseClick(child<QPushButton>(dialog, u"creerButton"_s), Qt::LeftButton);
    }

private slots:
    void init()
    {
        // Sends may only go to the local machine.
        qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
        // A send that should not happen fails there.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        // Fixed before the shop and the pages are built, so every date they stamp comes from kNow.
        Clock::setFixed(kNow.toMSecsSinceEpoch());
        alerts.clear();
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        // The window is shown because isVisible() is true only for widgets of a shown window, and
        // several checks depend on it.
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // The navigator goes first. Flushing DeferredDelete then runs any deleteLater() still
        // pending while the service and the shop still exist. After that the environment, clock
        // and alert handler are reset for the next test.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        Clock::reset();
        Alerts::resetHandler();
    }

    // ---- The credit accounts list ----

    void creditList_data()
    {
        // Columns: seed lines, the expected "TITLE amount" rows, and whether the empty label
        // exists.
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("emptyText");
        // 5000 sold minus 2000 received leaves 3.000f owed.
        QTest::newRow("one credit sale") << QStringList{u"u:U1:Fatou:1"_s, u"s:U1:2:5000:2000"_s}
                                         << QStringList{u"FATOU 3.000f"_s} << false;
        // The VAT adds to the debt: 5000 + 900 - 2000 = 3.900f.
        QTest::newRow("its VAT counts") << QStringList{u"u:U1:Fatou:1"_s, u"s:U1:2:5000:2000:900"_s}
                                        << QStringList{u"FATOU 3.900f"_s} << false;
        // An open payment is deducted: 3000 - 1000 = 2.000f.
        QTest::newRow("open payment deducted")
            << QStringList{u"u:U1:Fatou:1"_s, u"s:U1:2:5000:2000"_s, u"r:U1:1000:0"_s}
            << QStringList{u"FATOU 2.000f"_s} << false;
        QTest::newRow("settled payment not deducted")
            << QStringList{u"u:U1:Fatou:1"_s, u"s:U1:2:5000:2000"_s, u"r:U1:1000:1"_s}
            << QStringList{u"FATOU 3.000f"_s} << false;
        // A type "1" sale is not on credit, so the customer has no row.
        QTest::newRow("settled customer") << QStringList{u"u:U1:Fatou:1"_s, u"s:U1:1:5000:2000"_s, u"r:U1:3000:1"_s}
                                          << QStringList{} << false;
        // A user with role "2" is listed too when a credit sale is left unpaid.
        QTest::newRow("supplier who owes") << QStringList{u"u:U2:Diop:2"_s, u"s:U2:2:1500:0"_s}
                                           << QStringList{u"DIOP 1.500f"_s} << false;
        // U3 was added after U1 and comes first. U2 has no sale and gets no row.
        QTest::newRow("last-added first")
            << QStringList{u"u:U1:Fatou:1"_s, u"u:U2:Diop:1"_s, u"u:U3:Ba:1"_s, u"s:U1:2:1000:0"_s,
                           u"s:U3:2:2500:0"_s}
            << QStringList{u"BA 2.500f"_s, u"FATOU 1.000f"_s} << false;
        // With no user at all, the empty label appears, though a credit sale exists.
        QTest::newRow("no contact") << QStringList{u"s:U1:2:5000:0"_s} << QStringList{} << true;
        // Users exist but nobody owes: no rows and no empty label either.
        QTest::newRow("nobody owes") << QStringList{u"u:U1:Fatou:1"_s, u"u:U2:Diop:2"_s, u"s:U1:1:5000:5000"_s}
                                     << QStringList{} << false;
    }

    void creditList()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, rows);
        QFETCH(bool, emptyText);
        seed(boxes);
        Credit *credit = pushCredit();
        QCOMPARE(labelText(credit, u"titleLabel"_s), u"CRÉDITS"_s);
        QCOMPARE(rowTexts(credit, u"creditRowButton"_s), rows);
        auto *empty = credit->findChild<QLabel *>(u"emptyLabel"_s);
        QCOMPARE(empty != nullptr, emptyText);
        if (empty) {
            // The text is compared exactly as shown on screen.
            QCOMPARE(empty->text(), u"Pas de trasaction"_s);
        }
    }

    void creditListComesBackRecomputed()
    {
        seed({u"u:U1:Fatou:1"_s, u"s:U1:2:5000:2000"_s});
        Credit *credit = pushCredit();
        QTest::mouseClick(rowsOf(credit, u"creditRowButton"_s).value(0), Qt::LeftButton);
        auto *page = qobject_cast<CreditClient *>(nav->currentPage());
        QVERIFY(page);
        // The payment is stored while the account page is on top, behind the list's back.
        addPayment(u"U1"_s, u"500"_s, u"0"_s);
        QTest::mouseClick(child<QWidget>(page, u"backButton"_s), Qt::LeftButton);
        QTRY_COMPARE(nav->currentPage(), credit);
        // 3000 - 500 = 2.500f, so the list is worked out again when it comes back into view and
        // not kept from when it was pushed. QTRY allows the return to finish.
        QTRY_COMPARE(rowTexts(credit, u"creditRowButton"_s), QStringList{u"FATOU 2.500f"_s});
    }

    // ---- One account ----

    void accountPage()
    {
        // The name "aucun" counts as no name.
        addUser(u"U1"_s, u"aucun"_s, u"1"_s, u"77 555 44 33"_s);
        // U1's sales: 3000 + 540 VAT - 500 received = 3040, and 2000 - 0 = 2000, so 5.040f in all.
        const auto older = addSale(u"U1"_s, u"2"_s, u"3000"_s, u"500"_s, u"540"_s, u"V1"_s, u"2024-06-01 08:05:00.000"_s);
        addSale(u"U1"_s, u"2"_s, u"2000"_s, u"0"_s, u""_s, u"V2"_s, u"2024-06-08 17:45:12.345"_s);
        // Another customer's sale is left out of U1's figures.
        addSale(u"U9"_s, u"2"_s, u"9000"_s, u"0"_s, u""_s, u"V9"_s);
        addPayment(u"U1"_s, u"1000"_s, u"0"_s);
        // A settled payment counts neither as paid in (1.000f) nor in the rest: 5040 - 1000 =
        // 4.040f.
        addPayment(u"U1"_s, u"700"_s, u"1"_s);
        CreditClient *page = openAccount(u"U1"_s);
        QVERIFY(page);
        // A customer without a name goes by his phone.
        QCOMPARE(labelText(page, u"titleLabel"_s), u"77 555 44 33"_s);
        QCOMPARE(labelText(page, u"telLabel"_s), u"Tel: 77 555 44 33"_s);
        QCOMPARE(labelText(page, u"totalLabel"_s), u"5.040f"_s);
        QCOMPARE(labelText(page, u"versesLabel"_s), u"1.000f"_s);
        QCOMPARE(labelText(page, u"resteLabel"_s), u"4.040f"_s);
        // Newest first; each sale shows what it still owes, its VAT counted.
        QCOMPARE(rowTexts(page, u"creditSaleRowButton"_s), (QStringList{u"08-06-2024  2.000f"_s, u"01-06-2024  3.040f"_s}));
        // The older sale's subtitle is its time, 08:05.
        QCOMPARE(rowsOf(page, u"creditSaleRowButton"_s).value(1)->subtitle(), u"08:05"_s);
        // Only the open payment is listed; the settled 700 has no row.
        QCOMPARE(rowTexts(page, u"reglementRowButton"_s), QStringList{u"09-06-2024  1.000f"_s});
        QVERIFY(child<QWidget>(page, u"reglementButton"_s)->isVisible());

        // A sale opens its receipt, which goes back here.
        QTest::mouseClick(rowsOf(page, u"creditSaleRowButton"_s).value(1), Qt::LeftButton);
        auto *receipt = qobject_cast<Achat *>(nav->currentPage());
        QVERIFY(receipt);
        QTest::mouseClick(child<QPushButton>(receipt, u"fermerButton"_s), Qt::LeftButton);
        QTRY_COMPARE(nav->currentPage(), page);
        // Viewing the receipt leaves the sale a credit sale.
        QCOMPARE(older->type, u"2"_s);
    }

    void accountWithNothingOwedOffersNoPayment()
    {
        // Received more than the sale: the total is below 1.
        seed({u"u:U1:Fatou:1"_s, u"s:U1:2:1000:1500"_s});
        CreditClient *page = openAccount(u"U1"_s);
        QVERIFY(page);
        // The title keeps a leading space before the name.
        QCOMPARE(labelText(page, u"titleLabel"_s), u" Fatou"_s);
        // 1000 - 1500 = -500, shown as "-500f".
        QCOMPARE(labelText(page, u"totalLabel"_s), u"-500f"_s);
        QVERIFY(child<QWidget>(page, u"rembourseLabel"_s)->isVisible());
        QCOMPARE(labelText(page, u"rembourseLabel"_s), u"Crédit totalement remboussé"_s);
        QVERIFY(!child<QWidget>(page, u"reglementButton"_s)->isVisible());
        QVERIFY(page->findChild<QLabel *>(u"reglementsEmptyLabel"_s));
    }

    void partialThenFullSettlementAgainstTheService()
    {
        startService();
        // U1 owes 3000 + 2000 = 5000. U2's sale is another account's.
        addUser(u"U1"_s, u"Fatou"_s, u"1"_s);
        const auto first = addSale(u"U1"_s, u"2"_s, u"3000"_s, u"0"_s, u""_s, u"V1"_s);
        const auto other = addSale(u"U2"_s, u"2"_s, u"1000"_s, u"0"_s, u""_s, u"V2"_s);
        const auto second = addSale(u"U1"_s, u"2"_s, u"2000"_s, u"0"_s, u""_s, u"V3"_s);
        CreditClient *page = openAccount(u"U1"_s);
        QVERIFY(page);
        QCOMPARE(labelText(page, u"totalLabel"_s), u"5.000f"_s);

        pay(page, u"2000"_s);
        // Busy right after the press, until the send finishes.
        QVERIFY(page->busy());
        QTRY_VERIFY(!page->busy());
        // The sheet closes once the payment is done.
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(labelText(page, u"versesLabel"_s), u"2.000f"_s);
        QCOMPARE(labelText(page, u"resteLabel"_s), u"3.000f"_s);
        QCOMPARE(rowsOf(page, u"reglementRowButton"_s).value(0)->amount(), u"2.000f"_s);
        auto payments = all<AllReglement>(Boxes::getReglements());
        QCOMPARE(payments.size(), size_t(1));
        QCOMPARE(payments[0]->regled, u"0"_s);
        QCOMPARE(payments[0]->montant, u"2000"_s);
        QCOMPARE(payments[0]->client, u"U1"_s);
        QCOMPARE(payments[0]->auteur, SignedInShop::uid());
        // The stored payment is dated by the fixed clock.
        QCOMPARE(payments[0]->date, u"2024-06-10 09:30:00.000"_s);

        QCOMPARE(service->requests(u"reglement"_s).size(), 1);
        const StandinRequest partial = service->requests(u"reglement"_s).at(0);
        // The field names are checked in their order.
        QCOMPARE(partial.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"montant"_s, u"client"_s, u"total"_s,
                                                    u"reste"_s, u"device"_s, u"data"_s}));
        QCOMPARE(partial.field(u"montant"_s), u"2000"_s);
        QCOMPARE(partial.field(u"client"_s), u"U1"_s);
        // "total" is what is paid up to this payment (2000 now, 2000 + 3000 = 5000 next). "reste"
        // stays 5000 both times.
        QCOMPARE(partial.field(u"total"_s), u"2000"_s);
        QCOMPARE(partial.field(u"reste"_s), u"5000"_s);
        QCOMPARE(partial.field(u"device"_s), SignedInShop::device());
        const Json partialMap = sentMap(partial);
        QCOMPARE(keysOf(partialMap),
                 (QStringList{u"rid"_s, u"date"_s, u"client"_s, u"montant"_s, u"regled"_s, u"auteur"_s, u"paie"_s}));
        QCOMPARE(JsonText::stringAt(partialMap, u"rid"_s), payments[0]->rid);
        QCOMPARE(JsonText::stringAt(partialMap, u"regled"_s), u"0"_s);
        // The sent map names the author by token, while the stored record holds the uid.
        QCOMPARE(JsonText::stringAt(partialMap, u"auteur"_s), SignedInShop::token());
        // A partial payment settles no sale, so "paie" is empty.
        QCOMPARE(JsonText::write(partialMap["paie"]), QByteArray("[]"));
        // One AllIndate per delivered send; the undelivered tests expect none.
        QCOMPARE(all<AllIndate>(Boxes::getIndates()).size(), size_t(1));

        // The rest, typed with a blank: a full settlement.
        pay(page, u"3 000"_s);
        // A full settlement leaves the account page and goes back to the list.
        QTRY_VERIFY(qobject_cast<Credit *>(nav->currentPage()));
        auto *credit = qobject_cast<Credit *>(nav->currentPage());
        QCOMPARE(nav->dialogCount(), 0);
        QTRY_COMPARE(rowTexts(credit, u"creditRowButton"_s), QStringList{});
        // Both of U1's sales become paid ("1"); U2's stays on credit.
        QCOMPARE(first->type, u"1"_s);
        QCOMPARE(second->type, u"1"_s);
        QCOMPARE(other->type, u"2"_s);
        payments = all<AllReglement>(Boxes::getReglements());
        QCOMPARE(payments.size(), size_t(2));
        // The earlier partial payment is marked settled too.
        QCOMPARE(payments[0]->regled, u"1"_s);
        QCOMPARE(payments[1]->regled, u"1"_s);
        QCOMPARE(payments[1]->montant, u"3000"_s);
        // These rids are made by the page and are numbers, rising from one payment to the next.
        QVERIFY(payments[1]->rid.toLongLong() > payments[0]->rid.toLongLong());

        QTRY_COMPARE(service->requests(u"reglement"_s).size(), 2);
        const StandinRequest full = service->requests(u"reglement"_s).at(1);
        QCOMPARE(full.field(u"montant"_s), u"3000"_s);
        QCOMPARE(full.field(u"total"_s), u"5000"_s);
        QCOMPARE(full.field(u"reste"_s), u"5000"_s);
        const Json fullMap = sentMap(full);
        QCOMPARE(JsonText::stringAt(fullMap, u"regled"_s), u"1"_s);
        // The full settlement lists U1's two sales, V1 and V3.
        QCOMPARE(JsonText::write(fullMap["paie"]), QByteArray(R"([{"vid":"V1"},{"vid":"V3"}])"));
        QTRY_COMPARE(all<AllIndate>(Boxes::getIndates()).size(), size_t(2));
        // The service holds each payment once, under its own id.
        const QList<StandinChange> log = service->changeLog(SignedInShop::shopid());
        // Marking the first payment settled adds no third entry.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].writerUpid, payments[0]->rid);
        QCOMPARE(log[1].writerUpid, payments[1]->rid);
        // Everything was delivered, so nothing waits in the queue.
        QVERIFY(Boxes::getUpdates()->length() == 0);
    }

    // A partial then a full settlement on one computer, then a download on
    // each computer of the shop, from a service that hands the rows back as
    // they came: every payment is settled and the customer owes nothing.
    void settlementHoldsAfterADownloadOnBothComputers()
    {
        startService();
        // The service hands the rows back in the same shape they were sent.
        service->setRowsAsSent(true);
        const QString shopid = SignedInShop::shopid();
        const QString token = SignedInShop::token();
        const QJsonObject customer{{u"uid"_s, u"U1"_s},         {u"cin"_s, u"Fatou"_s}, {u"cit"_s, u"77 000 00 01"_s},
                                   {u"avatar"_s, u"default.png"_s}, {u"email"_s, u""_s},    {u"role"_s, u"1"_s},
                                   {u"actif"_s, u"1"_s}};
        // The customer and the sales exist only on the service, so they reach the boxes through a
        // download.
        QVERIFY(!service->seedChange(shopid, u"user"_s, u"create"_s, customer, token).isEmpty());
        for (const auto &[vid, montant] : {std::pair{u"V1"_s, u"3000"_s}, std::pair{u"V2"_s, u"2000"_s}}) {
            const QJsonObject sale{{u"vid"_s, vid},         {u"date"_s, u"2024-06-08 17:45:12.345"_s},
                                   {u"montant"_s, montant}, {u"type"_s, u"2"_s},
                                   {u"client"_s, u"U1"_s},  {u"recu"_s, u"0"_s},
                                   {u"motif"_s, u""_s},     {u"mode"_s, u""_s},
                                   {u"tva"_s, u""_s},       {u"cpar"_s, u"Crédit"_s},
                                   {u"mtc"_s, u""_s},       {u"auteur"_s, SignedInShop::uid()},
                                   {u"items"_s, u""_s}};
            QVERIFY(!service->seedChange(shopid, u"vente"_s, u"create"_s, sale, token).isEmpty());
        }
        // Any alert is recorded and answered with 0; the test ends by expecting none.
        Alerts::setHandler([this](const Alerts::Alert &alert) {
            alerts.append(alert);
            return 0;
        });
        // MakeUpdates is pushed over a blank page. The download has succeeded once Home is
        // current, waited for up to 10 s.
        const auto synchronise = [this] {
            nav->replaceAll(new QWidget);
            nav->pushFromBottom(new MakeUpdates);
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 10000);
        };
        // Payments are listed in box order: the 2000 one, then the 3000 one, both settled.
        const auto settledEverywhere = [] {
            QStringList payments;
            for (const auto &payment : all<AllReglement>(Boxes::getReglements())) {
                payments << payment->montant + u':' + payment->regled;
            }
            QCOMPARE(payments, (QStringList{u"2000:1"_s, u"3000:1"_s}));
            for (const auto &sale : all<AllVente>(Boxes::getVentes())) {
                QCOMPARE(sale->type, u"1"_s);
            }
            // The sales screen's "Crédit" figure.
            QCOMPARE(RegisterSession::creditRestant(), qint64(0));
        };

        synchronise();
        CreditClient *page = openAccount(u"U1"_s);
        QVERIFY(page);
        QCOMPARE(labelText(page, u"totalLabel"_s), u"5.000f"_s);
        pay(page, u"2000"_s);
        QTRY_VERIFY(!page->busy());
        pay(page, u"3000"_s);
        QTRY_VERIFY(qobject_cast<Credit *>(nav->currentPage()));
        // 1 customer + 2 sales + 2 payments = 5 changes on the service.
        QTRY_COMPARE(service->changeLog(shopid).size(), 5);
        settledEverywhere();

        // Downloading the same rows again on this computer must not reopen the settled debt.
        synchronise();
        settledEverywhere();
        QCOMPARE(rowTexts(pushCredit(), u"creditRowButton"_s), QStringList{});

        // The second computer: a fresh data folder of the same shop.
        nav.reset();
        shop.reset();
        // A new shop stands for the second computer, which starts from a download alone.
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
        synchronise();
        settledEverywhere();
        QCOMPARE(rowTexts(pushCredit(), u"creditRowButton"_s), QStringList{});
        QVERIFY(alerts.isEmpty());
    }

    void undeliveredPaymentIsQueued_data()
    {
        // Each row is a different way the send fails.
        QTest::addColumn<QString>("road");
        QTest::newRow("offline") << u"offline"_s;
        QTest::newRow("status 500") << u"500"_s;
        QTest::newRow("connection dropped") << u"dropped"_s;
    }

    void undeliveredPaymentIsQueued()
    {
        QFETCH(QString, road);
        if (road == u"offline"_s) {
            // Offline, no service is started at all.
            shop->connectivity().setReachable(false);
        } else {
            startService();
            StandinFault fault;
            if (road == u"500"_s) {
                fault.status = 500;
                fault.body = "{\"error\":\"boom\"}";
            } else {
                // The connection closes with no answer.
                fault.closeWithoutAnswer = true;
            }
            service->setFault(u"reglement"_s, fault);
        }
        addUser(u"U1"_s, u"Fatou"_s, u"1"_s);
        const auto sale = addSale(u"U1"_s, u"2"_s, u"5000"_s, u"0"_s);
        CreditClient *page = openAccount(u"U1"_s);
        QVERIFY(page);

        pay(page, u"2000"_s);
        QTRY_VERIFY(!page->busy());
        QCOMPARE(nav->dialogCount(), 0);
        // The payment still counts locally: 5000 - 2000 = 3.000f.
        QCOMPARE(labelText(page, u"resteLabel"_s), u"3.000f"_s);
        auto queue = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queue.size(), size_t(1));
        auto payments = all<AllReglement>(Boxes::getReglements());
        QCOMPARE(queue[0]->table, u"reglement"_s);
        QCOMPARE(queue[0]->action, u"create"_s);
        QCOMPARE(queue[0]->upid, payments[0]->rid);
        // The queue entry points back to the record by box key and by rid, and it is signed with
        // the token.
        QCOMPARE(queue[0]->keyp, QString::number(payments[0]->boxKey()));
        QCOMPARE(queue[0]->auteur, SignedInShop::token());

        pay(page, u"3000"_s);
        QTRY_VERIFY(qobject_cast<Credit *>(nav->currentPage()));
        // Settling while undelivered still flips the sale and the first payment locally.
        QCOMPARE(sale->type, u"1"_s);
        QTRY_COMPARE(all<AllUpdate>(Boxes::getUpdates()).size(), size_t(2));
        queue = all<AllUpdate>(Boxes::getUpdates());
        payments = all<AllReglement>(Boxes::getReglements());
        QCOMPARE(payments[0]->regled, u"1"_s);
        QCOMPARE(queue[1]->keyp, QString::number(payments[1]->boxKey()));
        // The queued record is written the way it would have been sent: regled "1" and "paie" with
        // the one sale.
        QCOMPARE(queuedMap(*queue[1]),
                 u"{\"rid\":\"%1\",\"date\":\"2024-06-10 09:30:00.000\",\"client\":\"U1\",\"montant\":\"3000\","
                 "\"regled\":\"1\",\"auteur\":\"%2\",\"paie\":[{\"vid\":\"V1\"}]}"_s.arg(payments[1]->rid,
                                                                                        SignedInShop::token())
                     .toUtf8());
        // Nothing reached a service, so no AllIndate was made.
        QCOMPARE(all<AllIndate>(Boxes::getIndates()).size(), size_t(0));
    }

    void secondPressWhileSendingRecordsNothingMore()
    {
        startService();
        StandinFault slow;
        // A 400 ms delay keeps the first send in flight while the second press happens.
        slow.delayMs = 400;
        service->setFault(u"reglement"_s, slow);
        seed({u"u:U1:Fatou:1"_s, u"s:U1:2:5000:0"_s});
        CreditClient *page = openAccount(u"U1"_s);
        QVERIFY(page);
        pay(page, u"1000"_s);
        QWidget *sheet = nav->topDialog();
        QTRY_VERIFY(all<AllReglement>(Boxes::getReglements()).size() == 1);
        // The second press on the same sheet comes after the payment is stored and while the page
        // is busy.
        QTest::mouseClick(child<QPushButton>(sheet, u"reglerButton"_s), Qt::LeftButton);
        QVERIFY(page->busy());
        QTRY_VERIFY(!page->busy());
        // It adds neither a payment nor a request.
        QCOMPARE(all<AllReglement>(Boxes::getReglements()).size(), size_t(1));
        QCOMPARE(service->requests(u"reglement"_s).size(), 1);
    }

    void storeRefusalClearsTheBusyFlag()
    {
        // Offline, the stores fail on the closed boxes and not on a send.
        shop->connectivity().setReachable(false);
        seed({u"u:U1:Fatou:1"_s, u"s:U1:2:5000:0"_s});
        CreditClient *account = openAccount(u"U1"_s);
        QVERIFY(account);
        // The expenses page is pushed over the account page, so both stay alive when the boxes
        // close.
        Depense *depense = new Depense;
        nav->push(depense);
        // Every box closed under the two pages: nothing can be stored.
        shop->store().closeAll();

        createExpense(depense, u"Transport"_s, u"1500"_s);
        QVERIFY(depense->busy());
        QTRY_VERIFY(!depense->busy());
        // A refused store shows an error label and clears busy.
        QVERIFY(depense->findChild<QLabel *>(u"errorLabel"_s));

        nav->pop();
        QTRY_COMPARE(nav->currentPage(), account);
        pay(account, u"1000"_s);
        QVERIFY(account->busy());
        QTRY_VERIFY(!account->busy());
        // The sheet stays open with the amount, to try again.
        QWidget *sheet = nav->topDialog();
        QVERIFY(sheet);
        // The typed amount is kept unchanged.
        QCOMPARE(child<QLineEdit>(sheet, u"montantLineEdit"_s)->text(), u"1000"_s);
    }

    // ---- Amounts of both forms ----

    void amounts_data()
    {
        QTest::addColumn<QString>("typed");
        // Both forms must give the same stored value for each row.
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("digits") << u"2000"_s << u"2000"_s;
        // A blank used for grouping is removed: "2 000" gives "2000".
        QTest::newRow("grouped") << u"2 000"_s << u"2000"_s;
        QTest::newRow("empty") << u""_s << u""_s;
        QTest::newRow("zero") << u"0"_s << u""_s;
        QTest::newRow("negative") << u"-500"_s << u""_s;
        // The dot grouping used on screen is not accepted as input.
        QTest::newRow("points") << u"1.000"_s << u""_s;
        QTest::newRow("slash") << u"5/3"_s << u""_s;
    }

    void amounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Offline, so only the local store is judged.
        shop->connectivity().setReachable(false);
        seed({u"u:U1:Fatou:1"_s, u"s:U1:2:5000:0"_s});

        // The payment sheet.
        CreditClient *account = openAccount(u"U1"_s);
        QVERIFY(account);
        pay(account, typed);
        if (stored.isEmpty()) {
            QWidget *sheet = nav->topDialog();
            QVERIFY(sheet);
            QCOMPARE(labelText(sheet, u"montantMessageLabel"_s), u"Veillez saisir un montant"_s);
            QVERIFY(child<QLabel>(sheet, u"montantMessageLabel"_s)->isVisible());
            QVERIFY(!account->busy());
            // A refused amount leaves the page idle and stores nothing.
            QCOMPARE(Boxes::getReglements()->length(), 0);
        } else {
            QTRY_VERIFY(!account->busy());
            QCOMPARE(all<AllReglement>(Boxes::getReglements()).at(0)->montant, stored);
        }

        // The expense dialog.
        Depense *depense = pushDepense();
        // Counted before, so a refused expense can be shown to add no sale.
        const int ventes = Boxes::getVentes()->length();
        createExpense(depense, u"Transport"_s, typed);
        if (stored.isEmpty()) {
            QWidget *dialog = nav->topDialog();
            QVERIFY(dialog);
            QCOMPARE(labelText(dialog, u"montantMessageLabel"_s), u"Veillez saisir un montant"_s);
            QVERIFY(!depense->busy());
            QCOMPARE(Boxes::getVentes()->length(), ventes);
        } else {
            QTRY_VERIFY(!depense->busy());
            // An expense is stored as the newest sale record.
            QCOMPARE(Boxes::getVentes()->lastRecord<AllVente>()->montant, stored);
        }
    }

    // ---- Expenses ----

    void expensesAgainstTheService()
    {
        startService();
        Depense *page = pushDepense();
        // The month in the title comes from the clock: June gives "JUIN".
        QCOMPARE(labelText(page, u"titleLabel"_s), u"DÉPENSES JUIN"_s);
        QCOMPARE(labelText(page, u"emptyLabel"_s), u"Aucune dépense!\n pour\n JUIN"_s);

        createExpense(page, u"Transport"_s, u"1 500"_s);
        // The dialog closes at once; the recording goes on.
        QCOMPARE(nav->dialogCount(), 0);
        QVERIFY(page->busy());
        QTRY_VERIFY(!page->busy());
        createExpense(page, u"Eau"_s, u"500"_s);
        QTRY_VERIFY(!page->busy());

        // Expenses are listed in the order they were made, Transport before Eau.
        QCOMPARE(rowTexts(page, u"depenseRowButton"_s), (QStringList{u"Transport 1.500f"_s, u"Eau 500f"_s}));
        QCOMPARE(rowsOf(page, u"depenseRowButton"_s).value(0)->subtitle(), u"09:30"_s);
        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), size_t(2));
        const AllVente &v = *ventes[0];
        // The expense's vid is the clock's milliseconds, its client "s" and its type "3", with the
        // motif kept. Mode is "cash" here, though the sent map below carries it empty.
        QCOMPARE(QStringList({v.vid, v.date, v.montant, v.client, v.type, v.recu, v.auteur, v.mode, v.tva, v.cpar,
                              v.mtc, v.motif}),
                 QStringList({QString::number(kNow.toMSecsSinceEpoch()), u"2024-06-10 09:30:00.000"_s, u"1500"_s,
                              u"s"_s, u"3"_s, u""_s, SignedInShop::uid(), u"cash"_s, u""_s, u""_s, u""_s,
                              u"Transport"_s}));
        // The clock is fixed, yet the second vid is still larger.
        QVERIFY(ventes[1]->vid.toLongLong() > ventes[0]->vid.toLongLong());

        QTRY_COMPARE(service->requests(u"createVente"_s).size(), 2);
        const StandinRequest r = service->requests(u"createVente"_s).at(0);
        QCOMPARE(r.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"vid"_s, u"montant"_s, u"typev"_s,
                                              u"client"_s, u"recu"_s, u"motif"_s, u"mtc"_s, u"mode"_s, u"tva"_s,
                                              u"cpar"_s, u"vente"_s, u"device"_s, u"data"_s}));
        QCOMPARE(r.field(u"vid"_s), v.vid);
        QCOMPARE(r.field(u"montant"_s), u"1500"_s);
        QCOMPARE(r.field(u"typev"_s), u"3"_s);
        QCOMPARE(r.field(u"client"_s), u"s"_s);
        // The request's own "motif" field is empty; the motif travels in the map.
        QCOMPARE(r.field(u"motif"_s), u""_s);
        // The device field is JSON text quoted once more as a JSON string.
        QCOMPARE(r.field(u"device"_s), u"\"{\\\"computerName\\\":\\\"caisse-1\\\"}\""_s);
        const std::optional<Json> envelope = JsonText::read(r.field(u"data"_s).toUtf8());
        QVERIFY(envelope);
        // The envelope is signed with the token, while the map's auteur is the uid, unlike the
        // payment map.
        QCOMPARE(JsonText::stringAt(envelope->at(0), u"auteur"_s), SignedInShop::token());
        QCOMPARE(JsonText::stringAt(envelope->at(0), u"table"_s), u"vente"_s);
        QCOMPARE(JsonText::write(sentMap(r)),
                 u"{\"vid\":\"%1\",\"date\":\"2024-06-10 09:30:00.000\",\"montant\":\"1500\",\"type\":\"3\","
                 "\"client\":\"s\",\"recu\":\"\",\"motif\":\"Transport\",\"mode\":\"\",\"tva\":\"\",\"cpar\":\"\","
                 "\"mtc\":\"\",\"auteur\":\"%2\",\"items\":\"\"}"_s.arg(v.vid, SignedInShop::uid())
                     .toUtf8());
        QCOMPARE(service->requests(u"createVente"_s).at(1).field(u"vid"_s), ventes[1]->vid);
        QTRY_COMPARE(all<AllIndate>(Boxes::getIndates()).size(), size_t(2));
        // Two delivered expenses give two indates and two changes.
        QCOMPARE(service->changeLog(SignedInShop::shopid()).size(), 2);
    }

    void expenseOfflineIsQueuedAndListed()
    {
        shop->connectivity().setReachable(false);
        // A type "1" sale is stored but not listed as an expense.
        addSale(u""_s, u"1"_s, u"800"_s, u"800"_s);
        Depense *page = pushDepense();
        createExpense(page, u"Loyer"_s, u"25000"_s);
        QTRY_VERIFY(!page->busy());
        // 25000 is shown as 25.000f.
        QCOMPARE(rowTexts(page, u"depenseRowButton"_s), QStringList{u"Loyer 25.000f"_s});
        const auto queue = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queue.size(), size_t(1));
        const auto expense = Boxes::getVentes()->lastRecord<AllVente>();
        QCOMPARE(queue[0]->table, u"vente"_s);
        QCOMPARE(queue[0]->keyp, QString::number(expense->boxKey()));
        // The queue entry points back to the expense by box key and vid.
        QCOMPARE(queue[0]->upid, expense->vid);
        QCOMPARE(all<AllIndate>(Boxes::getIndates()).size(), size_t(0));
    }

    void expenseListShowsThisMonthsOnly_data()
    {
        // Each row stores one sale that must not be listed.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("date");
        QTest::newRow("a sale") << u"1"_s << u"2024-06-10 08:00:00.000"_s;
        QTest::newRow("a credit sale") << u"2"_s << u"2024-06-10 08:00:00.000"_s;
        // One minute before June is already last month.
        QTest::newRow("last month's expense") << u"3"_s << u"2024-05-31 23:59:00.000"_s;
        // The same month of another year is not listed either.
        QTest::newRow("last year's expense") << u"3"_s << u"2023-06-10 08:00:00.000"_s;
    }

    void expenseListShowsThisMonthsOnly()
    {
        QFETCH(QString, type);
        QFETCH(QString, date);
        addSale(u""_s, type, u"800"_s, u"800"_s, u""_s, u"V1"_s, date);
        Depense *page = pushDepense();
        QCOMPARE(rowTexts(page, u"depenseRowButton"_s), QStringList{});
        // With any sale stored, even one that is not listed, no empty label is shown.
        QVERIFY(!page->findChild<QLabel *>(u"emptyLabel"_s));
    }

    void expenseTitleNamesTheClocksMonth()
    {
        // Moves the clock set by init to January 2025 for this test alone.
        Clock::setFixed(QDateTime(QDate(2025, 1, 15), QTime(10, 0)).toMSecsSinceEpoch());
        // An expense with empty "recu", listed by addSale's "Loyer" motif.
        addSale(u""_s, u"3"_s, u"800"_s, u""_s, u""_s, u"V1"_s, u"2025-01-02 10:00:00.000"_s);
        Depense *page = pushDepense();
        QCOMPARE(labelText(page, u"titleLabel"_s), u"DÉPENSES JANVIER"_s);
        QCOMPARE(rowTexts(page, u"depenseRowButton"_s), QStringList{u"Loyer 800f"_s});
    }
};

// Creates the application and runs each slot, with init before it and cleanup after it.
QTEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
