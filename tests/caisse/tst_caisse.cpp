// The register's closing, the cashier's session list and a manager's
// validation of a closing, driven through the real widgets.
#include "common/clock.h"
#include "crm/achat.h"
#include "crm/depense.h"
#include "models/allcaisse.h"
#include "models/allindate.h"
#include "models/allupdate.h"
#include "models/alluser.h"
#include "models/allvalidcaisse.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/registersession.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/dashboard/mesventes.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "store/box.h"
#include "testrecords.h"
#include "vente/cloture_caisse.h"
#include "vente/resto.h"
#include "vente/transactionrow.h"
#include "vente/valid_caisse.h"
#include "widgettest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// The signed-in cashier, author of every session the tests build; kOther is a second author whose
// register records and sales the tests expect every screen to leave out.
const QString kUid = SignedInShop::uid();
const QString kOther = u"1715000000000"_s;
// 2024-06-10 19:00 in Dakar (UTC all year).
const qint64 kNow = QDateTime(QDate(2024, 6, 10), QTime(19, 0), QTimeZone::utc()).toMSecsSinceEpoch();
// The seconds matter: a sale at 08:00:10 falls in the opening's minute but before the instant, and
// one at 18:00:05 falls in the closing's minute, so the tests can pin down whether a whole minute
// is counted.
const QString kOpened = u"2024-06-10 08:00:30.000"_s;
const QString kClosed = u"2024-06-10 18:00:20.000"_s;

// Stores a register record and returns it. Missing amounts default to "0", and cash is always "0".
// The tests use etat "0" for an opening and "1" for a closing.
std::shared_ptr<AllCaisse> addCaisse(const QString &cid, const QString &auteur, const QString &etat,
                                     const QString &datec, const QStringList &amounts = {})
{
    // amounts: fond, om, wave, paypal, carte, credit, depense
    auto c = blankRecord<AllCaisse>();
    c->cid = cid;
    c->auteur = auteur;
    c->datec = datec;
    c->cash = u"0"_s;
    c->etat = etat;
    // Because cash stays "0", the Cash opening that the closing screens show comes from fond. In
    // closingFigures, fond 5000 is shown as the Cash opening.
    c->fond = amounts.value(0, u"0"_s);
    c->om = amounts.value(1, u"0"_s);
    c->wave = amounts.value(2, u"0"_s);
    c->paypal = amounts.value(3, u"0"_s);
    c->carte = amounts.value(4, u"0"_s);
    c->credit = amounts.value(5, u"0"_s);
    c->depense = amounts.value(6, u"0"_s);
    return storeRecord(Boxes::getCaisses(), c);
}

// A transaction to store, defaulting to a paid Cash sale (type "1") by the signed-in cashier, with
// walk-in client "s" and no VAT. The tests use type "2" for a credit sale and "3" for an expense.
struct Sale {
    QString type = u"1"_s;
    QString montant;
    QString date;
    QString mode = u"Cash"_s;
    QString tva = u"0"_s;
    QString auteur = SignedInShop::uid();
    QString client = u"s"_s;
    QString mtc;
    QString motif;
};

// A record field left null would be an unset field, which the store refuses.
QString orEmpty(const QString &text)
{
    return text.isNull() ? u""_s : text;
}

std::shared_ptr<AllVente> addVente(const Sale &s)
{
    // The counter is never reset, so ids run V1, V2 and so on across the whole test run.
    static int n = 0;
    auto v = blankRecord<AllVente>();
    v->vid = u"V%1"_s.arg(++n);
    v->type = s.type;
    v->montant = s.montant;
    // The amount received equals the amount, and cpar repeats the mode. Only the fields a helper
    // may leave null go through orEmpty.
    v->recu = s.montant;
    v->date = s.date;
    v->mode = s.mode;
    v->cpar = s.mode;
    v->tva = orEmpty(s.tva);
    v->auteur = s.auteur;
    v->client = orEmpty(s.client);
    v->mtc = orEmpty(s.mtc);
    v->motif = orEmpty(s.motif);
    return storeRecord(Boxes::getVentes(), v);
}

// Dates the sale on 10 June at the given time. The time must carry milliseconds, for example
// "09:00:00.000", to match the stored format of kOpened and kClosed.
Sale sale(const QString &montant, const QString &time, const QString &mode = u"Cash"_s)
{
    Sale s;
    s.montant = montant;
    s.date = u"2024-06-10 "_s + time;
    s.mode = mode;
    return s;
}

// An expense is type "3" with lowercase mode "cash" and a null client, which orEmpty stores as
// empty. The default motif "Transport" is what listTotalAndOrder's expense row shows.
Sale expense(const QString &montant, const QString &time, const QString &motif = u"Transport"_s)
{
    Sale s = sale(montant, time, u"cash"_s);
    s.type = u"3"_s;
    s.motif = motif;
    s.client = QString();
    return s;
}

// Gives the screens a name to look up by uid, for example the customer "Moussa", the cashier "Awa"
// or the validator "Fatou".
void addUser(const QString &uid, const QString &nom)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->role = u"1"_s;
    storeRecord(Boxes::getUsers(), u);
}

// A typed snapshot of a box in box order. An index such as [1] means the record stored second.
template <typename T> std::vector<std::shared_ptr<T>> all(Box *box)
{
    return box->records<T>();
}

QString text(const QObject *parent, const QString &name)
{
    return child<QLabel>(parent, name)->text();
}

// Returns the first queued map serialised as JSON bytes, or an empty array when the update carries
// no data. With no data the byte comparison then fails instead of dereferencing nothing.
QByteArray queuedMapText(const AllUpdate &update)
{
    if (!update.data || update.data->empty()) {
        return QByteArray();
    }
    return JsonText::write(JsonText::fromBox(update.data->front()));
}

// A row as the tests compare it: badge letter, first line, second line, amount.
QStringList rowTexts(const TransactionRow *row)
{
    return {text(row, u"badgeLabel"_s), text(row, u"firstLineLabel"_s), text(row, u"secondLineLabel"_s),
            text(row, u"amountLabel"_s)};
}

// The tests rely on child order matching on-screen order, which is newest first.
QList<TransactionRow *> rowsOf(const QWidget *page)
{
    return page->findChildren<TransactionRow *>();
}

// This order matches the per-mode lists in fill and balance. Each key prefixes its field names:
// key + "LineEdit", key + "DiffLabel" and key + "MessageLabel".
const QStringList kModeKeys{u"cash"_s, u"om"_s, u"wave"_s, u"paypal"_s, u"carte"_s};

} // namespace

