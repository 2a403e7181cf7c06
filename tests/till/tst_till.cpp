// The till: cart rows, totals, the open-register rule, the register-opening
// dialog, the shop sales screen, the payment dialogs and the recording of a
// sale, driven through the real widgets.
#include "builtpath.h"
#include "common/clock.h"
#include "crm/achat.h"
#include "home.h"
#include "models/allcaisse.h"
#include "models/allindate.h"
#include "models/allitem.h"
#include "models/allproduct.h"
#include "models/allreglement.h"
#include "models/allupdate.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "models/cartrow.h"
#include "models/recordtext.h"
#include "models/registersession.h"
#include "models/saletotals.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/dashboard/mesventes.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "navigation/src/navbar.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "standinservice.h"
#include "startup.h"
#include "testrecords.h"
#include "store/box.h"
#include "sync/sessionwork.h"
#include "vente/complementdialog.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/producttile.h"
#include "vente/salepanel.h"
#include "vente/salerecorder.h"
#include "vente/salescreen.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 2024-06-10 09:00 in Dakar (UTC all year).
const qint64 kNine = QDateTime(QDate(2024, 6, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();
// Author id given to records meant to belong to some cashier other than the signed-in one, in
// contrast to SignedInShop::uid(); the open-register and session-chip tests rely on the two
// differing.
const QString kOther = u"1715000000000"_s;

// Stores a product for the signed-in shop and returns the pointer the products box keeps. The pid
// is "P-" plus the name, so two products with the same name share a pid. Stock defaults to "10"
// and tpd to "Produit". Later tests read quant through this pointer after a sale (for example "5"
// becoming "4"), so they rely on it being the stored record and not a copy.
std::shared_ptr<AllProduct> addProduct(const QString &nom, const QString &upcean, const QString &prix,
                                       const QString &quant = u"10"_s, const QString &tpd = u"Produit"_s)
{
    auto p = blankRecord<AllProduct>();
    p->pid = u"P-"_s + nom;
    p->nom = nom;
    p->upcean = upcean;
    p->prix = prix;
    p->image = u"default.png"_s;
    p->shopid = SignedInShop::shopid();
    p->quant = quant;
    p->tpd = tpd;
    p->auteur = SignedInShop::uid();
    return storeRecord(Boxes::getProducts(), p);
}

// Stores a register record whose cid is "C" plus datec. In these tests etat "0" is an opening and
// "1" a closing: the rule rows treat a box ending on "1" as closed.
std::shared_ptr<AllCaisse> addCaisse(const QString &auteur, const QString &etat, const QString &datec)
{
    auto c = blankRecord<AllCaisse>();
    c->cid = u"C"_s + datec;
    c->auteur = auteur;
    c->datec = datec;
    c->etat = etat;
    return storeRecord(Boxes::getCaisses(), c);
}

// Stores a sale record whose vid is "V" plus the date, so two sales given the same date share a
// vid. Type "3" records get mode "cash" in lower case and every other type "Cash". In these tests
// type "1" is a sale, "2" a credit sale and "3" an expense: the register opening counts type 3
// under depense and type 2 under credit.
void addVente(const QString &type, const QString &montant, const QString &recu, const QString &tva,
              const QString &auteur, const QString &date)
{
    auto v = blankRecord<AllVente>();
    v->vid = u"V"_s + date;
    v->date = date;
    v->montant = montant;
    v->type = type;
    v->recu = recu;
    v->tva = tva;
    v->auteur = auteur;
    v->mode = type == u"3" ? u"cash"_s : u"Cash"_s;
    storeRecord(Boxes::getVentes(), v);
}

// Stores a settlement with a fixed rid and date, so calling this twice gives two records with the
// same rid. In the register-opening test only the one with regled "0" lowers the credit passed on:
// 1000 billed minus 200 received minus 300 gives the expected 500, and the 400 marked "1" is left
// out.
void addReglement(const QString &montant, const QString &regled)
{
    auto r = blankRecord<AllReglement>();
    r->rid = u"R1"_s;
    r->date = u"2024-06-01 10:00:00.000"_s;
    r->montant = montant;
    r->regled = regled;
    storeRecord(Boxes::getReglements(), r);
}

// Returns the box's records of type T, in the order the box gives them; tests index the result by
// position.
template <typename T> std::vector<std::shared_ptr<T>> all(Box *box)
{
    return box->records<T>();
}

// One "name:qt" entry per cart row, in the order saleItems() returns them, for example "Riz:02"
// after two taps.
QStringList cartOf(const Dashboards *d)
{
    QStringList rows;
    for (const CartRow &row : d->saleItems()) {
        rows << row.nom + u':' + row.qt;
    }
    return rows;
}

QString labelText(const QWidget *root, const QString &name)
{
    const auto *l = root->findChild<QLabel *>(name);
    return l ? l->text() : u"<none>"_s;
}

// Finds a product tile by the productKey property it carries, not by its text. Returns nullptr
// while the tile is not built yet or is filtered out by the search, which is why callers wrap it
// in QTRY_VERIFY or check for null.
QPushButton *tileOf(const QWidget *root, qint64 key)
{
    const auto tiles = root->findChildren<QPushButton *>(u"productTileButton"_s);
    for (QPushButton *tile : tiles) {
        if (tile->property("productKey").toLongLong() == key) {
            return tile;
        }
    }
    return nullptr;
}

void click(QWidget *w)
{
    // A null widget records a failure and returns from this helper before any click is sent; the
    // calling test carries on with that failure recorded.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

// The JSON text of a queued change's record map, as stored.
QByteArray queuedMapText(const AllUpdate &update)
{
    // A change with no record map, or an empty one, gives an empty byte array rather than text.
    if (!update.data || update.data->empty()) {
        return QByteArray();
    }
    // Only the first record of the map is written; the expected strings in the tests are compared
    // byte for byte, so key order in this output matters.
    return JsonText::write(JsonText::fromBox(update.data->front()));
}

// Writes one "name: value" line per field in the order the request sent them. recordingOnline
// compares this text with a fixture file, so both field order and values are checked at once.
QString fieldsText(const StandinRequest &r)
{
    QString text;
    for (const auto &[name, value] : r.fields) {
        text += name + u": "_s + value + u'\n';
    }
    return text;
}

// A sales screen that draws its cart and totals and works out nothing
// itself: what it shows, what VENTE charges and what the sale records come
// from SaleScreen alone.
class BareSaleScreen : public SaleScreen
{
public:
    // Builds the panel before calling getShop(), so m_panel exists when build() later runs.
    // Nothing is added to the cart here, so the screen starts empty.
    BareSaleScreen()
    {
        auto *column = new QVBoxLayout(this);
        takePanel(new SalePanel(SalePanel::Options(), this));
        column->addWidget(m_panel);
        getShop();
    }

    // The screen's own way of filling the cart (a grid, a scanner).
    void add(const AllProduct &product)
    {
        // Totals are recomputed before rebuild(), so build() pushes the new montant, VAT and total
        // and not those of the previous cart.
        CartRow::addOne(items, product);
        recomputeMontant();
        rebuild();
    }

private:
    // Draws only what SaleScreen already holds: the cart rows and the three totals. A wrong total
    // on this screen therefore points at SaleScreen's own computation.
    void build() override
    {
        m_panel->setItems(items);
        m_panel->setTotals(montant, montantTva, montantTtc);
    }
};

} // namespace

// Drives the till's real widgets through a Navigator. Each test starts from a fresh signed-in shop
// and a clock fixed at kNine, and cleanup tears these down again.
class TestTill : public QObject
{
    Q_OBJECT

private:
    // Created in init and released in cleanup; the service exists only in tests that call
    // startService().
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<StandinService> service;

    // processEvents lets work queued while the page is built run before the test looks for tiles
    // or labels.
    Dashboards *showDashboards()
    {
        auto *d = new Dashboards;
        nav->replaceAll(d);
        QCoreApplication::processEvents();
        return d;
    }

    // A service on 127.0.0.1 that knows the fixture's token and shop.
    void startService()
    {
        // The comparison checks that the service was given the fixture shop's id; a failed start
        // records a failure and returns before the service is used.
        service = std::make_unique<StandinService>();
        QVERIFY(service->start());
        QCOMPARE(serveSignedInShop(*service), SignedInShop::shopid());
    }

    // With no register opened, typing an amount and pressing VENTE brings up the register-opening
    // dialog. The qobject_cast gives null if another kind of dialog came up, and callers verify
    // that.
    AddCaisse *openCaisseDialog(Dashboards *d)
    {
        QTest::keyClicks(d->findChild<QLineEdit *>(u"recuLineEdit"_s), u"100"_s);
        click(d->findChild<QPushButton *>(u"venteButton"_s));
        return qobject_cast<AddCaisse *>(nav->topDialog());
    }

    // Fields are filled in the order fond, om, wave, paypal, carte. texts.value(i) yields an empty
    // string for a missing or null entry, so that field gets no keys and stays blank.
    static void fillCaisse(AddCaisse *dialog, const QStringList &texts)
    {
        const QStringList names{u"fondLineEdit"_s, u"omLineEdit"_s, u"waveLineEdit"_s, u"paypalLineEdit"_s,
                                u"carteLineEdit"_s};
        for (int i = 0; i < names.size(); ++i) {
            auto *edit = dialog->findChild<QLineEdit *>(names.at(i));
            QVERIFY(edit);
            QTest::keyClicks(edit, texts.value(i));
        }
    }

    // A cart of `taps` pieces of one product, `recu` typed, VENTE pressed
    // with the register open: the payment dialog.
    PaymentDialog *pay(Dashboards *d, const std::shared_ptr<AllProduct> &product, int taps, const QString &recu)
    {
        // Taps the tile `taps` times, so 0 leaves the cart empty. A missing tile returns nullptr
        // before anything is typed.
        for (int i = 0; i < taps; ++i) {
            QPushButton *tile = tileOf(d, product->boxKey());
            if (!tile) {
                return nullptr;
            }
            QTest::mouseClick(tile, Qt::LeftButton);
        }
        QTest::keyClicks(d->findChild<QLineEdit *>(u"recuLineEdit"_s), recu);
        QTest::mouseClick(d->findChild<QPushButton *>(u"venteButton"_s), Qt::LeftButton);
        // Null when VENTE brought up something other than a payment, for example the
        // register-opening dialog when no register is open.
        return qobject_cast<PaymentDialog *>(nav->topDialog());
    }

    // A service that answers sales late, the register open, one customer
    // and a product of five pieces at 1500.
    std::shared_ptr<AllProduct> slowSaleSetup()
    {
        // Sales are answered 400 ms late, long enough for a test to close dialogs and press
        // buttons while the sale is still being recorded. The product's stock of 5 lets the tests
        // check that one sale leaves "4".
        startService();
        StandinFault slow;
        slow.delayMs = 400;
        service->setFault(u"createVente"_s, slow);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        storeClient(u"C7"_s, u"Fatou"_s);
        return addProduct(u"Riz"_s, u"11"_s, u"1500"_s, u"5"_s);
    }

    // One piece of `product` sold on credit to the first customer, from the
    // screen's CREDIT button; the credit form stays open.
    void payOnCredit(Dashboards *d, const std::shared_ptr<AllProduct> &product)
    {
        // One tap puts one piece in the cart before CREDIT is pressed, so the credit form has
        // something to charge.
        click(tileOf(d, product->boxKey()));
        click(d->findChild<QPushButton *>(u"creditButton"_s));
        auto *form = qobject_cast<CreditDialog *>(nav->topDialog());
        QVERIFY(form);
        auto *clients = form->findChild<QComboBox *>(u"clientsComboBox"_s);
        // The combo needs focus to take the key press. Key_Down moves the selection onto the first
        // customer before "ajouter" is pressed.
        clients->setFocus();
        QTest::keyClick(clients, Qt::Key_Down);
        click(form->findChild<QPushButton *>(u"ajouterButton"_s));
    }

private slots:
    // Set once for the whole run and never unset, so it holds for every test function.
    void initTestCase() { qputenv("VUNO_NET_LOOPBACK_ONLY", "1"); }

    void init()
    {
        // Fixing the clock first makes every id and date taken from it predictable: for example a
        // register opened now gets cid QString::number(kNine) and a datec at 09:00.
        Clock::setFixed(kNine);
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        // A fixed window size, so tile layout and name cutting are the same on every run.
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // The navigator goes first, and its deferred deletions are flushed, so no widget is left
        // waiting on the service or the shop when those are released just after.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        qunsetenv("VUNO_SERVICE_URL");
        shop.reset();
        // Restoring the clock last keeps it fixed for anything that still runs during teardown.
        Clock::reset();
    }

    // ---- Cart rows and totals ----

    void cartRowJsonKeepsKeyOrderAndReadsBackTolerantly()
    {
        // The cart row's JSON keeps a fixed key order (key, pid, nom, prix, image, qt) and adds
        // vid last only once one is set. Text keeps its blanks and leading zeros as given: "1 500"
        // and "03" are written unchanged.
        CartRow row;
        row.key = 7;
        row.pid = u"P1"_s;
        row.nom = u"Thé « vert »"_s;
        row.prix = u"1 500"_s;
        row.image = u"default.png"_s;
        row.qt = u"03"_s;
        QCOMPARE(CartRow::listText({row}),
                 QByteArray(
                     R"([{"key":7,"pid":"P1","nom":"Thé « vert »","prix":"1 500","image":"default.png","qt":"03"}])"));
        row.vid = u"1718000000000"_s;
        QCOMPARE(
            JsonText::write(row.toJson()),
            QByteArray(
                R"({"key":7,"pid":"P1","nom":"Thé « vert »","prix":"1 500","image":"default.png","qt":"03","vid":"1718000000000"})"));
        // The blank is dropped when reading the price: 1500 times qt "03", read as 3, gives 4500.
        QCOMPARE(row.lineAmount(), 4500);

        // Written by other hands: a text key, numbers, a missing image; rows without a key are skipped.
        const auto rows = CartRow::fromListText(R"([{"key":"4","pid":"P2","nom":"Riz","prix":1500,"qt":2},)"
                                                R"({"nom":"sans clé"},{"key":5,"qt":"01"}])");
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(0).key, 4);
        QCOMPARE(rows->at(0).prix, u"1500"_s);
        QCOMPARE(rows->at(0).qt, u"2"_s);
        QCOMPARE(rows->at(0).image, u""_s);
        QVERIFY(!rows->at(0).vid.has_value());
        QCOMPARE(rows->at(0).lineAmount(), 3000);
        // Input that is not a JSON array, whether a single object or not JSON at all, gives no
        // list rather than an empty one.
        QVERIFY(!CartRow::fromListText("{\"key\":1}").has_value());
        QVERIFY(!CartRow::fromListText("not json").has_value());
    }

    void cartQuantitiesArePaddedToTwoDigits()
    {
        // Ten taps on one product stay one row whose qt is written on at least two digits: "10",
        // then "09" after one removal and "01" after eight more. The last removal drops the row
        // rather than leaving "00".
        const auto product = addProduct(u"Riz"_s, u"111"_s, u"500"_s);
        QList<CartRow> cart;
        for (int i = 0; i < 10; ++i) {
            CartRow::addOne(cart, *product);
        }
        QCOMPARE(cart.size(), 1);
        QCOMPARE(cart[0].qt, u"10"_s);
        CartRow::removeOne(cart, product->boxKey());
        QCOMPARE(cart[0].qt, u"09"_s);
        for (int i = 0; i < 8; ++i) {
            CartRow::removeOne(cart, product->boxKey());
        }
        QCOMPARE(cart[0].qt, u"01"_s);
        CartRow::removeOne(cart, product->boxKey());
        QVERIFY(cart.isEmpty());
    }

    // Each row gives the VAT preference, the price, the taps and the three labels expected.
    // Amounts show thousands grouped with a dot. 18 % of 1500 is 270, giving 1770. 7 % of 150 is
    // 10.5, shown as 11, so the total is 161. An unset, "0" or non-numeric rate all give no VAT.
    void totals_data()
    {
        QTest::addColumn<QString>("tva");
        QTest::addColumn<QString>("prix");
        QTest::addColumn<int>("taps");
        QTest::addColumn<QStringList>("shown"); // Sous Total, Tva, Total
        QTest::newRow("no VAT (unset)") << QString() << u"1 500"_s << 2 << QStringList{u"3.000"_s, u"0"_s, u"3.000"_s};
        QTest::newRow("no VAT (0)") << u"0"_s << u"1500"_s << 1 << QStringList{u"1.500"_s, u"0"_s, u"1.500"_s};
        QTest::newRow("no VAT (not a number)")
            << u"abc"_s << u"1500"_s << 1 << QStringList{u"1.500"_s, u"0"_s, u"1.500"_s};
        QTest::newRow("18 % of 1500") << u"18"_s << u"1 500"_s << 1 << QStringList{u"1.500"_s, u"270"_s, u"1.770"_s};
        QTest::newRow("7 % of 100") << u"7"_s << u"100"_s << 1 << QStringList{u"100"_s, u"7"_s, u"107"_s};
        QTest::newRow("7 % of 150 rounds up") << u"7"_s << u"150"_s << 1 << QStringList{u"150"_s, u"11"_s, u"161"_s};
    }

    // The preference is written only for rows that give one; the "unset" row leaves it absent.
    void totals()
    {
        QFETCH(QString, tva);
        QFETCH(QString, prix);
        QFETCH(int, taps);
        QFETCH(QStringList, shown);
        if (!tva.isNull()) {
            shop->prefs().setString(u"tva"_s, tva);
        }
        const auto product = addProduct(u"Savon"_s, u"555"_s, prix);
        Dashboards *d = showDashboards();
        // Tiles may be built after the first pass of events, so the test waits for the product's
        // tile.
        QTRY_VERIFY(tileOf(d, product->boxKey()));
        for (int i = 0; i < taps; ++i) {
            click(tileOf(d, product->boxKey()));
        }
        QCOMPARE(QStringList(
                     {labelText(d, u"sousTotalLabel"_s), labelText(d, u"tvaLabel"_s), labelText(d, u"totalLabel"_s)}),
                 shown);
        // The shown total, stripped of its dots, must equal the screen's VAT plus montant: "1.770"
        // gives 1770, which is 270 + 1500.
        QCOMPARE(d->saleTva() + d->saleMontant(), amountOf(shown.at(2)));
    }

    // ---- Open-register rule ----

    void openRegisterRule_data()
    {
        // The register is open exactly when the last record in box order is an opening, whoever
        // made it. debutSession gives a value only when that last opening is the signed-in
        // cashier's own.
        QTest::addColumn<QStringList>("records"); // "auteur:etat" in box order
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("mine"); // debutSession for the signed-in cashier
        QTest::newRow("empty box") << QStringList{} << false << false;
        QTest::newRow("last is a closing") << QStringList{u"me:0"_s, u"me:1"_s} << false << false;
        QTest::newRow("another cashier's opening") << QStringList{u"other:0"_s} << true << false;
        QTest::newRow("my opening after a closing")
            << QStringList{u"other:0"_s, u"other:1"_s, u"me:0"_s} << true << true;
        QTest::newRow("opening then closing") << QStringList{u"me:0"_s, u"other:1"_s} << false << false;
    }

    // Each record is dated one minute after the one before, so the last one has the latest datec.
    // When the session is mine, debutSession must return that datec.
    void openRegisterRule()
    {
        QFETCH(QStringList, records);
        QFETCH(bool, open);
        QFETCH(bool, mine);
        int minute = 0;
        QString lastDatec;
        for (const QString &r : std::as_const(records)) {
            const QStringList parts = r.split(u':');
            // arg(minute, 2, 10, '0') pads the minute, so the third record is dated at 08:02.
            lastDatec = u"2024-06-10 08:%1:00.000"_s.arg(minute++, 2, 10, QChar(u'0'));
            addCaisse(parts[0] == u"me" ? SignedInShop::uid() : kOther, parts[1], lastDatec);
        }
        QCOMPARE(RegisterSession::isOpen(), open);
        const std::optional<QString> debut = RegisterSession::debutSession(SignedInShop::uid());
        QCOMPARE(debut.has_value(), mine);
        if (mine) {
            QCOMPARE(*debut, lastDatec);
        }
    }

    // ---- Register opening ----

    void addCaisseEmptyFieldShowsItsMessageAndWritesNothing()
    {
        // The wave field is left blank while the others are filled. The test expects only wave's
        // message to show, nothing to be stored or queued, no reachability check, and the dialog
        // to stay on top.
        Dashboards *d = showDashboards();
        AddCaisse *dialog = openCaisseDialog(d);
        QVERIFY(dialog);
        fillCaisse(dialog, {u"5000"_s, u"100"_s, QString(), u"0"_s, u"300"_s});
        click(dialog->findChild<QPushButton *>(u"demarrerButton"_s));
        QCOMPARE(labelText(dialog, u"waveMessageLabel"_s), u"Renseignez montant d'abord !"_s);
        QVERIFY(dialog->findChild<QLabel *>(u"waveMessageLabel"_s)->isVisible());
        QVERIFY(!dialog->findChild<QLabel *>(u"fondMessageLabel"_s)->isVisible());
        QVERIFY(!dialog->busy());
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::getCaisses()->length(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(shop->connectivity().checks(), 0);
        QCOMPARE(nav->topDialog(), dialog);

        // "Fermer" closes it and records nothing.
        click(dialog->findChild<QPushButton *>(u"fermerButton"_s));
        // Closing may finish through queued events, so the count is waited for.
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(Boxes::getCaisses()->length(), 0);
    }

    void addCaisseOfflineStoresAndQueuesTheOpening()
    {
        // Offline, so the opening is stored and queued instead of being sent.
        shop->connectivity().setReachable(false);
        // What the opener passes: credit still owed and the month's expenses.
        addVente(u"2"_s, u"1000"_s, u"200"_s, u"0"_s, kOther, u"2024-06-02 10:00:00.000"_s);
        addReglement(u"300"_s, u"0"_s);
        addReglement(u"400"_s, u"1"_s);
        addVente(u"3"_s, u"250"_s, u"0"_s, u"0"_s, kOther, u"2024-06-03 10:00:00.000"_s);

        Dashboards *d = showDashboards();
        AddCaisse *dialog = openCaisseDialog(d);
        QVERIFY(dialog);
        // The five minutes pass after the dialog opened, yet the expected datec stays at 09:00 and
        // the cid stays kNine.
        Clock::advance(5 * 60 * 1000); // the opening is dated when the dialog opened
        // Digits only: blanks and letters never reach the record.
        fillCaisse(dialog, {u"5 000"_s, u"1a00"_s, u"200"_s, u"0"_s, u"3.5"_s});
        click(dialog->findChild<QPushButton *>(u"demarrerButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);

        const auto caisses = all<AllCaisse>(Boxes::getCaisses());
        QCOMPARE(caisses.size(), size_t(1));
        const AllCaisse &c = *caisses[0];
        const QStringList fields{c.cid,   c.auteur, c.datec,   c.cash, c.om,          c.wave, c.paypal,
                                 c.carte, c.credit, c.depense, c.fond, c.commentaire, c.etat, c.vcid};
        QCOMPARE(
            fields,
            (QStringList{QString::number(kNine), SignedInShop::uid(), u"2024-06-10 09:00:00.000"_s, u"0"_s, u"100"_s,
                         u"200"_s, u"0"_s, u"35"_s, u"500"_s, u"250"_s, u"5000"_s, u""_s, u"0"_s, u""_s}));
        QVERIFY(RegisterSession::isOpen());

        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0]->upid, c.cid);
        QCOMPARE(queued[0]->auteur, SignedInShop::uid());
        QCOMPARE(queued[0]->keyp, QString::number(c.boxKey()));
        QCOMPARE(queued[0]->table, u"caisse"_s);
        QCOMPARE(queued[0]->action, u"create"_s);
        // The queued record map has its own key order (cid, datec, cash through carte, etat,
        // auteur, credit, depense, commentaire, fond, vcid), which is not the order of the field
        // list above. Both are compared exactly.
        QCOMPARE(queuedMapText(*queued[0]),
                 (u"{\"cid\":\"%1\",\"datec\":\"2024-06-10 09:00:00.000\",\"cash\":\"0\",\"om\":\"100\","
                  "\"wave\":\"200\",\"paypal\":\"0\",\"carte\":\"35\",\"etat\":\"0\",\"auteur\":\"%2\","
                  "\"credit\":\"500\",\"depense\":\"250\",\"commentaire\":\"\",\"fond\":\"5000\",\"vcid\":\"\"}"_s)
                     .arg(c.cid, SignedInShop::uid())
                     .toUtf8());
        // No acknowledgement is stored when nothing was delivered.
        QCOMPARE(Boxes::getIndates()->length(), 0);

        // The register is open: VENTE now opens the payment.
        click(d->findChild<QPushButton *>(u"venteButton"_s));
        QVERIFY(qobject_cast<PaymentDialog *>(nav->topDialog()));
    }

    void addCaisseOnlineSendsItsFieldsInOrder()
    {
        // Online: the opening is sent to the local service instead of being queued.
        startService();
        Dashboards *d = showDashboards();
        AddCaisse *dialog = openCaisseDialog(d);
        QVERIFY(dialog);
        fillCaisse(dialog, {u"5000"_s, u"100"_s, u"200"_s, u"0"_s, u"300"_s});
        click(dialog->findChild<QPushButton *>(u"demarrerButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(nav->dialogCount(), 0, 10000);

        const QList<StandinRequest> sent = service->requests(u"createCaisse"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].status, 200);
        // Request fields are checked in order: token and shopid first, the register fields, then
        // device, and data last.
        QCOMPARE(sent[0].fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"cid"_s, u"datec"_s, u"cash"_s, u"om"_s, u"wave"_s, u"paypal"_s,
                              u"carte"_s, u"etat"_s, u"auteur"_s, u"credit"_s, u"depense"_s, u"commentaire"_s,
                              u"fond"_s, u"vcid"_s, u"device"_s, u"data"_s}));
        QCOMPARE(sent[0].field(u"token"_s), SignedInShop::token());
        QCOMPARE(sent[0].field(u"fond"_s), u"5000"_s);
        // "data" carries a JSON array holding exactly one change, whose upid is the cid (kNine)
        // and whose table is "caisse".
        const auto envelope = JsonText::read(sent[0].field(u"data"_s).toUtf8());
        QVERIFY(envelope && envelope->is_array() && envelope->size() == 1);
        const Json &change = envelope->at(0);
        QCOMPARE(JsonText::stringAt(change, u"auteur"_s), SignedInShop::uid());
        QCOMPARE(JsonText::stringAt(change, u"upid"_s), QString::number(kNine));
        QCOMPARE(JsonText::stringAt(change, u"table"_s), u"caisse"_s);
        QCOMPARE(change.at("key").get<int>(), 1);

        // After a delivery the test expects one acknowledgement whose inid is the change's upid
        // and whose upid comes from the service's change log, and an empty queue.
        const auto acks = all<AllIndate>(Boxes::getIndates());
        QCOMPARE(acks.size(), size_t(1));
        QCOMPARE(acks[0]->inid, QString::number(kNine));
        QCOMPARE(acks[0]->upid, service->changeLog(SignedInShop::shopid()).value(0).upid);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // Offline, so the recording goes through the queue and the count checks below are
    // deterministic.
    void addCaisseTwoQuickPressesRecordOnce()
    {
        shop->connectivity().setReachable(false);
        Dashboards *d = showDashboards();
        AddCaisse *dialog = openCaisseDialog(d);
        QVERIFY(dialog);
        fillCaisse(dialog, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
        QPushButton *demarrer = dialog->findChild<QPushButton *>(u"demarrerButton"_s);
        click(demarrer);
        // After the first press the dialog reports busy and shows its indicator; the second press
        // must add neither a record, a queued change nor a reachability check.
        QVERIFY(dialog->busy());
        QVERIFY(dialog->findChild<QWidget *>(u"busyIndicator"_s)->isVisible());
        click(demarrer);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::getCaisses()->length(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
        QCOMPARE(shop->connectivity().checks(), 1);
    }

    // Closing the dialog while it is recording must not stop the record from being stored and
    // queued.
    void addCaisseClosedMidwayStillRecordsAndClosesNothingElse()
    {
        shop->connectivity().setReachable(false);
        Dashboards *d = showDashboards();
        AddCaisse *dialog = openCaisseDialog(d);
        QVERIFY(dialog);
        fillCaisse(dialog, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
        click(dialog->findChild<QPushButton *>(u"demarrerButton"_s));
        // Closed before the recording ends, and another dialog opened meanwhile.
        click(dialog->findChild<QPushButton *>(u"fermerButton"_s));
        // A dialog opened while the recording runs must still be on top once the recording ends,
        // so finishing closes nothing but its own dialog.
        auto *other = new QLabel(u"autre"_s);
        nav->showDialog(other, true);
        QTRY_COMPARE(Boxes::getUpdates()->length(), 1);
        QCOMPARE(Boxes::getCaisses()->length(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(nav->topDialog(), other);
    }

    // ---- Sales screen ----

    void barcodeEntry_data()
    {
        // Products A to E have codes "123", "1234", "1", none and "999". "123" is the start of B's
        // code, so it waits until Return takes A. "1234" matches B at once. The code "1" never
        // matches, even with Return. An unknown code leaves the search narrowed to nothing. A
        // matched code clears the field, so "999" typed twice adds E twice.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressReturn");
        QTest::addColumn<QStringList>("cart");
        QTest::addColumn<QString>("searchLeft");
        QTest::newRow("exact code") << u"999"_s << false << QStringList{u"E:01"_s} << u""_s;
        QTest::newRow("a code that starts another waits") << u"123"_s << false << QStringList{} << u"123"_s;
        QTest::newRow("... and Return takes it") << u"123"_s << true << QStringList{u"A:01"_s} << u""_s;
        QTest::newRow("the longer code") << u"1234"_s << false << QStringList{u"B:01"_s} << u""_s;
        QTest::newRow("placeholder 1 never matches") << u"1"_s << true << QStringList{} << u"1"_s;
        QTest::newRow("unknown code stays narrowed") << u"77"_s << true << QStringList{} << u"77"_s;
        QTest::newRow("code of a product in the cart") << u"999;999"_s << false << QStringList{u"E:02"_s} << u""_s;
    }

    // The search field has focus as soon as the screen shows, so a scanner can type into it
    // straight away.
    void barcodeEntry()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pressReturn);
        QFETCH(QStringList, cart);
        QFETCH(QString, searchLeft);
        addProduct(u"A"_s, u"123"_s, u"100"_s);
        addProduct(u"B"_s, u"1234"_s, u"200"_s);
        addProduct(u"C"_s, u"1"_s, u"300"_s);
        addProduct(u"D"_s, u""_s, u"400"_s);
        addProduct(u"E"_s, u"999"_s, u"500"_s);
        Dashboards *d = showDashboards();
        auto *search = d->findChild<QLineEdit *>(u"rechercheLineEdit"_s);
        QVERIFY(search->hasFocus());
        // Codes are split on ';' and typed one after another, as two scans would be.
        for (const QString &code : typed.split(u';')) {
            QTest::keyClicks(search, code);
        }
        if (pressReturn) {
            QTest::keyClick(search, Qt::Key_Return);
        }
        QCOMPARE(cartOf(d), cart);
        QCOMPARE(search->text(), searchLeft);
        // With the search cleared all five products show. With "77" no tile shows and the
        // empty-list label appears. The other rows left in the field are not checked here.
        const int tiles = int(d->findChildren<QPushButton *>(u"productTileButton"_s).size());
        if (searchLeft.isEmpty()) {
            QCOMPARE(tiles, 5);
        } else if (searchLeft == u"77") {
            QCOMPARE(tiles, 0);
            QVERIFY(d->findChild<QLabel *>(u"noProductsLabel"_s)->isVisible());
        }
    }

    // "aB" matches "Savon Abricot" through its name and "Riz" through its code "XAB-1", ignoring
    // case. "Huile", whose code is "22", does not match.
    void searchMatchesNameOrCodeInAnyCase()
    {
        addProduct(u"Savon Abricot"_s, u"1"_s, u"100"_s);
        addProduct(u"Riz"_s, u"XAB-1"_s, u"200"_s);
        addProduct(u"Huile"_s, u"22"_s, u"300"_s);
        Dashboards *d = showDashboards();
        QTest::keyClicks(d->findChild<QLineEdit *>(u"rechercheLineEdit"_s), u"aB"_s);
        QStringList names;
        for (QPushButton *tile : d->findChildren<QPushButton *>(u"productTileButton"_s)) {
            // Names are read from the name label's tooltip, not from its possibly shortened text.
            names << tile->findChild<QLabel *>(u"tileNameLabel"_s)->toolTip();
        }
        names.sort();
        QCOMPARE(names, (QStringList{u"Riz"_s, u"Savon Abricot"_s}));
    }

    // "The" has stock "-4" and type "Service"; its tile is expected to show "4". The price "1 500"
    // shows as "1.500f".
    void cartRowsTapAndRemove()
    {
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1 500"_s);
        const auto the = addProduct(u"The"_s, u"22"_s, u"250"_s, u"-4"_s, u"Service"_s);
        Dashboards *d = showDashboards();
        QTRY_VERIFY(tileOf(d, the->boxKey()));
        QCOMPARE(labelText(tileOf(d, the->boxKey()), u"tileStockLabel"_s), u"4"_s);
        QCOMPARE(labelText(tileOf(d, riz->boxKey()), u"tilePriceLabel"_s), u"1.500f"_s);
        click(tileOf(d, riz->boxKey()));
        click(tileOf(d, riz->boxKey()));
        click(tileOf(d, the->boxKey()));
        QCOMPARE(cartOf(d), (QStringList{u"Riz:02"_s, u"The:01"_s}));
        // Two Riz at 1500 plus one The at 250 gives 3250.
        QCOMPARE(d->saleMontant(), 3250);
        // Newest first on screen.
        const auto rows = d->findChildren<QFrame *>(u"cartRowFrame"_s);
        QCOMPARE(rows.size(), 2);
        QFrame *rizRow = nullptr;
        for (QFrame *row : rows) {
            if (row->property("productKey").toLongLong() == riz->boxKey()) {
                rizRow = row;
            }
        }
        QVERIFY(rizRow);
        // The line amount is the price times qt: 1500 × 2 shows as "3.000".
        QCOMPARE(rizRow->findChild<QPushButton *>(u"lineAmountButton"_s)->text(), u"3.000"_s);
        // Pressing the quantity button removes one piece: Riz falls to 01 and the subtotal to 1500
        // + 250 = 1750.
        click(rizRow->findChild<QPushButton *>(u"qtButton"_s));
        QCOMPARE(cartOf(d), (QStringList{u"Riz:01"_s, u"The:01"_s}));
        QCOMPARE(labelText(d, u"sousTotalLabel"_s), u"1.750"_s);
        // Rebuilding the cart replaces its row frames; flushing deferred deletes removes the old
        // ones, so the search below finds only live rows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QFrame *row : d->findChildren<QFrame *>(u"cartRowFrame"_s)) {
            if (row->property("productKey").toLongLong() == the->boxKey()) {
                click(row->findChild<QPushButton *>(u"removeButton"_s));
                break;
            }
        }
        QCOMPARE(cartOf(d), (QStringList{u"Riz:01"_s}));
        QCOMPARE(d->saleMontant(), 1500);
    }

    // Only the amount check runs before the register rule, so a register opened by another cashier
    // after the screen is built lets the sale through.
    void venteButtonChecksAmountThenGate()
    {
        Dashboards *d = showDashboards();
        auto *recu = d->findChild<QLineEdit *>(u"recuLineEdit"_s);
        QPushButton *vente = d->findChild<QPushButton *>(u"venteButton"_s);
        // Added after the screen is built; the press below must still see it, so the register
        // state is read when VENTE is pressed.
        addCaisse(kOther, u"0"_s, u"2024-06-10 08:00:00.000"_s); // another cashier's session lets sales through

        // Never typed: nothing, no message.
        click(vente);
        QCOMPARE(nav->dialogCount(), 0);
        QVERIFY(!d->findChild<QLabel *>(u"recuMessageLabel"_s)->isVisible());
        // Typed and erased: the message.
        QTest::keyClicks(recu, u"5"_s);
        QTest::keyClick(recu, Qt::Key_Backspace);
        click(vente);
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(labelText(d, u"recuMessageLabel"_s), u"Renseignez montant d'abord !"_s);
        QVERIFY(d->findChild<QLabel *>(u"recuMessageLabel"_s)->isVisible());
        // Grouped while typing, kept as digits: the dialog sees 12500.
        QTest::keyClicks(recu, u"12500"_s);
        QCOMPARE(recu->text(), u"12 500"_s);
        QCOMPARE(d->saleRecu(), std::optional<QString>(u"12500"_s));
        click(vente);
        auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(payment);
        QCOMPARE(payment->received(), 12500);
        QCOMPARE(payment->total(), 0);

    }

    // A payment left without a sale gives CREDIT back (the customer may still
    // buy on credit); once a sale is recorded CREDIT stays off.
    void creditAfterThePaymentDialog_data()
    {
        // dialogsAfterCredit is how many dialogs CREDIT opens once the payment is left: one credit
        // form when nothing was paid, none once a sale is recorded.
        QTest::addColumn<bool>("recordSale");
        QTest::addColumn<int>("dialogsAfterCredit");
        QTest::newRow("left with Retour") << false << 1;
        QTest::newRow("a sale recorded") << true << 0;
    }

    void creditAfterThePaymentDialog()
    {
        QFETCH(bool, recordSale);
        QFETCH(int, dialogsAfterCredit);
        shop->connectivity().setReachable(false);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1500"_s);
        Dashboards *d = showDashboards();
        PaymentDialog *payment = pay(d, riz, 1, u"2000"_s);
        QVERIFY(payment);
        // The receipt opens over the payment dialog; popping it leaves the payment dialog to be
        // closed with Retour like in the other row.
        if (recordSale) {
            click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
            QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
            QTRY_VERIFY(!d->saleEnCours());
            nav->pop(); // the receipt
        }
        click(payment->findChild<QPushButton *>(u"retourButton"_s));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(nav->currentPage(), d);
        click(d->findChild<QPushButton *>(u"creditButton"_s));
        QCOMPARE(nav->dialogCount(), dialogsAfterCredit);
        if (dialogsAfterCredit) {
            QVERIFY(qobject_cast<CreditDialog *>(nav->topDialog()));
        }
    }

    void gateClosedOpensAddCaisseInsteadOfThePayment_data()
    {
        QTest::addColumn<QStringList>("etats");
        QTest::newRow("empty box") << QStringList{};
        QTest::newRow("last record a closing") << QStringList{u"0"_s, u"1"_s};
    }

    // With an empty box or a box ending on a closing, VENTE opens the register-opening dialog, so
    // pay() returns null.
    void gateClosedOpensAddCaisseInsteadOfThePayment()
    {
        QFETCH(QStringList, etats);
        for (const QString &etat : etats) {
            addCaisse(SignedInShop::uid(), etat, u"2024-06-10 08:00:00.000"_s);
        }
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1500"_s);
        Dashboards *d = showDashboards();
        QVERIFY(!pay(d, riz, 1, u"2000"_s));
        QVERIFY(qobject_cast<AddCaisse *>(nav->topDialog()));
        QCOMPARE(nav->dialogCount(), 1);
        // A tap outside does not close it.
        QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(d->saleItems().size(), 1); // the cart is kept underneath
    }

    // No register record is stored here, yet CREDIT still opens its form.
    void creditButtonOpensTheCreditForm()
    {
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1500"_s);
        Dashboards *d = showDashboards();
        click(tileOf(d, riz->boxKey()));
        click(d->findChild<QPushButton *>(u"creditButton"_s));
        auto *credit = qobject_cast<CreditDialog *>(nav->topDialog());
        QVERIFY(credit);
        QVERIFY(credit->form());
    }

    void sessionChips_data()
    {
        // Chips read Dépenses, Crédit and Vente. For this cashier's session: the 300 expense, the
        // 2000 credit sale and the 1180 received by the VAT sale. The 07:59 sale before the
        // opening and the other cashier's sales are left out. When the session is another
        // cashier's, the chips are empty or show only the "f" suffix.
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QStringList>("chips"); // Dépenses, Crédit, Vente
        QTest::newRow("this cashier's session")
            << SignedInShop::uid() << QStringList{u"300"_s, u"2.000f"_s, u"1.180f"_s};
        QTest::newRow("another cashier's session") << kOther << QStringList{u""_s, u"f"_s, u"f"_s};
    }

    void sessionChips()
    {
        QFETCH(QString, opener);
        QFETCH(QStringList, chips);
        const QString me = SignedInShop::uid();
        addVente(u"1"_s, u"700"_s, u"700"_s, u"0"_s, me, u"2024-06-10 07:59:00.000"_s); // before the session
        addCaisse(opener, u"0"_s, u"2024-06-10 08:00:00.000"_s);
        addVente(u"1"_s, u"1000"_s, u"1180"_s, u"180"_s, me, u"2024-06-10 08:30:00.000"_s);
        addVente(u"3"_s, u"300"_s, u"0"_s, u"0"_s, me, u"2024-06-10 08:40:00.000"_s);
        addVente(u"2"_s, u"2000"_s, u"500"_s, u"0"_s, me, u"2024-06-10 08:50:00.000"_s);
        addVente(u"1"_s, u"5000"_s, u"5000"_s, u"0"_s, kOther, u"2024-06-10 08:55:00.000"_s);
        addVente(u"2"_s, u"900"_s, u"0"_s, u"0"_s, kOther, u"2024-06-10 08:56:00.000"_s);
        Dashboards *d = showDashboards();
        QCOMPARE(QStringList({labelText(d, u"depenseAmountLabel"_s), labelText(d, u"creditAmountLabel"_s),
                              labelText(d, u"venteAmountLabel"_s)}),
                 chips);
        QCOMPARE(labelText(d, u"boutiqueLabel"_s), u"CHEZ AWA"_s);

        // Paid off: no credit left, the chip says so.
        addReglement(u"2400"_s, u"0"_s);
        // Opening the sales page and coming back gives the screen a chance to read the boxes
        // again; the chip is then expected to show "0.00f".
        click(d->findChild<QPushButton *>(u"venteChipButton"_s));
        QVERIFY(qobject_cast<MesVentes *>(nav->currentPage()));
        nav->pop();
        QTRY_COMPARE(labelText(d, u"creditAmountLabel"_s), u"0.00f"_s);
    }

    // ---- Payment and recording ----

    void payment_data()
    {
        QTest::addColumn<bool>("withProduct");
        QTest::addColumn<QString>("recu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("complementTile"); // empty: no complement expected
        QTest::addColumn<QStringList>("recorded");   // montant, recu, mode, cpar, mtc, tva
        QTest::newRow("exact amount") << true << u"1500"_s << u"A Rendre"_s << u"0f"_s << u"cashTileButton"_s
                                      << QString()
                                      << QStringList{u"1500"_s, u"1500"_s, u"Cash"_s, u""_s, u""_s, u"0"_s};
        QTest::newRow("more, change shown")
            << true << u"2000"_s << u"A Rendre"_s << u"500"_s << u"waveTileButton"_s << QString()
            << QStringList{u"1500"_s, u"2000"_s, u"Wave"_s, u""_s, u""_s, u"0"_s};
        QTest::newRow("less, then a second mode")
            << true << u"1000"_s << u"Doit:"_s << u"500f"_s << u"cashTileButton"_s << u"carteTileButton"_s
            << QStringList{u"1500"_s, u"1000"_s, u"Cash"_s, u"Carte"_s, u"500"_s, u"0"_s};
        QTest::newRow("empty cart") << false << u"300"_s << u"A Rendre"_s << u"300"_s << u"orangeMoneyTileButton"_s
                                    << QString()
                                    << QStringList{u"0"_s, u"300"_s, u"OrangeMoney"_s, u""_s, u""_s, u"0"_s};
    }

    void payment()
    {
        QFETCH(bool, withProduct);
        QFETCH(QString, recu);
        QFETCH(QString, caption);
        QFETCH(QString, owed);
        QFETCH(QString, tile);
        QFETCH(QString, complementTile);
        QFETCH(QStringList, recorded);
        // Offline, so every sale ends in exactly one queued change.
        shop->connectivity().setReachable(false);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1 500"_s);
        Dashboards *d = showDashboards();
        PaymentDialog *payment = pay(d, riz, withProduct ? 1 : 0, recu);
        QVERIFY(payment);
        QCOMPARE(labelText(payment, u"totalAmountLabel"_s), withProduct ? u"1.500f"_s : u"0f"_s);
        QCOMPARE(labelText(payment, u"resteCaptionLabel"_s), caption);
        QCOMPARE(labelText(payment, u"resteAmountLabel"_s), owed);

        click(payment->findChild<QPushButton *>(tile));
        if (!complementTile.isEmpty()) {
            auto *complement = qobject_cast<ComplementDialog *>(nav->topDialog());
            QVERIFY(complement);
            QCOMPARE(complement->mode(), u"Cash"_s);
            QCOMPARE(labelText(complement, u"remainingBadgeLabel"_s), u"500f"_s);
            QCOMPARE(Boxes::getVentes()->length(), 0);
            QPushButton *second = complement->findChild<QPushButton *>(complementTile);
            click(second);
            // Pressing the same control again while the sale is recorded must not store a second
            // sale; the count of one below checks that.
            click(second); // a second press while recording is ignored
        } else {
            click(payment->findChild<QPushButton *>(tile)); // likewise
        }
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        // The receipt is pushed as a page over the dialogs, which stay open underneath: one
        // payment dialog, or two with the complement.
        QCOMPARE(nav->dialogCount(), complementTile.isEmpty() ? 1 : 2); // the receipt lies over the dialogs

        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), size_t(1));
        const AllVente &v = *ventes[0];
        QCOMPARE(QStringList({v.montant, v.recu, v.mode, v.cpar, v.mtc, v.tva}), recorded);
        QCOMPARE(v.type, u"1"_s);
        // The sale's vid is the screen's saleId, which comes from the clock fixed in init.
        QCOMPARE(v.vid, QString::number(d->saleId()));
        // One item line per cart row: one with a product, none for an empty cart.
        QCOMPARE(Boxes::getItems()->length(), withProduct ? 1 : 0);
        QCOMPARE(Boxes::getUpdates()->length(), 1);
        QVERIFY(!d->saleEnCours());
    }

    // Any sales screen charges the shop's VAT on its cart as the cart is
    // when VENTE is pressed, and records that VAT with the sale.
    void aScreenOfItsOwnChargesTheShopsTotal()
    {
        // A VAT rate of 18 % on a screen whose only logic is SaleScreen's.
        shop->prefs().setString(u"tva"_s, u"18"_s);
        shop->connectivity().setReachable(false);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1 500"_s);
        auto *screen = new BareSaleScreen;
        nav->replaceAll(screen);
        screen->add(*riz);
        screen->add(*riz);
        // Two pieces at 1500 give 3000, plus 18 % (540), for a total of 3540.
        QCOMPARE(labelText(screen, u"totalLabel"_s), u"3.540"_s);
        // Flushed so the row frame found below belongs to the current cart and not one waiting for
        // deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *row = screen->findChild<QFrame *>(u"cartRowFrame"_s);
        QVERIFY(row);
        click(row->findChild<QPushButton *>(u"qtButton"_s));
        QCOMPARE(labelText(screen, u"totalLabel"_s), u"1.770"_s);

        QTest::keyClicks(screen->findChild<QLineEdit *>(u"recuLineEdit"_s), u"2000"_s);
        click(screen->findChild<QPushButton *>(u"venteButton"_s));
        auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
        QVERIFY(payment);
        // After one piece is removed the payment charges 1500 + 270 = 1770, the cart as it stands
        // when VENTE is pressed.
        QCOMPARE(payment->total(), 1770);
        click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), size_t(1));
        // The sale records the montant before VAT, what was received, and the VAT on its own.
        QCOMPARE(QStringList({ventes[0]->montant, ventes[0]->recu, ventes[0]->tva}),
                 (QStringList{u"1500"_s, u"2000"_s, u"270"_s}));
    }

    void complementCreditOpensTheCreditFormOverBoth()
    {
        shop->connectivity().setReachable(false);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1500"_s);
        Dashboards *d = showDashboards();
        // 1000 received against 1500 leaves 500, so the payment tile opens a complement.
        PaymentDialog *payment = pay(d, riz, 1, u"1000"_s);
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"waveTileButton"_s));
        auto *complement = qobject_cast<ComplementDialog *>(nav->topDialog());
        QVERIFY(complement);
        click(complement->findChild<QPushButton *>(u"creditButton"_s));
        QVERIFY(qobject_cast<CreditDialog *>(nav->topDialog()));
        // Three dialogs are stacked: payment, complement and credit form.
        QCOMPARE(nav->dialogCount(), 3);
        // A tap outside closes the top dialog only, and records nothing.
        QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(nav->dialogCount(), 2);
        QCOMPARE(nav->topDialog(), complement);
        QCOMPARE(Boxes::getVentes()->length(), 0);
    }

    // While a sale of the cart is being recorded, whichever control started
    // it and even once its dialogs are closed, no control of the screen or
    // of its dialogs starts another; the cart stays paid once recorded.
    void aCartIsPaidOnce_data()
    {
        QTest::addColumn<bool>("byCredit");
        QTest::newRow("complement tile, then its Crédit") << false;
        QTest::newRow("credit form closed during its recording") << true;
    }

    // Two ways of starting one sale, each left running by the 400 ms delay while the test closes
    // every dialog and presses VENTE and CREDIT again.
    void aCartIsPaidOnce()
    {
        QFETCH(bool, byCredit);
        const auto riz = slowSaleSetup();
        Dashboards *d = showDashboards();
        auto *vente = d->findChild<QPushButton *>(u"venteButton"_s);
        auto *credit = d->findChild<QPushButton *>(u"creditButton"_s);
        if (byCredit) {
            payOnCredit(d, riz);
            QVERIFY(d->saleEnCours());
        } else {
            PaymentDialog *payment = pay(d, riz, 1, u"1000"_s);
            QVERIFY(payment);
            click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
            auto *complement = qobject_cast<ComplementDialog *>(nav->topDialog());
            QVERIFY(complement);
            // 1000 in cash plus the rest by wave starts the recording, so the complement's own
            // Crédit must now open nothing.
            click(complement->findChild<QPushButton *>(u"waveTileButton"_s));
            QVERIFY(d->saleEnCours());
            // The shared complement's "Crédit": no credit form.
            click(complement->findChild<QPushButton *>(u"creditButton"_s));
            QCOMPARE(nav->topDialog(), complement);
        }
        // Each click lands outside the top dialog and closes it. Flushing deferred deletes each
        // time makes topDialog() move down to the next one before the next click.
        while (nav->dialogCount() > 0) {
            QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(nav->currentPage(), d);
        QVERIFY(d->saleEnCours());
        QVERIFY(!vente->isEnabled());
        QVERIFY(!credit->isEnabled());
        // click() calls on disabled buttons; the dialog count checks that no payment or credit
        // form opened either way.
        vente->click();
        credit->click();
        QCOMPARE(nav->dialogCount(), 0);

        QTRY_VERIFY(!d->saleEnCours());
        QTRY_COMPARE(Boxes::getIndates()->length(), 1);
        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), size_t(1));
        // A credit sale records type "2" and a paid one type "1"; stock falls from 5 to 4 only
        // once, and the service saw one request.
        QCOMPARE(ventes[0]->type, byCredit ? u"2"_s : u"1"_s);
        QCOMPARE(riz->quant, u"4"_s);
        QCOMPARE(service->requests(u"createVente"_s).size(), 1);
        // Its dialogs dismissed, the sale still opens its receipt over its screen.
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        // With its dialogs gone, the receipt is pushed directly over the sales screen: the stack
        // is that screen and the receipt.
        QCOMPARE(nav->pages(), (QList<QWidget *>{d, nav->currentPage()}));
        // Paid: still no payment of it.
        nav->pop(); // the receipt
        QCOMPARE(nav->currentPage(), d);
        // After the receipt is popped the screen is still the one whose cart was paid, and its
        // buttons stay off.
        QVERIFY(!vente->isEnabled());
        vente->click();
        credit->click();
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(Boxes::getVentes()->length(), 1);
    }

    // Logout pressed while a sale is being sent (its dialog closed): the
    // logout waits for the sale, saying so, then signs the user out; the
    // login screen ends on top, no receipt over it.
    void logoutWaitsForASaleBeingSent()
    {
        // A 3 s delay keeps the sale in flight while logout is pressed.
        startService();
        StandinFault slow;
        slow.delayMs = 3000;
        service->setFault(u"createVente"_s, slow);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1500"_s, u"5"_s);
        // The logged-in marker makes replaceWithHome show the home page with the dashboards on
        // view.
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        nav->replaceWithHome();
        auto *home = qobject_cast<Home *>(nav->currentPage());
        QVERIFY(home);
        auto *d = qobject_cast<Dashboards *>(home->pageOnView());
        QVERIFY(d);
        PaymentDialog *payment = pay(d, riz, 1, u"1500"_s);
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"carteTileButton"_s));
        // Waits until the service has received the request, so the logout below happens while it
        // is being answered.
        QTRY_COMPARE(service->requests(u"createVente"_s).size(), 1);
        while (nav->dialogCount() > 0) {
            QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(d->saleEnCours());

        QTest::mouseClick(home->findChild<NavBarItem *>(u"logoutButton"_s), Qt::LeftButton);
        QTRY_VERIFY(nav->findChild<QLabel *>(u"logoutWaitLabel"_s)
                    && nav->findChild<QLabel *>(u"logoutWaitLabel"_s)->isVisible());
        QVERIFY(d->saleEnCours());
        // While it waits the logout has not yet cleared the marker.
        QCOMPARE(shop->prefs().getString(u"connect"_s), Startup::loggedInMarker());

        // The long timeout covers the 3 s delay plus the logout's own work.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Register *>(nav->currentPage()), 20000);
        QVERIFY(!d->saleEnCours());
        // The test waits for session work to finish and then runs events once more, so anything
        // queued by the sale's end gets its chance to open over the login screen; the checks below
        // expect nothing did.
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCoreApplication::processEvents();
        QVERIFY(qobject_cast<Register *>(nav->currentPage()));
        QCOMPARE(nav->dialogCount(), 0);
        // Checks the exact value the preference is expected to hold once signed out.
        QCOMPARE(shop->prefs().getString(u"connect"_s), u"teujou"_s);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(service->requests(u"createVente"_s).size(), 1);
    }

    // No order names no cart, and nothing is paid without a cart.
    void aNullOrderNamesNoCart()
    {
        // A cart built from no order is null, and recording with it must return false and store
        // nothing, even after pending events run.
        const SaleRecorder::Cart cart = SaleRecorder::Cart::ofOrder(nullptr);
        QVERIFY(cart.isNull());
        SaleWriter::Draft draft;
        draft.upid = QString::number(kNine);
        draft.date = Clock::now();
        QVERIFY(!SaleRecorder::instance().record(draft, cart, nullptr, {}));
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::getVentes()->length(), 0);
    }

    // A logout while a sale is being sent: the sale is recorded whole, and
    // nothing opens over the login screen; nobody is signed in at the end.
    void saleEndingAfterALogoutOpensNothingOverTheLogin_data()
    {
        QTest::addColumn<bool>("byCredit");
        QTest::newRow("payment tile") << false;
        QTest::newRow("credit form, dismissed") << true;
    }

    // The logout page is pushed while the sale is in flight: from the payment tile, or from the
    // credit form once its backdrop is clicked and it closes.
    void saleEndingAfterALogoutOpensNothingOverTheLogin()
    {
        QFETCH(bool, byCredit);
        shop->prefs().setString(u"connect"_s, Startup::loggedInMarker());
        const auto riz = slowSaleSetup();
        Dashboards *d = showDashboards();
        if (byCredit) {
            payOnCredit(d, riz);
            QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        } else {
            PaymentDialog *payment = pay(d, riz, 1, u"1500"_s);
            QVERIFY(payment);
            click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
        }
        QVERIFY(d->saleEnCours());
        nav->push(new Logout);

        // The sign-out happens while the sale is still being answered; the sale must then finish
        // with a 200 and be stored once, stock going from 5 to 4.
        QTRY_COMPARE(shop->prefs().getString(u"connect"_s), Logout::loggedOutMarker());
        QTRY_VERIFY(!d->saleEnCours());
        QTRY_COMPARE(service->requests(u"createVente"_s).value(0).status, 200);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(riz->quant, u"4"_s);
        QTRY_VERIFY(qobject_cast<Register *>(nav->currentPage()));
        // Give a late receipt every chance to show up.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(qobject_cast<Register *>(nav->currentPage()));
        // topRoute equal to the current page means no dialog or receipt sits over the login
        // screen.
        QCOMPARE(nav->topRoute(), nav->currentPage());
        QCOMPARE(shop->prefs().getString(u"connect"_s), Logout::loggedOutMarker());
    }

    // Online, with 18 % VAT. Riz has stock 1 and The has stock "-4", so both can go below zero.
    void recordingOnline()
    {
        startService();
        shop->prefs().setString(u"tva"_s, u"18"_s);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1 500"_s, u"1"_s);
        const auto the = addProduct(u"Thé"_s, u"22"_s, u"250"_s, u"-4"_s, u"Service"_s);
        Dashboards *d = showDashboards();
        // The is tapped first, so it is the first line of the sale.
        click(tileOf(d, the->boxKey()));
        // The sale is dated when it is paid, not when the screen was made.
        Clock::advance(10 * 60 * 1000);
        PaymentDialog *payment = pay(d, riz, 3, u"12 500"_s);
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"carteTileButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Achat *>(nav->currentPage()), 10000);

        const QList<StandinRequest> sent = service->requests(u"createVente"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].status, 200);
        // The fixture holds the expected field text with %1 for the upid and %2 and %3 for the two
        // products' box keys.
        QFile fixture(builtPath(VUNO_TILL_DATA_DIR) + u"/createvente-online.txt"_s);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(fieldsText(sent[0]),
                 QString::fromUtf8(fixture.readAll())
                     .arg(QString::number(kNine), QString::number(riz->boxKey()), QString::number(the->boxKey())));

        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), size_t(1));
        // The received amount is sent and stored as digits: "12 500" becomes "12500".
        QCOMPARE(ventes[0]->recu, u"12500"_s);
        QCOMPARE(ventes[0]->date, u"2024-06-10 09:10:00.000"_s);
        const auto acks = all<AllIndate>(Boxes::getIndates());
        QCOMPARE(acks.size(), size_t(1));
        QCOMPARE(acks[0]->inid, QString::number(kNine));
        QCOMPARE(acks[0]->upid, service->changeLog(SignedInShop::shopid()).value(0).upid);
        QCOMPARE(Boxes::getUpdates()->length(), 0);

        // Lines in cart order, stock lowered without a lower bound.
        const auto lines = all<AllItem>(Boxes::getItems());
        QCOMPARE(lines.size(), size_t(2));
        // Lines follow cart order, The then Riz. Both id and vid are the upid kNine, quant keeps
        // its two-digit form and prix its blank ("1 500").
        QCOMPARE(
            QStringList({lines[0]->id, lines[0]->vid, lines[0]->nom, lines[0]->pid, lines[0]->quant, lines[0]->prix}),
            (QStringList{QString::number(kNine), QString::number(kNine), u"Thé"_s, QString::number(the->boxKey()),
                         u"01"_s, u"250"_s}));
        QCOMPARE(lines[1]->quant, u"03"_s);
        QCOMPARE(lines[1]->prix, u"1 500"_s);
        // Stock falls without a floor: 1 - 3 = -2 for Riz and -4 - 1 = -5 for The.
        QCOMPARE(riz->quant, u"-2"_s);
        QCOMPARE(the->quant, u"-5"_s);
        // The screen's cart keeps the sale's vid.
        for (const CartRow &row : d->saleItems()) {
            QCOMPARE(row.vid, std::optional<QString>(QString::number(kNine)));
        }
    }

    // Two ways the sale is not delivered: no network, or a 500 answer from the service.
    void recordingNotDelivered_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("offline") << true;
        QTest::newRow("service answers 500") << false;
    }

    void recordingNotDelivered()
    {
        QFETCH(bool, offline);
        if (offline) {
            shop->connectivity().setReachable(false);
        } else {
            startService();
            service->setFault(u"createVente"_s, StandinFault{500, "{\"error\":\"boom\"}"});
        }
        // The expense goes in first and takes box key 0, so the sale gets key 1 and the test can
        // tell a box key from a vid.
        addVente(u"3"_s, u"100"_s, u"0"_s, u"0"_s, kOther, u"2024-06-09 10:00:00.000"_s); // the box is not empty
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"1 500"_s, u"1"_s);
        Dashboards *d = showDashboards();
        PaymentDialog *payment = pay(d, riz, 2, u"3000"_s);
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Achat *>(nav->currentPage()), 10000);
        if (!offline) {
            QCOMPARE(service->requests(u"createVente"_s).size(), 1);
        }

        const auto ventes = all<AllVente>(Boxes::getVentes());
        QCOMPARE(ventes.size(), size_t(2));
        const AllVente &v = *ventes[1];
        const auto queued = all<AllUpdate>(Boxes::getUpdates());
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0]->upid, QString::number(kNine));
        // The queued change carries the shop token as auteur, while the sale itself carries the
        // cashier's uid.
        QCOMPARE(queued[0]->auteur, SignedInShop::token());
        QCOMPARE(queued[0]->keyp, QString::number(v.boxKey()));
        QCOMPARE(queued[0]->keyp, u"1"_s); // the box key (the expense has 0), not the vid
        QCOMPARE(queued[0]->table, u"vente"_s);
        QCOMPARE(queued[0]->action, u"create"_s);
        QCOMPARE(v.auteur, SignedInShop::uid());
        // The item text has the cart row's fields in order with qt "02" and the sale's vid
        // appended.
        const QString item = u"{\"key\":%1,\"pid\":\"P-Riz\",\"nom\":\"Riz\",\"prix\":\"1 500\","
                             "\"image\":\"default.png\",\"qt\":\"02\",\"vid\":\"%2\"}"_s.arg(riz->boxKey())
                                 .arg(v.vid);
        const QString expected = u"{\"vid\":\"%1\",\"date\":\"%2\",\"montant\":\"%3\",\"type\":\"1\","
                                 "\"client\":\"\",\"recu\":\"%4\",\"motif\":\"\",\"mode\":\"Cash\",\"tva\":\"0\","
                                 "\"auteur\":\"%5\",\"cpar\":\"\",\"mtc\":\"\",\"items\":[%6]}"_s.arg(
                                     v.vid, v.date, v.montant, v.recu, v.auteur, item);
        QCOMPARE(queuedMapText(*queued[0]), expected.toUtf8());
        // Two pieces at 1500 give a montant of 3000; no acknowledgement is stored, one item line
        // is stored, and stock falls from 1 to -1.
        QCOMPARE(v.montant, u"3000"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
        const auto lines = all<AllItem>(Boxes::getItems());
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0]->vid, v.vid);
        QCOMPARE(riz->quant, u"-1"_s);
    }

    // The expense is stored after the cash tile is pressed and before the receipt shows, so it is
    // the newest sale record when the lines are written.
    void linesTakeTheirSaleNotTheLastRecord()
    {
        // An expense stored by another screen while the sale is being
        // recorded must not take the sale's lines.
        shop->connectivity().setReachable(false);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"500"_s);
        Dashboards *d = showDashboards();
        PaymentDialog *payment = pay(d, riz, 1, u"500"_s);
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
        addVente(u"3"_s, u"100"_s, u"0"_s, u"0"_s, kOther, u"2024-06-10 09:00:30.000"_s);
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        const auto lines = all<AllItem>(Boxes::getItems());
        QCOMPARE(lines.size(), size_t(1));
        // The line's vid must be the sale's (kNine) and not the expense's.
        QCOMPARE(lines[0]->vid, QString::number(kNine));
    }

    void receiptFermerGivesAFreshHome()
    {
        shop->connectivity().setReachable(false);
        addCaisse(SignedInShop::uid(), u"0"_s, u"2024-06-10 08:00:00.000"_s);
        const auto riz = addProduct(u"Riz"_s, u"11"_s, u"500"_s);
        nav->replaceWithHome();
        auto *home = qobject_cast<Home *>(nav->currentPage());
        QVERIFY(home);
        auto *d = qobject_cast<Dashboards *>(home->pageOnView());
        QVERIFY(d);
        // The first screen's sale id comes from the fixed clock.
        const qint64 firstId = d->saleId();
        PaymentDialog *payment = pay(d, riz, 1, u"1000"_s);
        QVERIFY(payment);
        click(payment->findChild<QPushButton *>(u"cashTileButton"_s));
        QTRY_VERIFY(qobject_cast<Achat *>(nav->currentPage()));
        QCOMPARE(nav->topRoute(), nav->currentPage()); // over the payment dialog
        QCOMPARE(nav->dialogCount(), 1);

        // One minute passes before Fermer, so the new screen's sale id is 60000 ms later than the
        // first.
        Clock::advance(60 * 1000);
        click(nav->currentPage()->findChild<QPushButton *>(u"fermerButton"_s));
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // Fermer replaces the whole stack: a single Home page, with a new dashboards instance and
        // an empty cart.
        QCOMPARE(nav->depth(), 1);
        auto *fresh = qobject_cast<Dashboards *>(qobject_cast<Home *>(nav->currentPage())->pageOnView());
        QVERIFY(fresh);
        QVERIFY(fresh != d);
        QCOMPARE(fresh->saleId(), firstId + 60 * 1000);
        QVERIFY(fresh->saleItems().isEmpty());
    }

    // A name cut on its tile reads whole in the tile's tooltip; the tile's
    // accessible name is always the whole name.
    void cutNameReadsWholeInTheTooltip()
    {
        // The long name must not fit in a tile at most 120 wide; the short one must fit.
        const QString longName = u"Riz brisé parfumé 25 kg"_s;
        const auto riz = addProduct(longName, u"6111"_s, u"25 000"_s);
        const auto sel = addProduct(u"Sel"_s, u"6112"_s, u"100"_s);
        Dashboards *d = showDashboards();
        QPushButton *cut = tileOf(d, riz->boxKey());
        QPushButton *whole = tileOf(d, sel->boxKey());
        QVERIFY(cut && whole);
        auto *cutName = cut->findChild<QLabel *>(u"tileNameLabel"_s);
        // Elision may happen after layout, so the test waits for the label to end with the
        // ellipsis character.
        QTRY_VERIFY(cutName->text().endsWith(QChar(0x2026)));
        QCOMPARE(cut->toolTip(), longName);
        QCOMPARE(cut->accessibleName(), longName);
        QCOMPARE(whole->findChild<QLabel *>(u"tileNameLabel"_s)->text(), u"Sel"_s);
        // A name shown whole gets no tooltip, while its accessible name is still the name.
        QCOMPARE(whole->toolTip(), QString());
        QCOMPARE(whole->accessibleName(), u"Sel"_s);
        QVERIFY(cut->width() <= 120);
    }

    // The till and menu looks each have their own card colour and pressed colour.
    void productTileIsAPaintedCard_data()
    {
        QTest::addColumn<bool>("till");
        QTest::addColumn<QColor>("card");
        QTest::addColumn<QColor>("pressed");
        QTest::newRow("till") << true << QColor(0xE4E7EB) << QColor(0xD5D9DE);
        QTest::newRow("menu") << false << QColor(Qt::white) << QColor(0xEEF0F3);
    }

    void productTileIsAPaintedCard()
    {
        QFETCH(bool, till);
        QFETCH(QColor, card);
        QFETCH(QColor, pressed);
        // A product built without being stored is enough to build a tile.
        auto product = blankRecord<AllProduct>();
        product->nom = u"Riz"_s;
        product->prix = u"500"_s;
        product->quant = u"7"_s;
        QWidget host;
        auto *tile = new ProductTile(product, till ? ProductTile::Look::Till : ProductTile::Look::Menu, &host);
        tile->resize(120, 132);
        host.resize(200, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // The card fills the tile but its corners; the margin beside the
        // picture shows it, a shade darker while pressed.
        const QPoint margin(2, 66);
        QImage image = tile->grab().toImage();
        QCOMPARE(image.pixelColor(margin).rgb(), card.rgb());
        QVERIFY(image.pixelColor(0, 0).rgb() != card.rgb());
        // setDown(true) paints the pressed look without a mouse press.
        tile->setDown(true);
        image = tile->grab().toImage();
        QCOMPARE(image.pixelColor(margin).rgb(), pressed.rgb());

        // The stock sits in a white badge.
        auto *badge = tile->findChild<QLabel *>(u"tileStockLabel"_s);
        QVERIFY(badge);
        QCOMPARE(badge->text(), u"7"_s);
        const QImage round = badge->grab().toImage();
        // A pixel at the top middle of the badge, two pixels in, must be pure white.
        QCOMPARE(round.pixelColor(badge->width() / 2, 2).rgb(), QColor(Qt::white).rgb());
    }

private:
    // Drops the dot thousands separators: "1.770" becomes 1770. Only the totals labels, which have
    // no "f" suffix, are passed here.
    static qint64 amountOf(const QString &shown) { return QString(shown).remove(u'.').toLongLong(); }
};

// Builds the application object the widgets need and runs every private slot as a test, with init
// and cleanup around each one.
QTEST_MAIN(TestTill)
#include "tst_till.moc"