// Each test function and data row runs between init, which sets a fixed clock, an offline shop and
// a fresh navigator, and cleanup, which tears them down.
class TestCaisse : public QObject
{
    Q_OBJECT

private:
    // The shop holds the signed-in state and its connectivity. The service exists only after
    // goOnline.
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<StandinService> service;

    void goOnline()
    {
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        QCOMPARE(serveSignedInShop(*service, u"5"_s), SignedInShop::shopid());
        shop->connectivity().setReachable(true);
    }

    // A base page with the session list of this cashier over it.
    MesVentes *showMesVentes(const std::optional<QString> &sessionStart)
    {
        // A base page goes under the list so the navigator still has a page once the list is
        // closed or popped.
        nav->replaceAll(new QLabel(u"ventes"_s));
        // With a sessionStart the list starts its period there. With nullopt it works the period
        // out from register records, as listPeriod checks.
        auto *page = new MesVentes(kUid, u"1"_s, sessionStart);
        nav->push(page);
        settle();
        return page;
    }

    // The session opened at kOpened with its amounts, the list, and its
    // closing dialog opened from "Clôturer".
    Cloturecaisse *openClosing(const QStringList &amounts = {u"5000"_s, u"100"_s, u"0"_s, u"0"_s, u"0"_s})
    {
        // The opening is added only when no register record exists. A test that stored its own
        // opening, such as closingFigures, keeps its own amounts, and the default amounts are then
        // ignored.
        if (Boxes::getCaisses()->length() == 0) {
            addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened, amounts);
        }
        MesVentes *list = showMesVentes(kOpened);
        tap(child<QPushButton>(list, u"cloturerButton"_s));
        // The cast is null if the top dialog is not the closing dialog, so each caller checks the
        // result with QVERIFY.
        return qobject_cast<Cloturecaisse *>(nav->topDialog());
    }

    static void type(Cloturecaisse *dialog, const QString &key, const QString &typed)
    {
        // Focuses the field as a tap would, then sends each character as a key click so the
        // field's own input filtering applies. That filtering is what drops blanks and letters in
        // balance.
        auto *edit = child<QLineEdit>(dialog, key + u"LineEdit"_s);
        edit->setFocus();
        QTest::keyClicks(edit, typed);
    }

    static void fill(Cloturecaisse *dialog, const QStringList &texts)
    {
        for (int i = 0; i < kModeKeys.size(); ++i) {
            // value(i) gives a null string for a QString() entry or an index past the list's end.
            // No key is clicked then, and the field stays untouched.
            type(dialog, kModeKeys.at(i), texts.value(i));
        }
    }

    ValidCaisse *showValidCaisse(const std::shared_ptr<AllCaisse> &closing)
    {
        nav->replaceAll(new QLabel(u"membre"_s));
        auto *page = new ValidCaisse(closing);
        nav->push(page);
        settle();
        return page;
    }

private slots:
    void init()
    {
        // With the clock frozen, every id and date the screens generate equals kNow unless a test
        // advances it.
        Clock::setFixed(kNow);
        shop = std::make_unique<SignedInShop>();
        // The shop starts offline, so only tests that call goOnline reach the service.
        shop->connectivity().setReachable(false);
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // The navigator goes first and events are settled, so deferred deletions run while the
        // service and shop still exist.
        nav.reset();
        settle();
        service.reset();
        // Cleared so no service address carries over to the next test.
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        Clock::reset();
    }

    // ---- Register closing ----

    void closingFigures_data()
    {
        // Each row reads one label from the same fixture. T = 10000 + 1800 VAT + 4000 credit +
        // 2000 expense + 500 (the 08:00:10 sale) = 18300, shown with a dot as the thousands
        // separator.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        // VAT in T only; the credit sale in S(Wave) and C; the expense in T
        // and D; the sale of the opening's minute counted; the minute before
        // it and another cashier's sale nowhere; "2.5" counts as 0.
        QTest::newRow("T") << u"totalLabel"_s << u"18.300F CFA"_s;
        QTest::newRow("Cash opening") << u"cashOpeningLabel"_s << u"5000"_s;
        QTest::newRow("Carte opening as stored") << u"carteOpeningLabel"_s << u"2.5"_s;
        // "000" is how an untouched count's difference reads.
        QTest::newRow("Cash untouched") << u"cashDiffLabel"_s << u"000"_s;
        QTest::newRow("credit opening") << u"creditOpeningLabel"_s << u"700"_s;
        QTest::newRow("C") << u"creditSessionLabel"_s << u"4000"_s;
        // 700 credit at opening plus the 4000 credit sale.
        QTest::newRow("credit total") << u"creditTotalLabel"_s << u"4700"_s;
        QTest::newRow("depense opening") << u"depenseOpeningLabel"_s << u"300"_s;
        QTest::newRow("D") << u"depenseSessionLabel"_s << u"2000"_s;
        // E: Cash 5000 + 10000 + 500, OM 100, Wave 4000, Paypal 0, Carte 0.
        QTest::newRow("balance") << u"balanceLabel"_s << u"19600"_s;
    }

    void closingFigures()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);
        // In order: fond 5000, om 100, wave 0, paypal 0, carte "2.5", credit 700, depense 300.
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened,
                  {u"5000"_s, u"100"_s, u"0"_s, u"0"_s, u"2.5"_s, u"700"_s, u"300"_s});
        Sale vat = sale(u"10000"_s, u"09:00:00.000"_s);
        vat.tva = u"1800"_s;
        addVente(vat);
        Sale credit = sale(u"4000"_s, u"10:00:00.000"_s, u"Wave"_s);
        credit.type = u"2"_s;
        credit.tva = QString();
        addVente(credit);
        addVente(expense(u"2000"_s, u"11:00:00.000"_s));
        Sale other = sale(u"9999"_s, u"09:30:00.000"_s);
        other.auteur = kOther;
        addVente(other);
        addVente(sale(u"500"_s, u"08:00:10.000"_s));   // the opening's minute, before it
        addVente(sale(u"777"_s, u"07:59:59.000"_s));   // the minute before

        // The opening already exists, so openClosing keeps these amounts rather than its defaults.
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        QCOMPARE(text(dialog, label), shown);
        // With nothing typed the balance is not 0, so the frame keeps the non-green colour that
        // the balance rows expect whenever green is false.
        QCOMPARE(child<QFrame>(dialog, u"balanceFrame"_s)->property("colour").value<QColor>(), QColor(0xFFEF9A9A));
    }

    // Rule the rows bear out: an untouched field shows "000" and adds its full expected amount to
    // the balance, while an edited field shows typed minus expected and adds that. For "one count
    // short": 8000 + 100 + (1000 − 1500) + 0 + 0 = 7600.
    void balance_data()
    {
        QTest::addColumn<QStringList>("typed"); // per mode; "<erase>": typed then emptied
        QTest::addColumn<QStringList>("diffs");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("green");
        // Expected: Cash 5000 + 3000 = 8000, OM 100, Wave 1500, Paypal 0, Carte 0.
        QTest::newRow("nothing typed") << QStringList{} << QStringList{u"000"_s, u"000"_s, u"000"_s, u"000"_s, u"000"_s}
                                       << u"9600"_s << false;
        // Only a balance of exactly 0 turns the frame green.
        QTest::newRow("every count exact")
            << QStringList{u"8000"_s, u"100"_s, u"1500"_s, u"0"_s, u"0"_s}
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s} << u"0"_s << true;
        // Cash was edited and then emptied, so it counts as typed 0: 0 − 8000 = −8000. The other
        // fields are exact and add 0.
        QTest::newRow("typed then emptied")
            << QStringList{u"<erase>"_s, u"100"_s, u"1500"_s, u"0"_s, u"0"_s}
            << QStringList{u"-8000"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s} << u"-8000"_s << false;
        // 8500 − 8000 = 500, and the frame is not green even though the count is over.
        QTest::newRow("a count above expected")
            << QStringList{u"8500"_s, u"100"_s, u"1500"_s, u"0"_s, u"0"_s}
            << QStringList{u"500"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s} << u"500"_s << false;
        QTest::newRow("one count short, the others untouched")
            << QStringList{u""_s, u""_s, u"1000"_s, u""_s, u""_s}
            << QStringList{u"000"_s, u"000"_s, u"-500"_s, u"000"_s, u"000"_s} << u"7600"_s << false;
        // Digits only: blanks and letters never reach the count.
        QTest::newRow("blanks and letters refused")
            << QStringList{u"8 0a00"_s, u"1x00"_s, u"15 00"_s, u"abc"_s, u"0"_s}
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"000"_s, u"0"_s} << u"0"_s << true;
    }

    void balance()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, diffs);
        QFETCH(QString, balance);
        QFETCH(bool, green);
        // Expected Cash is fond 5000 + 3000 = 8000, and expected Wave is 1500.
        addVente(sale(u"3000"_s, u"09:00:00.000"_s));
        addVente(sale(u"1500"_s, u"09:10:00.000"_s, u"Wave"_s));
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        for (int i = 0; i < typed.size(); ++i) {
            // "<erase>" types "5" and then deletes it, so the field has been edited but ends
            // empty.
            if (typed.at(i) == u"<erase>") {
                type(dialog, kModeKeys.at(i), u"5"_s);
                QTest::keyClick(child<QLineEdit>(dialog, kModeKeys.at(i) + u"LineEdit"_s), Qt::Key_Backspace);
            } else {
                type(dialog, kModeKeys.at(i), typed.at(i));
            }
        }
        QStringList shown;
        for (const QString &key : kModeKeys) {
            shown << text(dialog, key + u"DiffLabel"_s);
        }
        QCOMPARE(shown, diffs);
        QCOMPARE(text(dialog, u"balanceLabel"_s), balance);
        // The frame colour follows the green column: green only where the balance is 0.
        QCOMPARE(child<QFrame>(dialog, u"balanceFrame"_s)->property("colour").value<QColor>(),
                 green ? QColor(0xFFA5D6A7) : QColor(0xFFEF9A9A));
    }

    void closingEmptyFieldShowsItsMessageAndRecordsNothing()
    {
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        // Only Wave receives no keys, so only Wave should show its message.
        fill(dialog, {u"1"_s, u"2"_s, QString(), u"4"_s, u"5"_s});
        tap(child<QPushButton>(dialog, u"cloturerButton"_s));
        QVERIFY(child<QLabel>(dialog, u"waveMessageLabel"_s)->isVisible());
        QCOMPARE(text(dialog, u"waveMessageLabel"_s), u"Renseignez montant d'abord !"_s);
        QVERIFY(!child<QLabel>(dialog, u"cashMessageLabel"_s)->isVisible());
        // Not busy, so the press was turned back before any submit started.
        QVERIFY(!dialog->busy());
        // Lets any queued work run before counting records.
        QCoreApplication::processEvents();
        // Only the opening is stored, and no connectivity check was made.
        QCOMPARE(Boxes::getCaisses()->length(), 1);
        QCOMPARE(shop->connectivity().checks(), 0);
    }

    void closingOfflineStoresAndQueuesIt()
    {
        addVente(sale(u"3000"_s, u"09:00:00.000"_s));
        Sale credit = sale(u"4000"_s, u"10:00:00.000"_s);
        credit.type = u"2"_s;
        addVente(credit);
        addVente(expense(u"2000"_s, u"11:00:00.000"_s));
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        QPointer<QWidget> list = nav->currentPage();
        // Advances the clock three minutes. The stored cid and datec below still equal kNow and
        // 19:00, so the closing is dated when its dialog opened.
        Clock::advance(3 * 60 * 1000); // the closing is dated when the dialog opened
        fill(dialog, {u"12000"_s, u"100"_s, u"0"_s, u"0"_s, u"75"_s});
        tap(child<QPushButton>(dialog, u"cloturerButton"_s));
        // The dialog turns busy at once on the press.
        QVERIFY(dialog->busy());
        QTRY_COMPARE(nav->dialogCount(), 0);
        // After an offline closing the session list is destroyed. Compare
        // closingFermerMidwayClosesNothingAndStillSends, where the list stays.
        QTRY_VERIFY(!list);

        const auto caisses = all<AllCaisse>(Boxes::getCaisses());
        QCOMPARE(caisses.size(), size_t(2));
        // The closing is the second record; the opening is first.
        const AllCaisse &c = *caisses[1];
        const QStringList fields{c.cid,   c.auteur, c.datec,   c.cash, c.om,          c.wave, c.paypal,
                                 c.carte, c.credit, c.depense, c.fond, c.commentaire, c.etat, c.vcid};
        // cash, om and carte hold the typed counts, not differences. credit 4000 and depense 2000
        // come from the session's credit sale and expense. fond is "0", etat is "1", and vcid
        // links the closing to its opening "OPEN-1".
        QCOMPARE(fields, (QStringList{QString::number(kNow), kUid, u"2024-06-10 19:00:00.000"_s, u"12000"_s, u"100"_s,
                                      u"0"_s, u"0"_s, u"75"_s, u"4000"_s, u"2000"_s, u"0"_s, u""_s, u"1"_s,
                                      u"OPEN-1"_s}));
        QVERIFY(!RegisterSession::isOpen());

        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        // The queued change is keyed by the closing's own cid.
        QCOMPARE(queued[0]->upid, c.cid);
        QCOMPARE(queued[0]->auteur, kUid);
        QCOMPARE(queued[0]->keyp, u"1"_s);
        // keyp equals the box key of the new record, "1" here.
        QCOMPARE(queued[0]->keyp, QString::number(c.boxKey()));
        QCOMPARE(queued[0]->table, u"caisse"_s);
        QCOMPARE(queued[0]->action, u"create"_s);
        // The payload's keys must appear in this exact order.
        QCOMPARE(queuedMapText(*queued[0]),
                 (u"{\"cid\":\"%1\",\"datec\":\"2024-06-10 19:00:00.000\",\"cash\":\"12000\",\"om\":\"100\","
                  "\"wave\":\"0\",\"paypal\":\"0\",\"carte\":\"75\",\"etat\":\"1\",\"auteur\":\"%2\","
                  "\"credit\":\"4000\",\"depense\":\"2000\",\"commentaire\":\"\",\"fond\":\"0\",\"vcid\":\"OPEN-1\"}"_s)
                     .arg(c.cid, kUid)
                     .toUtf8());
        // Offline, no acknowledgement is recorded.
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    void closingOnlineSendsItsFieldsInOrder()
    {
        goOnline();
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        fill(dialog, {u"5000"_s, u"100"_s, u"0"_s, u"0"_s, u"0"_s});
        tap(child<QPushButton>(dialog, u"cloturerButton"_s));
        // A longer timeout, since a real local request takes place.
        QTRY_COMPARE_WITH_TIMEOUT(nav->dialogCount(), 0, 10000);

        const QList<StandinRequest> sent = service->requests(u"createCaisse"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].status, 200);
        // The form sends token and shopid, then the record's fields in order, then device, and
        // finally data, which is the change envelope.
        QCOMPARE(sent[0].fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"cid"_s, u"datec"_s, u"cash"_s, u"om"_s, u"wave"_s, u"paypal"_s,
                              u"carte"_s, u"etat"_s, u"auteur"_s, u"credit"_s, u"depense"_s, u"commentaire"_s,
                              u"fond"_s, u"vcid"_s, u"device"_s, u"data"_s}));
        QCOMPARE(sent[0].field(u"etat"_s), u"1"_s);
        QCOMPARE(sent[0].field(u"vcid"_s), u"OPEN-1"_s);
        QCOMPARE(sent[0].field(u"auteur"_s), kUid);
        const auto envelope = JsonText::read(sent[0].field(u"data"_s).toUtf8());
        QVERIFY(envelope && envelope->is_array() && envelope->size() == 1);
        const Json &change = envelope->at(0);
        QCOMPARE(JsonText::stringAt(change, u"auteur"_s), kUid);
        QCOMPARE(JsonText::stringAt(change, u"upid"_s), QString::number(kNow));
        QCOMPARE(JsonText::stringAt(change, u"table"_s), u"caisse"_s);
        QCOMPARE(JsonText::stringAt(change, u"action"_s), u"create"_s);
        // The envelope's key, 1, matches the keyp an offline closing queues for the same record.
        QCOMPARE(change.at("key").get<int>(), 1);

        // A successful send records one acknowledgement with inid kNow and the upid the service
        // logged, and leaves nothing queued.
        const auto acks = all<AllIndate>(Boxes::getIndates());
        QCOMPARE(acks.size(), size_t(1));
        QCOMPARE(acks[0]->inid, QString::number(kNow));
        QCOMPARE(acks[0]->upid, service->changeLog(SignedInShop::shopid()).value(0).upid);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void closingRefusedByTheServiceIsQueued()
    {
        goOnline();
        // The service answers 500. The closing is then queued as if offline, no acknowledgement is
        // kept, and the session still ends.
        service->setFault(u"createCaisse"_s, StandinFault{500, "{\"error\":\"boom\"}"});
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        fill(dialog, {u"5000"_s, u"100"_s, u"0"_s, u"0"_s, u"0"_s});
        tap(child<QPushButton>(dialog, u"cloturerButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(nav->dialogCount(), 0, 10000);
        QCOMPARE(service->requests(u"createCaisse"_s).size(), 1);
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0]->table, u"caisse"_s);
        QCOMPARE(queued[0]->keyp, u"1"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
        QVERIFY(!RegisterSession::isOpen());
    }

    void closingTwoQuickPressesRecordOnce()
    {
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        fill(dialog, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
        auto *cloturer = child<QPushButton>(dialog, u"cloturerButton"_s);
        // A real mouse click, so the second click lands on the same button while the first is
        // still busy.
        QTest::mouseClick(cloturer, Qt::LeftButton);
        QVERIFY(dialog->busy());
        // While busy, the button swaps its label for a busy indicator.
        QVERIFY(child<QWidget>(cloturer, u"busyIndicator"_s)->isVisible());
        QVERIFY(!child<QLabel>(cloturer, u"cloturerLabel"_s)->isVisible());
        // The second press is ignored, leaving one closing, one queued change and one connectivity
        // check.
        QTest::mouseClick(cloturer, Qt::LeftButton);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::getCaisses()->length(), 2);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
        QCOMPARE(shop->connectivity().checks(), 1);
    }

    void closingFermerMidwayClosesNothingAndStillSends()
    {
        goOnline();
        StandinFault slow;
        // Delays the service's answer by 300 ms so "Fermer" lands while the request is still
        // pending.
        slow.delayMs = 300;
        service->setFault(u"createCaisse"_s, slow);
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        QWidget *list = nav->currentPage();
        fill(dialog, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
        tap(child<QPushButton>(dialog, u"cloturerButton"_s));
        tap(child<QPushButton>(dialog, u"fermerButton"_s));
        // The dialog closes at once.
        QCOMPARE(nav->dialogCount(), 0);
        // The pending send still completes and is acknowledged.
        QTRY_COMPARE_WITH_TIMEOUT(Boxes::getIndates()->length(), 1, 10000);
        QCOMPARE(service->changeLog(SignedInShop::shopid()).size(), 1);
        QCOMPARE(Boxes::getCaisses()->length(), 2);
        QCoreApplication::processEvents();
        // Unlike a closing that completes with the dialog open, the list page stays current. The
        // session is still closed.
        QCOMPARE(nav->currentPage(), list);
        QVERIFY(!RegisterSession::isOpen());
    }

    void fermerLeavesTheListAsItWas()
    {
        Cloturecaisse *dialog = openClosing();
        QVERIFY(dialog);
        QWidget *list = nav->currentPage();
        // "Fermer" without "Clôturer" stores nothing and leaves the session open.
        tap(child<QPushButton>(dialog, u"fermerButton"_s));
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(nav->currentPage(), list);
        QCOMPARE(Boxes::getCaisses()->length(), 1);
        QVERIFY(RegisterSession::isOpen());
    }

    // The whole road on the restaurant: the list from the "Vente" chip, the
    // closing, back on the sales screen, whose next sale asks for an opening.
    void closingFromTheRestaurantBringsBackItsSalesScreen()
    {
        // The restaurant layout is chosen through this preference before Resto is built.
        shop->prefs().setString(u"typebise"_s, u"5"_s);
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        addVente(sale(u"1500"_s, u"09:00:00.000"_s));
        auto *resto = new Resto;
        nav->replaceAll(resto);
        tap(child<QPushButton>(resto, u"venteChipButton"_s));
        auto *list = qobject_cast<MesVentes *>(nav->currentPage());
        QVERIFY(list);
        QCOMPARE(text(list, u"cloturerTotalLabel"_s), u"1.500"_s);
        tap(child<QPushButton>(list, u"cloturerButton"_s));
        auto *dialog = qobject_cast<Cloturecaisse *>(nav->topDialog());
        QVERIFY(dialog);
        fill(dialog, {u"1500"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s});
        // Expected Cash is fond 0 + 1500, so typing 1500 balances to 0.
        QCOMPARE(text(dialog, u"balanceLabel"_s), u"0"_s);
        tap(child<QPushButton>(dialog, u"cloturerButton"_s));
        // After the closing, the navigator returns to the restaurant screen, not the list.
        QTRY_COMPARE(nav->currentPage(), resto);
        QCOMPARE(nav->dialogCount(), 0);
        settle();

        tap(child<QPushButton>(resto, u"directsTabButton"_s));
        auto *recu = child<QLineEdit>(resto, u"recuLineEdit"_s);
        recu->setFocus();
        QTest::keyClicks(recu, u"1000"_s);
        tap(child<QPushButton>(resto, u"venteButton"_s));
        // With the session closed, the next direct sale first asks for an opening through the
        // AddCaisse dialog.
        QVERIFY(qobject_cast<AddCaisse *>(nav->topDialog()));
    }

    // ---- Session list ----

    void listPeriod_data()
    {
        // Each row reads "auteur etat hh:mm:ss" for register records and "auteur hh:mm:ss montant"
        // for sales. Listed amounts are newest first and formatted like "3.000f".
        QTest::addColumn<QStringList>("caisses"); // "auteur etat hh:mm:ss", box order
        QTest::addColumn<QStringList>("sales");   // "auteur hh:mm:ss montant"
        QTest::addColumn<QStringList>("listed");  // amounts, newest first
        QTest::newRow("the start minute in, the minute before out")
            << QStringList{u"me 0 08:00:30"_s} << QStringList{u"me 07:59:59 1000"_s, u"me 08:00:10 2000"_s,
                                                               u"me 09:00:00 3000"_s}
            << QStringList{u"3.000f"_s, u"2.000f"_s};
        // The 12:00 closing moves the period start, so the 09:00 sale is dropped.
        QTest::newRow("after a closing only later records")
            << QStringList{u"me 0 08:00:00"_s, u"me 1 12:00:00"_s}
            << QStringList{u"me 09:00:00 1000"_s, u"me 13:00:00 2000"_s} << QStringList{u"2.000f"_s};
        // The other cashier's closing does not move my period, and the other cashier's sale is not
        // listed.
        QTest::newRow("another cashier's register records do not count")
            << QStringList{u"me 0 08:00:00"_s, u"other 1 12:00:00"_s}
            << QStringList{u"me 09:00:00 1000"_s, u"other 13:00:00 5000"_s, u"me 13:00:00 2000"_s}
            << QStringList{u"2.000f"_s, u"1.000f"_s};
        // With no register record at all, nothing is listed and the empty label shows.
        QTest::newRow("no register record") << QStringList{} << QStringList{u"me 09:00:00 1000"_s} << QStringList{};
    }

    void listPeriod()
    {
        QFETCH(QStringList, caisses);
        QFETCH(QStringList, sales);
        QFETCH(QStringList, listed);
        const auto who = [](const QString &w) { return w == u"me" ? kUid : kOther; };
        int n = 0;
        for (const QString &c : std::as_const(caisses)) {
            const QStringList p = c.split(u' ');
            // Register ids C1, C2 and so on follow box order, which matters where the order of
            // records decides the period.
            addCaisse(u"C%1"_s.arg(++n), who(p[0]), p[1], u"2024-06-10 "_s + p[2] + u".000"_s);
        }
        for (const QString &s : std::as_const(sales)) {
            const QStringList p = s.split(u' ');
            Sale v = sale(p[2], p[1] + u".000"_s);
            v.auteur = who(p[0]);
            addVente(v);
        }
        // nullopt makes the list find its own start from the register records.
        MesVentes *list = showMesVentes(std::nullopt);
        QStringList shown;
        for (const TransactionRow *row : rowsOf(list)) {
            shown << text(row, u"amountLabel"_s);
        }
        QCOMPARE(shown, listed);
        // The empty label exists only when nothing is listed.
        QCOMPARE(list->findChild<QLabel *>(u"emptyLabel"_s) != nullptr, listed.isEmpty());
        if (listed.isEmpty()) {
            QCOMPARE(text(list, u"emptyLabel"_s), u"Aucune transaction aujourd'hui!"_s);
        } else {
            QCOMPARE(text(list, u"historiqueLabel"_s), u"Historique des transactions"_s);
            QCOMPARE(text(list, u"aujourdhuiLabel"_s), u"Aujour'hui"_s);
        }
    }

    void listRows_data()
    {
        QTest::addColumn<QString>("kind"); // the record's type
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("mtc");
        QTest::addColumn<QStringList>("row"); // badge, first line, second line, amount
        QTest::addColumn<QColor>("colour");
        const QColor green(0xFF43A047);
        const QColor orange(0xFFFB8C00);
        const QColor red(0xFFE53935);
        const QString date = u"2024-06-10 09:10:11.123"_s;
        // Walk-in client "s" reads "Particulier".
        QTest::newRow("paid, walk-in") << u"1"_s << u"s"_s << u"Cash"_s << QString()
                                       << QStringList{u"V"_s, u"Particulier"_s, u"Cash "_s + date, u"10.000f"_s}
                                       << green;
        QTest::newRow("paid, no client") << u"1"_s << QString() << u"Cash"_s << QString()
                                         << QStringList{u"V"_s, u"Particulier"_s, u"Cash "_s + date, u"10.000f"_s}
                                         << green;
        // The second line says "Cash" whatever the mode.
        QTest::newRow("paid by Wave still reads Cash")
            << u"1"_s << u"s"_s << u"Wave"_s << QString()
            << QStringList{u"V"_s, u"Particulier"_s, u"Cash "_s + date, u"10.000f"_s} << green;
        // A non-empty mtc replaces the amount shown: 3000 rather than 10000.
        QTest::newRow("split payment shows mtc")
            << u"1"_s << u"s"_s << u"Cash"_s << u"3000"_s
            << QStringList{u"V"_s, u"Particulier"_s, u"Cash "_s + date, u"3.000f"_s} << green;
        // The name is looked up from the user record C-1 that listRows adds.
        QTest::newRow("credit, known customer")
            << u"2"_s << u"C-1"_s << u"Cash"_s << QString()
            << QStringList{u"C"_s, u"Moussa"_s, u"Crédit: "_s + date, u"10.000f"_s} << orange;
        // A client with no user record leaves the first line null.
        QTest::newRow("credit, unknown customer")
            << u"2"_s << u"C-9"_s << u"Cash"_s << QString()
            << QStringList{u"C"_s, QString(), u"Crédit: "_s + date, u"10.000f"_s} << orange;
        QTest::newRow("expense") << u"3"_s << QString() << u"cash"_s << QString()
                                 << QStringList{u"D"_s, u"Loyer"_s, u"Dép.: "_s + date, u"10.000f"_s} << red;
    }

    void listRows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, client);
        QFETCH(QString, mode);
        QFETCH(QString, mtc);
        QFETCH(QStringList, row);
        QFETCH(QColor, colour);
        // Only the credit rows use this user.
        addUser(u"C-1"_s, u"Moussa"_s);
        addCaisse(u"C1"_s, kUid, u"0"_s, kOpened);
        Sale s = sale(u"10000"_s, u"09:10:11.123"_s, mode);
        s.type = kind;
        s.client = client;
        s.mtc = mtc;
        // The motif is set on every row, but only the expense row shows it.
        s.motif = u"Loyer"_s;
        addVente(s);
        MesVentes *list = showMesVentes(std::nullopt);
        const auto rows = rowsOf(list);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rowTexts(rows[0]), row);
        QCOMPARE(child<QLabel>(rows[0], u"badgeLabel"_s)->property("colour").value<QColor>(), colour);
    }

    void listTotalAndOrder()
    {
        addCaisse(u"C1"_s, kUid, u"0"_s, kOpened);
        Sale vat = sale(u"10000"_s, u"09:00:00.000"_s);
        vat.tva = u"1800"_s;
        addVente(vat);
        addVente(expense(u"2000"_s, u"10:00:00.000"_s));
        MesVentes *list = showMesVentes(kOpened);
        QCOMPARE(text(list, u"titleLabel"_s), u"MES VENTES"_s);
        QCOMPARE(text(list, u"cloturerLabel"_s), u"Clôturer"_s);
        // 10000 + 1800 VAT + 2000 expense = 13800. Unlike the rows, this total carries no "f".
        QCOMPARE(text(list, u"cloturerTotalLabel"_s), u"13.800"_s);
        const auto rows = rowsOf(list);
        QCOMPARE(rows.size(), 2);
        // Newest first: the 10:00 expense comes before the 09:00 sale.
        QCOMPARE(rowTexts(rows[0]),
                 (QStringList{u"D"_s, u"Transport"_s, u"Dép.: 2024-06-10 10:00:00.000"_s, u"2.000f"_s}));
        QCOMPARE(rowTexts(rows[1]),
                 (QStringList{u"V"_s, u"Particulier"_s, u"Cash 2024-06-10 09:00:00.000"_s, u"10.000f"_s}));
    }

    void listOpenSessionWithNothingYet()
    {
        addCaisse(u"C1"_s, kUid, u"0"_s, kOpened);
        MesVentes *list = showMesVentes(kOpened);
        QCOMPARE(text(list, u"emptyLabel"_s), u"Aucune transaction aujourd'hui!"_s);
        // An empty session totals "0", with no separator.
        QCOMPARE(text(list, u"cloturerTotalLabel"_s), u"0"_s);
    }

    void shopLayoutListHasNoCloturer()
    {
        addCaisse(u"C1"_s, kUid, u"0"_s, kOpened);
        addVente(sale(u"1000"_s, u"09:00:00.000"_s));
        auto *dashboards = new Dashboards;
        nav->replaceAll(dashboards);
        tap(child<QPushButton>(dashboards, u"venteChipButton"_s));
        auto *list = qobject_cast<MesVentes *>(nav->currentPage());
        QVERIFY(list);
        QCOMPARE(rowsOf(list).size(), 1);
        // The shop layout lists the sales but offers no way to close.
        QVERIFY(!list->findChild<QPushButton *>(u"cloturerButton"_s));
    }

    void listTapsOpenTheReceiptOrTheExpenses()
    {
        addCaisse(u"C1"_s, kUid, u"0"_s, kOpened);
        const auto paid = addVente(sale(u"1000"_s, u"09:00:00.000"_s));
        Sale credit = sale(u"4000"_s, u"09:30:00.000"_s);
        credit.type = u"2"_s;
        addVente(credit);
        addVente(expense(u"500"_s, u"10:00:00.000"_s));
        MesVentes *list = showMesVentes(std::nullopt);
        auto rows = rowsOf(list);
        QCOMPARE(rows.size(), 3);

        // rows[0] is the newest row, the 10:00 expense, and opens the expenses page.
        tap(rows[0]); // the expense
        QVERIFY(qobject_cast<Depense *>(nav->currentPage()));
        nav->pop();
        settle();
        QCOMPARE(nav->currentPage(), list);

        // A credit sale opens a receipt just as a paid sale does.
        tap(rows[1]); // the credit sale: its receipt
        QVERIFY(qobject_cast<Achat *>(nav->currentPage()));
        nav->pop();
        settle();

        // "Fermer" on the receipt must land back on this same list page.
        tap(rows[2]); // the paid sale: its receipt, whose "Fermer" comes back here
        auto *receipt = qobject_cast<Achat *>(nav->currentPage());
        QVERIFY(receipt);
        tap(child<QPushButton>(receipt, u"fermerButton"_s));
        QTRY_COMPARE(nav->currentPage(), list);
    }

    // ---- Validation of a closing ----

    void validationFigures_data()
    {
        // false uses three sales only. true adds VAT, a credit sale, an expense, another cashier's
        // sale and sales in the opening's and closing's minutes.
        QTest::addColumn<bool>("more"); // the Part's fixture, or with VAT, credit, expense and bounds
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("values"); // opening, sum, balance
        // Cash: opening fond 5000, sum 3000 + 2000 = 5000, balance 10000.
        QTest::newRow("Cash") << false << u"cash"_s << QStringList{u"5000"_s, u"5000"_s, u"10000"_s};
        QTest::newRow("Wave") << false << u"wave"_s << QStringList{u"0"_s, u"1500"_s, u"1500"_s};
        QTest::newRow("Orange Money") << false << u"om"_s << QStringList{u"0"_s, u"0"_s, u"0"_s};
        // VAT left out; a Cash credit sale in Cash and Crédit; the expense in Dépense alone;
        // the opening's minute counted, the closing's not, another cashier nowhere.
        QTest::newRow("Cash, more") << true << u"cash"_s << QStringList{u"5000"_s, u"19000"_s, u"24000"_s};
        QTest::newRow("Crédit, more") << true << u"credit"_s << QStringList{u"700"_s, u"4000"_s, u"4700"_s};
        // 300 at opening + 600 expense = 900.
        QTest::newRow("Dépense, more") << true << u"depense"_s << QStringList{u"300"_s, u"600"_s, u"900"_s};
        // The opening is shown as stored, "1.5", but adds nothing: sum 0, balance 0.
        QTest::newRow("Paypal not a number") << true << u"paypal"_s << QStringList{u"1.5"_s, u"0"_s, u"0"_s};
    }

    void validationFigures()
    {
        QFETCH(bool, more);
        QFETCH(QString, key);
        QFETCH(QStringList, values);
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened,
                  {u"5000"_s, u"0"_s, u"0"_s, u"1.5"_s, u"0"_s, u"700"_s, u"300"_s});
        // The closing is stored at kClosed and then linked to its opening through vcid on the
        // returned record, before the page is built.
        const auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        addVente(sale(u"3000"_s, u"09:00:00.000"_s));
        addVente(sale(u"2000"_s, u"10:00:00.000"_s));
        addVente(sale(u"1500"_s, u"11:00:00.000"_s, u"Wave"_s));
        if (more) {
            Sale vat = sale(u"10000"_s, u"12:00:00.000"_s);
            vat.tva = u"1800"_s;
            addVente(vat);
            Sale credit = sale(u"4000"_s, u"13:00:00.000"_s);
            credit.type = u"2"_s;
            addVente(credit);
            addVente(expense(u"600"_s, u"14:00:00.000"_s));
            Sale other = sale(u"9000"_s, u"15:00:00.000"_s);
            other.auteur = kOther;
            addVente(other);
            addVente(sale(u"800"_s, u"18:00:05.000"_s));   // the closing's minute
            addVente(sale(u"0"_s, u"08:00:05.000"_s));     // the opening's minute (counted, adds nothing)
        }
        ValidCaisse *page = showValidCaisse(closing);
        QCOMPARE((QStringList{text(page, key + u"OpeningLabel"_s), text(page, key + u"SumLabel"_s),
                              text(page, key + u"BalanceLabel"_s)}),
                 values);
    }

    void validationDetails()
    {
        addUser(kUid, u"Awa"_s);
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        // Falls in the opening's minute, so it is listed. It has a null client and a split amount.
        Sale paid = sale(u"5000"_s, u"08:00:05.000"_s); // the opening's minute
        paid.client = QString();
        paid.mtc = u"3000"_s;
        addVente(paid);
        Sale credit = sale(u"4000"_s, u"13:05:00.000"_s);
        credit.type = u"2"_s;
        credit.client = u"s"_s;
        addVente(credit);
        addVente(expense(u"600"_s, u"14:10:00.000"_s, u"Gaz"_s));
        addVente(sale(u"800"_s, u"18:00:05.000"_s)); // the closing's minute: not listed

        ValidCaisse *page = showValidCaisse(closing);
        // The title takes the cashier's name from the user record.
        QCOMPARE(text(page, u"titleLabel"_s), u"Caisse de Awa"_s);
        // The closing day is shown as dd-MM-yyyy followed by a space.
        QCOMPARE(text(page, u"closingDayLabel"_s), u"10-06-2024 "_s);
        const auto rows = rowsOf(page);
        QCOMPARE(rows.size(), 3);
        // Rows show only hh:mm.
        QCOMPARE(rowTexts(rows[0]), (QStringList{u"D"_s, u"Gaz"_s, u"Dép.: 14:10"_s, u"600f"_s}));
        QCOMPARE(rowTexts(rows[1]), (QStringList{u"C"_s, u"Particulier"_s, u"Crédit: 13:05"_s, u"4.000f"_s}));
        // Unlike the session list, a null client leaves the first line empty, and the full 5000 is
        // shown rather than the mtc 3000.
        QCOMPARE(rowTexts(rows[2]), (QStringList{u"V"_s, QString(), u"Cash 08:00"_s, u"5.000f"_s}));

        tap(rows[0]);
        QVERIFY(qobject_cast<Depense *>(nav->currentPage()));
        nav->pop();
        settle();
        tap(rows[2]);
        auto *receipt = qobject_cast<Achat *>(nav->currentPage());
        QVERIFY(receipt);
        tap(child<QPushButton>(receipt, u"fermerButton"_s));
        QTRY_COMPARE(nav->currentPage(), page);
    }

    void validationEmptyListAndUnknownCashier()
    {
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        ValidCaisse *page = showValidCaisse(closing);
        // An unknown cashier leaves nothing after "Caisse de ".
        QCOMPARE(text(page, u"titleLabel"_s), u"Caisse de "_s);
        QCOMPARE(text(page, u"emptyLabel"_s), u"Aucune transaction aujourd'hui!"_s);
        // With no validation stored, "Valider" is offered.
        QVERIFY(child<QPushButton>(page, u"validerButton"_s)->isVisible());
    }

    void validationFooterShowsTheFirstValidation()
    {
        addUser(u"M-1"_s, u"Fatou"_s);
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        // One validation belongs to another closing. The two for CLOSE-1 differ in author and
        // date.
        for (const auto &[auteur, datevc, cid] : {std::tuple{u"M-1"_s, u"2024-06-11 10:00:00.000"_s, u"OTHER"_s},
                                                  std::tuple{u"M-1"_s, u"2024-06-12 10:00:00.000"_s, u"CLOSE-1"_s},
                                                  std::tuple{u"M-2"_s, u"2024-06-13 10:00:00.000"_s, u"CLOSE-1"_s}}) {
            auto v = blankRecord<AllValidcaisse>();
            // Reusing the date as the id keeps the three ids distinct.
            v->vcid = datevc;
            v->auteur = auteur;
            v->datevc = datevc;
            v->cid = cid;
            storeRecord(Boxes::getValidcaisses(), v);
        }
        ValidCaisse *page = showValidCaisse(closing);
        QVERIFY(!child<QPushButton>(page, u"validerButton"_s)->isVisible());
        // Shows the CLOSE-1 validation by M-1 on 12 June, which is both stored first and dated
        // earliest of the two.
        QCOMPARE(text(page, u"validatedDayLabel"_s), u"Valider le: 12-06-2024 "_s);
        QCOMPARE(text(page, u"parLabel"_s), u"Par:"_s);
        // M-1 resolves to a user name. M-2 has no user record.
        QCOMPARE(text(page, u"validatorLabel"_s), u"Fatou"_s);
        QVERIFY(child<QLabel>(page, u"validatorLabel"_s)->isVisible());
    }

    void validationOfflineIsQueuedOnceAndShowsValidated()
    {
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        addUser(kUid, u"Awa"_s);
        ValidCaisse *page = showValidCaisse(closing);
        QPointer<ValidCaisse> guard(page);
        // The id and date must follow the press, not kNow.
        Clock::advance(90 * 1000); // the id and the date are those of the press
        const qint64 pressed = Clock::nowMs();
        auto *valider = child<QPushButton>(page, u"validerButton"_s);
        // The first click turns the page busy, and the second is ignored.
        QTest::mouseClick(valider, Qt::LeftButton);
        QVERIFY(page->busy());
        QTest::mouseClick(valider, Qt::LeftButton);
        // The page is destroyed once the validation is recorded.
        QTRY_VERIFY(!guard);

        const auto validations = all<AllValidcaisse>(Boxes::getValidcaisses());
        QCOMPARE(validations.size(), size_t(1));
        const AllValidcaisse &v = *validations[0];
        QCOMPARE((QStringList{v.vcid, v.auteur, v.datevc, v.cid}),
                 (QStringList{QString::number(pressed), kUid, u"2024-06-10 19:01:30.000"_s, u"CLOSE-1"_s}));
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0]->upid, v.vcid);
        QCOMPARE(queued[0]->auteur, kUid);
        // keyp is "0" here, where the closing's was "1".
        QCOMPARE(queued[0]->keyp, u"0"_s);
        QCOMPARE(queued[0]->table, u"validcaisse"_s);
        QCOMPARE(queued[0]->action, u"create"_s);
        QCOMPARE(queuedMapText(*queued[0]),
                 (u"{\"vcid\":\"%1\",\"datevc\":\"2024-06-10 19:01:30.000\",\"auteur\":\"%2\",\"cid\":\"CLOSE-1\"}"_s)
                     .arg(v.vcid, kUid)
                     .toUtf8());
        QCOMPARE(shop->connectivity().checks(), 1);

        // A fresh page for the same closing reads the stored validation. It hides "Valider" and
        // shows the date and the name Awa.
        ValidCaisse *again = showValidCaisse(closing);
        QVERIFY(!child<QPushButton>(again, u"validerButton"_s)->isVisible());
        QCOMPARE(text(again, u"validatedDayLabel"_s), u"Valider le: 10-06-2024 "_s);
        QCOMPARE(text(again, u"validatorLabel"_s), u"Awa"_s);
    }

    void validationOnlineSendsItsFieldsInOrder()
    {
        goOnline();
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        ValidCaisse *page = showValidCaisse(closing);
        QPointer<ValidCaisse> guard(page);
        tap(child<QPushButton>(page, u"validerButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);

        const QList<StandinRequest> sent = service->requests(u"createValidCaisse"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].status, 200);
        // The form sends token and shopid, the validation's fields, device, then data.
        QCOMPARE(sent[0].fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"vcid"_s, u"datevc"_s, u"cid"_s,
                                                    u"device"_s, u"data"_s}));
        QCOMPARE(sent[0].field(u"vcid"_s), QString::number(kNow));
        QCOMPARE(sent[0].field(u"cid"_s), u"CLOSE-1"_s);
        const auto envelope = JsonText::read(sent[0].field(u"data"_s).toUtf8());
        QVERIFY(envelope && envelope->is_array() && envelope->size() == 1);
        const Json &change = envelope->at(0);
        QCOMPARE(JsonText::stringAt(change, u"auteur"_s), kUid);
        QCOMPARE(JsonText::stringAt(change, u"upid"_s), QString::number(kNow));
        QCOMPARE(JsonText::stringAt(change, u"table"_s), u"validcaisse"_s);
        QCOMPARE(change.at("key").get<int>(), 1);
        const auto acks = all<AllIndate>(Boxes::getIndates());
        QCOMPARE(acks.size(), size_t(1));
        QCOMPARE(acks[0]->inid, QString::number(kNow));
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void validationRefusedByTheServiceIsQueued()
    {
        goOnline();
        // The service answers 500, so the validation is queued and no acknowledgement is kept.
        service->setFault(u"createValidCaisse"_s, StandinFault{500, "{\"error\":\"boom\"}"});
        addCaisse(u"OPEN-1"_s, kUid, u"0"_s, kOpened);
        auto closing = addCaisse(u"CLOSE-1"_s, kUid, u"1"_s, kClosed);
        closing->vcid = u"OPEN-1"_s;
        ValidCaisse *page = showValidCaisse(closing);
        QPointer<ValidCaisse> guard(page);
        tap(child<QPushButton>(page, u"validerButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        QCOMPARE(service->requests(u"createValidCaisse"_s).size(), 1);
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0]->table, u"validcaisse"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }
};

// Builds the application object and runs every private slot, with init and cleanup around each
// test and each data row.
QTEST_MAIN(TestCaisse)
#include "tst_caisse.moc"
