/*
 * Qt Test suite that drives the receipt screen, the price-change dialog and the credit-sale form
 * through a real Navigator, then checks labels, stored records, queued updates and network
 * requests. Before each test, init builds a signed-in shop with a fixed clock, shop preferences
 * and fake printer transports; cleanup tears them down. The free helpers store products, users,
 * sales and lines in the Boxes, and the widget under test reads those records when it is built.
 * Tests press buttons found by object name and wait with QTRY macros for pages to change. Offline
 * tests read the update queue; online tests read what a StandinService received.
 */
#include "closedport.h"
#include "faketransport.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"
#include "widgettest.h"

#include "common/amount.h"
#include "common/clock.h"
#include "crm/achat.h"
#include "escposdecoder.h"
#include "home.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "platform/printer/printerconnector.h"
#include "platform/printer/saleticket.h"
#include "platform/printer/ticketbuilder.h"
#include "standinservice.h"
#include "store/box.h"
#include "vente/addeur_client.h"
#include "vente/printer.h"
#include "vente/prixdialog.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Stores a catalogue product and returns the stored record. The barcode is "600" followed by the
// name's length, so "Riz" gets "6003". tillRaisesAPriceAndSellsOnCreditToANewCustomer reads stock
// and price from the returned pointer after a sale, so that test relies on the pointer showing
// later changes to the stored product.
std::shared_ptr<AllProduct> addProduct(const QString &nom, const QString &prix, const QString &quant)
{
    auto p = blankRecord<AllProduct>();
    p->pid = u"P-"_s + nom;
    p->nom = nom;
    p->upcean = u"600"_s + QString::number(nom.size());
    p->prix = prix;
    p->image = u"default.png"_s;
    p->quant = quant;
    p->tpd = u"Produit"_s;
    return storeRecord(Boxes::getProducts(), p);
}

// Stores an active user whose phone number ends in the length of the uid, so "c1" gives a final
// digit of 2. Role "1" is what the credit form lists as a customer; creditSaleOfAKnownCustomer
// shows that a role "2" user is left out.
std::shared_ptr<AllUser> addUser(const QString &uid, const QString &nom, const QString &role)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->avatar = u"default.png"_s;
    u->telephone = u"77 000 00 0"_s + QString::number(uid.size());
    u->role = role;
    u->actif = u"1"_s;
    return storeRecord(Boxes::getUsers(), u);
}

// Stores a sale with a fixed vid and a fixed date, written by the signed-in uid. Every sale built
// here shares that vid until a caller overwrites it. Lines added with addItem attach to a sale by
// this vid.
std::shared_ptr<AllVente> addSale(const QString &type, const QString &montant, const QString &tva, const QString &recu,
                                  const QString &mtc, const QString &mode, const QString &cpar)
{
    auto v = blankRecord<AllVente>();
    v->vid = u"1718000000000"_s;
    v->date = u"2024-06-08 17:45:12.345"_s;
    v->montant = montant;
    v->type = type;
    v->recu = recu;
    v->auteur = SignedInShop::uid();
    v->mode = mode;
    v->tva = tva;
    v->cpar = cpar;
    v->mtc = mtc;
    return storeRecord(Boxes::getVentes(), v);
}

// Stores one sale line whose id and vid are both the sale's vid, with a fixed pid of "1". The
// receipt finds a sale's lines by matching vid, as receiptHeaderAndLines shows.
void addItem(const QString &vid, const QString &nom, const QString &quant, const QString &prix)
{
    auto i = blankRecord<AllItem>();
    i->id = vid;
    i->vid = vid;
    i->nom = nom;
    i->pid = u"1"_s;
    i->quant = quant;
    i->prix = prix;
    storeRecord(Boxes::getItems(), i);
}

QString labelText(QWidget *parent, const QString &name)
{
    // Finds the QLabel child by object name and returns its current text; it is used for every
    // label assertion below.
    return child<QLabel>(parent, name)->text();
}

// Serialises only the first record of a queued update as JSON text. Callers compare the whole byte
// string, so field order and escaping both count.
QByteArray queuedMap(const AllUpdate &update)
{
    return JsonText::write(JsonText::fromBox(update.data->at(0)));
}

// The instant that init fixes the clock to. Dates the forms stamp, new upids and the walk-in
// receipt's fallback time all come from it.
const QDateTime kNow(QDate(2024, 6, 10), QTime(9, 30));

} // namespace

// Test fixture. Every test runs between init and cleanup, against a fresh shop, a fresh Navigator
// and fake printer transports.
class TestCredit : public QObject
{
    Q_OBJECT

private:
    // Signed-in shop for the running test. It provides prefs and the connectivity switch that
    // tests turn off to force queuing.
    std::unique_ptr<SignedInShop> shop;
    // Window that stacks pages and dialogs. Tests read currentPage, topDialog, depth and pages
    // from it to follow navigation.
    std::unique_ptr<Navigator> nav;
    // Bluetooth transport kept so tests can emit a discovered printer and read the bytes sent to
    // it.
    FakeTransport *bluetooth = nullptr;

    // Shows the credit form as a dialog on the navigator and returns it so the test can type into
    // it and press its buttons.
    AddeurC *openForm(const AddeurCArgs &args)
    {
        auto *form = new AddeurC(args);
        nav->showDialog(form);
        return form;
    }

    // Null until an Achat is the current page. QTRY_VERIFY polls it to wait for the receipt that
    // follows a recorded sale.
    Achat *receiptOnTop() const { return qobject_cast<Achat *>(nav->currentPage()); }

    // The cart of the credit tests: 3 × "1 500" and 1 × 500, subtotal 5000.
    QList<CartRow> cart()
    {
        CartRow riz = CartRow::fromProduct(*addProduct(u"Riz"_s, u"1 500"_s, u"1"_s));
        riz.qt = u"03"_s;
        CartRow sucre = CartRow::fromProduct(*addProduct(u"Sucre"_s, u"500"_s, u"10"_s));
        return {riz, sucre};
    }

    // Builds credit-form arguments for a cart: paid by "Crédit", amount equal to the cart
    // subtotal, and 900 of VAT by default. Tests override mode, mtc, recu, ttva or ventab as they
    // need.
    static AddeurCArgs creditArgs(const QList<CartRow> &items)
    {
        AddeurCArgs args;
        args.cpar = u"Crédit"_s;
        args.montant = CartRow::subtotal(items);
        args.items = items;
        args.ttva = 900;
        return args;
    }

    // Clicks the add-client button before typing a name and a number. The tests that follow expect
    // the form to record a new customer from these fields instead of picking one from the combo
    // box.
    void typeNewCustomer(AddeurC *form, const QString &nom, const QString &phone)
    {
        click(form, u"addClientButton"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"nomLineEdit"_s), nom);
        QTest::keyClicks(child<QLineEdit>(form, u"telephoneLineEdit"_s), phone);
    }

    // Stores a table order holding the cart rows as text, with fixed ids. A credit sale made from
    // it writes its own vid into this record and queues an update for it, as the tests for new
    // customers check.
    std::shared_ptr<AllVentab> addTableOrder(const QList<CartRow> &items)
    {
        auto t = blankRecord<AllVentab>();
        t->vtid = u"1717990000000"_s;
        t->selecteds = QString::fromUtf8(CartRow::listText(items));
        t->tabid = u"1717900000000"_s;
        t->date = u"2024-06-10 09:00:00.000"_s;
        t->auteur = SignedInShop::uid();
        return storeRecord(Boxes::getVentabs(), t);
    }

private slots:
    void init()
    {
        // Set before the shop and navigator exist, so that whatever they build at start-up sees
        // the loopback-only setting.
        qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
        // A send that should not happen fails there.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        // Fixed before the shop is built so every timestamp in the test, such as the form's upid,
        // equals kNow in milliseconds.
        Clock::setFixed(kNow.toMSecsSinceEpoch());
        shop = std::make_unique<SignedInShop>();
        // Shop phone, address and seller name. receiptHeaderAndLines reads the first two from the
        // receipt, and imprimerOpensThePrinterWithTheShopFacts finds all three in the printed
        // ticket.
        shop->prefs().setString(u"ntel"_s, u"77 123 45 67"_s);
        shop->prefs().setString(u"adresseb"_s, u"Rue 10, Dakar"_s);
        shop->prefs().setString(u"name"_s, u"Moussa"_s);
        // Fake transports replace the USB and network ones, so no printing reaches real hardware.
        for (PrinterType type : {PrinterType::Usb, PrinterType::Network}) {
            PrinterConnector::instance()->setTransport(new FakeTransport(type));
        }
        bluetooth = new FakeTransport(PrinterType::Bluetooth);
        PrinterConnector::instance()->setTransport(bluetooth);
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        // Shown because several tests assert isVisible on error labels and on the busy indicator,
        // and in Qt a child only reports visible once its window is shown.
        nav->show();
    }

    void cleanup()
    {
        // Torn down in the reverse order of init: the navigator and its pages go before the shop,
        // and the clock is restored last.
        nav.reset();
        shop.reset();
        Clock::reset();
        qunsetenv("VUNO_SERVICE_URL");
    }

    // --- The receipt ---

    // The receipt on screen and the printed ticket tell the same story: a sale
    // is paid in full (change, never a debt); a credit sale states what stays owed.
    void receiptFigures_data()
    {
        // Input columns describe the stored sale. The expected columns give the text of each
        // receipt label and the key ticket rows.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("montant");
        QTest::addColumn<QString>("tva");
        QTest::addColumn<QString>("recu");
        QTest::addColumn<QString>("mtc");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("cpar");
        QTest::addColumn<QString>("tvaText");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("recuText");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QStringList>("ticket"); // the ticket's rows "Montant", change or debt, "Reglee par"

        // Total 10000 + 1800 = 11800. The received "12 000" is read despite its blank, so the
        // change is 12000 − 11800 = 200, and the ticket's Montant row shows the received amount.
        QTest::newRow("one mode, received with a blank")
            << u"1"_s << u"10000"_s << u"1800"_s << u"12 000"_s << u""_s << u"Cash"_s << u""_s << u"1.800"_s
            << u"11.800f"_s << u"12.000f"_s << u"Rendu"_s << u"200f"_s << u" Cash : 11.800f"_s
            << QStringList{u"Montant 12000CFA"_s, u"A rendre 200CFA"_s, u"Reglee par Cash: 12000CFA"_s};
        QTest::newRow("one mode, exact")
            << u"1"_s << u"1500"_s << u""_s << u"1500"_s << u""_s << u"Carte"_s << u""_s << u"0.00f"_s << u"1.500f"_s
            << u"1.500f"_s << u"Rendu"_s << u"0f"_s << u" Carte : 1.500f"_s
            << QStringList{u"Montant 1500CFA"_s, u"A rendre 0CFA"_s, u"Reglee par Carte: 1500CFA"_s};
        QTest::newRow("change given, no VAT")
            << u"1"_s << u"1500"_s << u""_s << u"2000"_s << u""_s << u"Carte"_s << u""_s << u"0.00f"_s << u"1.500f"_s
            << u"2.000f"_s << u"Rendu"_s << u"500f"_s << u" Carte : 1.500f"_s
            << QStringList{u"Montant 2000CFA"_s, u"A rendre 500CFA"_s, u"Reglee par Carte: 2000CFA"_s};
        // Paid 5.000 by Wave and the 6.800 left by card: nothing is owed;
        // each mode is named with its own amount.
        QTest::newRow("two modes")
            << u"1"_s << u"10000"_s << u"1800"_s << u"5000"_s << u"6800"_s << u"Wave"_s << u"Carte"_s << u"1.800"_s
            << u"11.800f"_s << u"11.800f"_s << u"Rendu"_s << u"0f"_s << u"Wave : 5.000f     Carte : 6.800f"_s
            << QStringList{u"Montant 11800CFA"_s, u"A rendre 0CFA"_s, u"Reglee par Wave: 5000CFA Carte: 6800CFA"_s};
        QTest::newRow("two modes, the second amount with its blank")
            << u"1"_s << u"10000"_s << u"1800"_s << u"5000"_s << u"6 800"_s << u"Wave"_s << u"Carte"_s << u"1.800"_s
            << u"11.800f"_s << u"11.800f"_s << u"Rendu"_s << u"0f"_s << u"Wave : 5.000f     Carte : 6.800f"_s
            << QStringList{u"Montant 11800CFA"_s, u"A rendre 0CFA"_s, u"Reglee par Wave: 5000CFA Carte: 6800CFA"_s};
        QTest::newRow("two modes, cash then Wave")
            << u"1"_s << u"3000"_s << u""_s << u"2000"_s << u"1000"_s << u"Cash"_s << u"Wave"_s << u"0.00f"_s
            << u"3.000f"_s << u"3.000f"_s << u"Rendu"_s << u"0f"_s << u"Cash : 2.000f     Wave : 1.000f"_s
            << QStringList{u"Montant 3000CFA"_s, u"A rendre 0CFA"_s, u"Reglee par Cash: 2000CFA Wave: 1000CFA"_s};
        // Type "2" with Crédit as the second mode: the 7000 in mtc is shown as owed ("Doit"),
        // while "Montant" on the ticket is only the 3000 received.
        QTest::newRow("partly on credit")
            << u"2"_s << u"10000"_s << u""_s << u"3000"_s << u"7000"_s << u"Cash"_s << u"Crédit"_s << u"0.00f"_s
            << u"10.000f"_s << u"3.000f"_s << u"Doit"_s << u"7.000f"_s << u"Cash : 3.000f     Crédit : 7.000f"_s
            << QStringList{u"Montant 3000CFA"_s, u"Doit 7000CFA"_s, u"Reglee par Cash: 3000CFA Cr\u00E9dit: 7000CFA"_s};
        QTest::newRow("wholly on credit, nothing received")
            << u"2"_s << u"10000"_s << u"1800"_s << u"0"_s << u""_s << u""_s << u"Crédit"_s << u"1.800"_s
            << u"11.800f"_s << u"0f"_s << u"Doit"_s << u"11.800f"_s << u" : 0f     Crédit : 11.800f"_s
            << QStringList{u"Montant 0CFA"_s, u"Doit 11800CFA"_s, u"Reglee par : 0CFA Cr\u00E9di: 11800CFA"_s};
        // What is owed is the total less what was handed over, VAT included.
        QTest::newRow("wholly on credit, an amount received")
            << u"2"_s << u"10000"_s << u"1800"_s << u"3000"_s << u""_s << u""_s << u"Crédit"_s << u"1.800"_s
            << u"11.800f"_s << u"3.000f"_s << u"Doit"_s << u"8.800f"_s << u" : 3.000f     Crédit : 8.800f"_s
            << QStringList{u"Montant 3000CFA"_s, u"Doit 8800CFA"_s, u"Reglee par : 3000CFA Cr\u00E9dit: 8800CFA"_s};
    }

    // Each row stores a sale, pushes its receipt, compares six labels and the subtotal, then
    // prints the same sale to ESC/POS bytes and decodes them back into words.
    void receiptFigures()
    {
        QFETCH(QString, type);
        QFETCH(QString, montant);
        QFETCH(QString, tva);
        QFETCH(QString, recu);
        QFETCH(QString, mtc);
        QFETCH(QString, mode);
        QFETCH(QString, cpar);
        QFETCH(QStringList, ticket);

        const std::shared_ptr<AllVente> vente = addSale(type, montant, tva, recu, mtc, mode, cpar);
        auto *achat = new Achat(vente, 1);
        nav->pushFromBottom(achat);
        // Expects the subtotal to be the stored amount in display format plus "f", as in "10000"
        // becoming "10.000f", so no data column is needed for it.
        QCOMPARE(labelText(achat, u"sousTotalLabel"_s), XalisFormat::format(montant) + u"f"_s);
        QTEST(labelText(achat, u"tvaLabel"_s), "tvaText");
        QTEST(labelText(achat, u"totalLabel"_s), "total");
        QTEST(labelText(achat, u"recuLabel"_s), "recuText");
        QTEST(labelText(achat, u"resteNameLabel"_s), "label");
        QTEST(labelText(achat, u"resteLabel"_s), "amount");
        QTEST(labelText(achat, u"paymentLabel"_s), "payment");

        EscPosDecoder decoder;
        // Builds the ticket with an empty second argument and a null logo image. If decoding
        // fails, the decoder's error becomes the failure message.
        QVERIFY2(decoder.decode(TicketBuilder::build(ticketDataFor(*vente, {}), QImage())), qPrintable(decoder.error()));
        const QStringList words = decoder.words();
        // The row just after "Montant" must be the change or debt row, so two adjacent words are
        // compared. The payment row may be anywhere. Both failure messages dump every decoded
        // word.
        const qsizetype montantRow = words.indexOf(ticket.value(0));
        QVERIFY2(montantRow >= 0, qPrintable(words.join(u'\n')));
        QCOMPARE(words.mid(montantRow, 2), ticket.mid(0, 2));
        QVERIFY2(words.contains(ticket.value(2)), qPrintable(words.join(u'\n')));
    }

    void receiptHeaderAndLines()
    {
        // A credit sale with nothing received, two lines and a client uid. The lines are checked
        // below.
        auto credit = addSale(u"2"_s, u"3500"_s, u""_s, u"0"_s, u""_s, u""_s, u"Crédit"_s);
        credit->client = u"c7"_s;
        // The uid "c7" is stored twice, with another user between the two. The expected "Pour:"
        // label takes the name from the record stored last.
        addUser(u"c7"_s, u"Awa Ndiaye (ancienne fiche)"_s, u"1"_s);
        addUser(u"c1"_s, u"Other"_s, u"1"_s);
        addUser(u"c7"_s, u"Awa Ndiaye"_s, u"1"_s);
        addItem(credit->vid, u"Riz"_s, u"02"_s, u"1 500"_s);
        // A line from another sale, stored between the credit sale's lines, which must not appear
        // on this receipt.
        addItem(u"1718000000999"_s, u"Another sale"_s, u"01"_s, u"10"_s);
        addItem(credit->vid, u"Sucre"_s, u"01"_s, u"500"_s);

        // Built on the stack and never pushed: these checks need only the labels filled in at
        // construction, not navigation.
        Achat achat(credit, 0);
        QCOMPARE(labelText(&achat, u"shopNameLabel"_s), SignedInShop::boutique());
        QCOMPARE(labelText(&achat, u"shopPhoneLabel"_s), u"77 123 45 67"_s);
        QCOMPARE(labelText(&achat, u"shopAddressLabel"_s), u"Rue 10, Dakar"_s);
        // The sale's own date, not the moment the receipt is opened.
        QCOMPARE(labelText(&achat, u"dateLabel"_s), u"Date: 08-06-2024 "_s);
        QCOMPARE(labelText(&achat, u"timeLabel"_s), u"Heure: 17:45"_s);
        QCOMPARE(labelText(&achat, u"factureLabel"_s), u"Fact N° 1718000000000"_s);
        QCOMPARE(labelText(&achat, u"clientLabel"_s), u"Pour: Awa Ndiaye"_s);

        // Only the sale's two lines appear, in storage order. Each line total is quantity times
        // price: 02 × "1 500" shows "3.000".
        const QList<QWidget *> lines = achat.findChildren<QWidget *>(u"lineWidget"_s);
        QCOMPARE(lines.size(), 2);
        QStringList shown;
        for (QWidget *line : lines) {
            shown << QStringList{labelText(line, u"quantLabel"_s), labelText(line, u"nomLabel"_s),
                                 labelText(line, u"prixLabel"_s), labelText(line, u"lineTotalLabel"_s)}
                         .join(u'|');
        }
        QCOMPARE(shown, (QStringList{u"02|Riz|1.500|3.000"_s, u"01|Sucre|500|500"_s}));

        // A walk-in sale without lines, whose date does not read: the clock's.
        auto cash = addSale(u"1"_s, u"0"_s, u""_s, u"0"_s, u""_s, u"Cash"_s, u""_s);
        // Given its own vid so that the credit sale's lines, stored under the shared vid from
        // addSale, are not counted on this receipt.
        cash->vid = u"1718000000500"_s;
        cash->date = u"hier"_s;
        // With no client set, the label names a walk-in customer. The unreadable date falls back
        // to the fixed clock.
        Achat walkIn(cash, 0);
        QCOMPARE(labelText(&walkIn, u"clientLabel"_s), u"Pour: Particulier"_s);
        QCOMPARE(labelText(&walkIn, u"dateLabel"_s), u"Date: 10-06-2024 "_s);
        QCOMPARE(labelText(&walkIn, u"timeLabel"_s), u"Heure: 09:30"_s);
        QVERIFY(walkIn.findChildren<QWidget *>(u"lineWidget"_s).isEmpty());
    }

    void imprimerOpensThePrinterWithTheShopFacts()
    {
        auto sale = addSale(u"1"_s, u"1500"_s, u""_s, u"2000"_s, u""_s, u"Cash"_s, u""_s);
        addItem(sale->vid, u"Riz"_s, u"01"_s, u"1 500"_s);
        auto *achat = new Achat(sale, 1);
        nav->pushFromBottom(achat);
        // Printing opens a Printer page above the receipt instead of replacing it.
        click(achat, u"imprimerButton"_s);
        auto *printer = qobject_cast<Printer *>(nav->currentPage());
        QVERIFY(printer);
        QCOMPARE(nav->pages().size(), 2); // the receipt stays beneath

        // Simulates the fake Bluetooth transport finding a printer. The selection button only
        // appears once the page has handled the signal, hence the QTRY wait before clicking it.
        emit bluetooth->found(
            BluetoothPrinter{u"MTP-II"_s, u"00:11:22:33:44:55"_s, {}, {}, false, PrinterType::Bluetooth});
        QTRY_VERIFY(printer->findChild<QPushButton *>(u"selectPrinterButton"_s));
        click(printer, u"selectPrinterButton"_s);
        click(printer, u"printTicketButton"_s);
        // Exactly one ticket must reach the Bluetooth transport after a printer is selected and
        // printing is pressed.
        QTRY_COMPARE(bluetooth->sent.size(), 1);
        // The shop facts reach the ticket in their places: name, address, seller, phone.
        const QByteArray ticket = bluetooth->sent.at(0);
        const qsizetype name = ticket.indexOf("CHEZ AWA");
        const qsizetype address = ticket.indexOf("Rue 10, Dakar");
        const qsizetype seller = ticket.indexOf("Vd: Moussa");
        const qsizetype phone = ticket.indexOf("77 123 45 67");
        // name is proved non-negative first. The chained comparisons then force the other three to
        // be found, because a missing one returns −1 and breaks the order.
        QVERIFY(name >= 0);
        QVERIFY(name < address && address < seller && seller < phone);
        // After printing, the Printer page closes and the receipt is current again.
        QTRY_COMPARE(nav->currentPage(), static_cast<QWidget *>(achat));
    }

    void fermerAfterASaleGivesAFreshHome()
    {
        // A QPointer to the first Home lets the test detect that it is destroyed rather than
        // reused.
        nav->replaceWithHome();
        QPointer<QWidget> firstHome = nav->currentPage();
        QVERIFY(qobject_cast<Home *>(firstHome));
        // Two stacked dialogs stand in for the payment and credit forms that sit open under a
        // receipt after a sale.
        nav->showDialog(new QLabel(u"paiement"_s));
        nav->showDialog(new QLabel(u"crédit"_s));
        // Built with 1, the value the post-sale path uses here. Closing such a receipt drops the
        // whole stack, both dialogs included.
        auto *achat = new Achat(addSale(u"1"_s, u"1500"_s, u""_s, u"1500"_s, u""_s, u"Cash"_s, u""_s), 1);
        nav->pushFromBottom(achat);

        click(achat, u"fermerButton"_s);
        // QTRY polls the event loop until the old Home is gone. Then a single new Home must be the
        // only page.
        QTRY_VERIFY(firstHome.isNull());
        QCOMPARE(nav->depth(), 1);
        QVERIFY(qobject_cast<Home *>(nav->currentPage()));
    }

    void fermerFromAListGoesBack()
    {
        auto *list = new QWidget;
        nav->push(list);
        // Built with 0, as when opened from a list. Closing it pops back to the page beneath
        // instead of rebuilding Home.
        auto *achat = new Achat(addSale(u"1"_s, u"1500"_s, u""_s, u"1500"_s, u""_s, u"Cash"_s, u""_s), 0);
        nav->push(achat);
        click(achat, u"fermerButton"_s);
        QTRY_COMPARE(nav->currentPage(), list);
        QCOMPARE(nav->pages().size(), 1);
    }

    // --- The price change ---

    void prixChange_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("typed");
        // The refusal message names the catalogue price as it is stored, blank included. An empty
        // message means the price is accepted.
        QTest::addColumn<QString>("message"); // empty: accepted

        QTest::newRow("equal") << u"1500"_s << u"1500"_s << u""_s;
        QTest::newRow("above") << u"1500"_s << u"2000"_s << u""_s;
        QTest::newRow("above, typed with a blank") << u"1 500"_s << u"2 000"_s << u""_s;
        QTest::newRow("below") << u"1500"_s << u"1000"_s << u"Prix minimum 1500"_s;
        QTest::newRow("below a price stored with a blank") << u"1 500"_s << u"1499"_s << u"Prix minimum 1 500"_s;
        QTest::newRow("empty") << u"1500"_s << u""_s << u"Prix minimum 1500"_s;
        // Letter O in place of zero: not a number, so refused like an empty field.
        QTest::newRow("not a number") << u"1500"_s << u"20OO"_s << u"Prix minimum 1500"_s;
    }

    void prixChange()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, typed);
        QFETCH(QString, message);

        // Two rows, and only the second (three units) is edited, so the subtotal shows whether the
        // first row was left alone.
        QList<CartRow> items = {CartRow::fromProduct(*addProduct(u"Pain"_s, u"150"_s, u"5"_s)),
                                CartRow::fromProduct(*addProduct(u"Riz"_s, catalogue, u"5"_s))};
        items[1].qt = u"03"_s;
        // A copy used to prove that a refused price changes no row.
        const QList<CartRow> before = items;
        qint64 montant = CartRow::subtotal(items);
        QObject screen;
        // The callback runs only when a price is accepted. It writes the price into the row with
        // the matching key and recomputes the subtotal.
        PrixDialog::open(items.at(1), &screen, [&](qint64 key, const QString &prix) {
            PrixDialog::applyTo(items, key, prix);
            montant = CartRow::subtotal(items);
        });
        auto *dialog = qobject_cast<PrixDialog *>(nav->topDialog());
        QVERIFY(dialog);
        QCOMPARE(labelText(dialog, u"titleLabel"_s), u"Modifier le prix"_s);
        auto *field = child<QLineEdit>(dialog, u"prixLineEdit"_s);
        // The field starts with the row's price as stored, blank included.
        QCOMPARE(field->text(), catalogue);

        retype(field, typed);
        click(dialog, u"modifieButton"_s);

        // Accepted: the dialog closes and the row keeps the text exactly as typed. For "2000": 150
        // + 2000 × 3 = 6150.
        if (message.isEmpty()) {
            QCOMPARE(nav->dialogCount(), 0);
            QCOMPARE(items.at(1).prix, typed);
            QCOMPARE(montant, 150 + amountValue(typed) * 3);
        } else {
            // Refused: the same dialog stays on top with its error shown, and the rows equal the
            // copy.
            QCOMPARE(nav->topDialog(), static_cast<QWidget *>(dialog));
            auto *error = child<QLabel>(dialog, u"prixErrorLabel"_s);
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), message);
            QCOMPARE(items, before);
        }
        // The catalogue keeps its price whatever the sale charges.
        QCOMPARE(Boxes::getProducts()->get(BoxKey(std::uint32_t(items.at(1).key))).as<AllProduct>()->prix, catalogue);
    }

    void prixMinimumIsTheCataloguePrice()
    {
        QList<CartRow> items = {CartRow::fromProduct(*addProduct(u"Riz"_s, u"1500"_s, u"5"_s))};
        QObject screen;
        auto apply = [&](qint64 key, const QString &prix) { PrixDialog::applyTo(items, key, prix); };

        // Raising to 2000 is accepted and written back into the row through the callback.
        PrixDialog::open(items.at(0), &screen, apply);
        retype(child<QLineEdit>(nav->topDialog(), u"prixLineEdit"_s), u"2000"_s);
        click(nav->topDialog(), u"modifieButton"_s);
        QCOMPARE(items.at(0).prix, u"2000"_s);

        // Reopened: prefilled with the raised price, still accepting down to the catalogue's.
        PrixDialog::open(items.at(0), &screen, apply);
        auto *field = child<QLineEdit>(nav->topDialog(), u"prixLineEdit"_s);
        QCOMPARE(field->text(), u"2000"_s);
        retype(field, u"1500"_s);
        click(nav->topDialog(), u"modifieButton"_s);
        QCOMPARE(items.at(0).prix, u"1500"_s);

        // "Annuler" changes nothing.
        PrixDialog::open(items.at(0), &screen, apply);
        retype(child<QLineEdit>(nav->topDialog(), u"prixLineEdit"_s), u"9000"_s);
        click(nav->topDialog(), u"annulerButton"_s);
        QCOMPARE(nav->dialogCount(), 0);
        QCOMPARE(items.at(0).prix, u"1500"_s);

        // With the product gone from the catalogue, the row's own price is the minimum.
        items[0].prix = u"1800"_s;
        // Removing the product leaves no catalogue price, so the row's 1800 becomes the floor and
        // 1500 is refused.
        QVERIFY(Boxes::getProducts()->remove(BoxKey(std::uint32_t(items.at(0).key))));
        PrixDialog::open(items.at(0), &screen, apply);
        retype(child<QLineEdit>(nav->topDialog(), u"prixLineEdit"_s), u"1500"_s);
        click(nav->topDialog(), u"modifieButton"_s);
        QCOMPARE(labelText(nav->topDialog(), u"prixErrorLabel"_s), u"Prix minimum 1800"_s);
        QCOMPARE(items.at(0).prix, u"1800"_s);
    }

    // --- The credit sale ---

    void creditSaleOfAKnownCustomer_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("mtc");
        // nullopt means nothing was typed as received; the stored recu is then "0".
        QTest::addColumn<std::optional<QString>>("recu");
        QTest::addColumn<double>("ttva");
        QTest::addColumn<QString>("recuStored");
        QTest::addColumn<QString>("tvaStored");
        QTest::addColumn<qint64>("owed");

        // Owed = subtotal 5000 + VAT 900 − received 0 = 5900.
        QTest::newRow("wholly on credit")
            << u""_s << u""_s << std::optional<QString>() << 900.0 << u"0"_s << u"900"_s << qint64(5900);
        QTest::newRow("wholly on credit, an amount typed")
            << u""_s << u""_s << std::optional<QString>(u"2000"_s) << 900.0 << u"2000"_s << u"900"_s << qint64(3900);
        // Wave with mtc 3900 does not change the debt: 5000 + 900 − 2000 received = 3900, the same
        // as typing 2000 with no mode.
        QTest::newRow("rest of a short payment") << u"Wave"_s << u"3900"_s << std::optional<QString>(u"2000"_s) << 900.0
                                                 << u"2000"_s << u"900"_s << qint64(3900);
        // VAT 180.2 is rounded up and stored as "181", so the debt is 5000 + 181 = 5181.
        QTest::newRow("VAT rounded up") << u""_s << u""_s << std::optional<QString>() << 180.2 << u"0"_s << u"181"_s
                                        << qint64(5181);
    }

    void creditSaleOfAKnownCustomer()
    {
        QFETCH(QString, mode);
        QFETCH(QString, mtc);
        QFETCH(std::optional<QString>, recu);
        QFETCH(double, ttva);
        // Offline, so the sale is queued instead of sent, and the queue can be checked.
        shop->connectivity().setReachable(false);
        addUser(u"c1"_s, u"awa diop"_s, u"1"_s);
        // Role "2", so not offered in the customer combo box.
        addUser(u"s1"_s, u"Fournisseur"_s, u"2"_s);
        addUser(u"c2"_s, u"moussa fall"_s, u"1"_s);
        const QList<CartRow> items = cart();

        AddeurCArgs args = creditArgs(items);
        args.mode = mode;
        args.mtc = mtc;
        args.recu = recu;
        args.ttva = ttva;
        AddeurC *form = openForm(args);
        const QString upid = form->upidText();
        // The form's upid is the fixed clock in milliseconds. It becomes the sale's vid, the
        // lines' ids and the queued update's upid.
        QCOMPARE(upid, QString::number(kNow.toMSecsSinceEpoch()));

        auto *clients = child<QComboBox>(form, u"clientsComboBox"_s);
        QCOMPARE(clients->count(), 2); // customers only, in box order, upper case
        QCOMPARE(clients->itemText(0), u"AWA DIOP"_s);
        QCOMPARE(clients->itemText(1), u"MOUSSA FALL"_s);
        clients->setFocus();
        // Two Down presses land on the second entry. The stored client is that customer's uid, c2.
        QTest::keyClick(clients, Qt::Key_Down);
        QTest::keyClick(clients, Qt::Key_Down);
        QCOMPARE(clients->currentText(), u"MOUSSA FALL"_s);
        click(form, u"ajouterButton"_s);
        QTRY_VERIFY(receiptOnTop());

        const auto ventes = Boxes::getVentes()->records<AllVente>();
        QCOMPARE(ventes.size(), size_t(1));
        const AllVente &v = *ventes.at(0);
        QCOMPARE(v.vid, upid);
        QCOMPARE(v.date, u"2024-06-10 09:30:00.000"_s);
        // The stored amount is the cart subtotal without VAT. VAT is stored apart in tva.
        QCOMPARE(v.montant, u"5000"_s);
        QCOMPARE(v.client, u"c2"_s);
        QCOMPARE(v.type, u"2"_s);
        QTEST(v.recu, "recuStored");
        QCOMPARE(v.auteur, SignedInShop::uid());
        QCOMPARE(v.mode, mode);
        QTEST(v.tva, "tvaStored");
        QCOMPARE(v.cpar, u"Crédit"_s);
        QCOMPARE(v.mtc, mtc);
        QCOMPARE(v.motif, u""_s);
        QCOMPARE(Boxes::getUsers()->length(), 3); // nobody new

        // Lines and stock, as for a paid sale.
        const auto lines = Boxes::getItems()->records<AllItem>();
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines.at(0)->id, upid);
        QCOMPARE(lines.at(0)->vid, upid);
        QCOMPARE(lines.at(0)->quant, u"03"_s);
        QCOMPARE(lines.at(0)->prix, u"1 500"_s);
        QCOMPARE(lines.at(1)->pid, QString::number(items.at(1).key));
        const auto products = Boxes::getProducts()->records<AllProduct>();
        // Stock drops by the quantity sold and may go below zero: Riz 1 − 3 = −2, Sucre 10 − 1 =
        // 9.
        QCOMPARE(products.at(0)->quant, u"-2"_s);
        QCOMPARE(products.at(1)->quant, u"9"_s);

        // Offline: the sale alone is queued, under its box key, by the token.
        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(1));
        QCOMPARE(updates.at(0)->table, u"vente"_s);
        QCOMPARE(updates.at(0)->action, u"create"_s);
        QCOMPARE(updates.at(0)->upid, upid);
        QCOMPARE(updates.at(0)->keyp, QString::number(v.boxKey()));
        // The queued update is authored by the shop token, while the stored sale keeps the uid.
        QCOMPARE(updates.at(0)->auteur, SignedInShop::token());
        QVERIFY(queuedMap(*updates.at(0)).contains(R"("client":"c2")"));

        // The debt, VAT included, as the credit pages see it and as the receipt shows it.
        QFETCH(qint64, owed);
        // The first credit entry and the per-user total for c2 both hold the debt with VAT,
        // matching the owed column.
        QCOMPARE(Boxes::getCredit().at(0).text(u"montant"), QString::number(owed));
        qint64 byUser = -1;
        for (const Boxes::Map &m : Boxes::getCreditbyUser()) {
            if (m.text(u"uid") == u"c2"_s) {
                byUser = m.value(u"total").toLongLong();
            }
        }
        QCOMPARE(byUser, owed);
        QCOMPARE(labelText(receiptOnTop(), u"resteLabel"_s), XalisFormat::format(QString::number(owed)) + u"f"_s);
        // The receipt names the customer as stored, in its original case, although the combo box
        // shows it in upper case.
        QCOMPARE(labelText(receiptOnTop(), u"clientLabel"_s), u"Pour: moussa fall"_s);
    }

    void noCustomerChosenIsRefused()
    {
        addUser(u"c1"_s, u"awa"_s, u"1"_s);
        AddeurC *form = openForm(creditArgs(cart()));
        // No customer chosen and no new one typed: the form shows an error and stores no sale.
        click(form, u"ajouterButton"_s);
        auto *error = child<QLabel>(form, u"clientErrorLabel"_s);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), u"Veillez choisir un client"_s);
        QCOMPARE(Boxes::getVentes()->length(), 0);
        // The button keeps its label, so the busy state seen in secondPressRecordsNothingMore
        // never started.
        QCOMPARE(child<QPushButton>(form, u"ajouterButton"_s)->text(), u"Ajouter "_s);
    }

    void newCustomerFields_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("nomMessage");
        QTest::addColumn<QString>("phoneMessage");

        // The field masks nine digits into 2-3-2-2 groups. Letters are dropped, and a tenth digit
        // does not fit.
        QTest::newRow("valid") << u"Awa Diop"_s << u"771234567"_s << u"77 123 45 67"_s << u""_s << u""_s;
        QTest::newRow("letters dropped") << u"Awa"_s << u"77a12b34567"_s << u"77 123 45 67"_s << u""_s << u""_s;
        QTest::newRow("no digit past the mask") << u"Awa"_s << u"7712345678"_s << u"77 123 45 67"_s << u""_s << u""_s;
        // Eight digits, or a first digit of 6, are refused as invalid. An empty field gets the "no
        // number" message instead.
        QTest::newRow("one digit short") << u"Awa"_s << u"77123456"_s << u"77 123 45 6"_s << u""_s
                                         << u"Le numéro saisi est invalide"_s;
        QTest::newRow("first digit 6") << u"Awa"_s << u"671234567"_s << u"67 123 45 67"_s << u""_s
                                       << u"Le numéro saisi est invalide"_s;
        QTest::newRow("no number") << u"Awa"_s << u""_s << u""_s << u""_s << u"Veillez saisir un numéro"_s;
        QTest::newRow("no name") << u""_s << u"771234567"_s << u"77 123 45 67"_s << u"Veillez saisir le nom du client"_s
                                 << u""_s;
    }

    void newCustomerFields()
    {
        QFETCH(QString, nom);
        QFETCH(QString, keys);
        QFETCH(QString, nomMessage);
        QFETCH(QString, phoneMessage);
        shop->connectivity().setReachable(false);
        AddeurC *form = openForm(creditArgs(cart()));
        // The country prefix label shown before the number field.
        QCOMPARE(labelText(form, u"prefixLabel"_s), u"(+221)"_s);
        typeNewCustomer(form, nom, keys);
        QTEST(child<QLineEdit>(form, u"telephoneLineEdit"_s)->text(), "shown");
        click(form, u"ajouterButton"_s);

        auto *nomError = child<QLabel>(form, u"nomErrorLabel"_s);
        auto *phoneError = child<QLabel>(form, u"telephoneErrorLabel"_s);
        // A hidden label counts as no message, so one comparison covers both the shown and the
        // silent cases.
        QCOMPARE(nomError->isVisible() ? nomError->text() : QString(), nomMessage);
        QCOMPARE(phoneError->isVisible() ? phoneError->text() : QString(), phoneMessage);
        if (nomMessage.isEmpty() && phoneMessage.isEmpty()) {
            QTRY_VERIFY(receiptOnTop());
            QCOMPARE(Boxes::getVentes()->length(), 1);
        } else {
            // On refusal neither a sale nor a customer is stored. The users box starts empty in
            // this test.
            QCOMPARE(Boxes::getVentes()->length(), 0);
            QCOMPARE(Boxes::getUsers()->length(), 0);
        }
        // The other separators a typed number may hold are not "no number".
        QCOMPARE(AddeurC::telephoneError(u"77-123.45/6"_s), u"Le numéro saisi est invalide"_s);
        QCOMPARE(AddeurC::telephoneError(u"77 123 45 6x"_s), u"Veillez saisir un numéro"_s);
    }

    void newCustomerOfflineQueuesCustomerSaleAndTableOrder()
    {
        shop->connectivity().setReachable(false);
        const QList<CartRow> items = cart();
        auto ventab = addTableOrder(items);
        AddeurCArgs args = creditArgs(items);
        // With ttva 0 the stored tva is "0".
        args.ttva = 0; // the table checkout passes no VAT
        args.ventab = ventab;
        AddeurC *form = openForm(args);
        const QString upid = form->upidText();
        typeNewCustomer(form, u"Awa Diop"_s, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        QTRY_VERIFY(receiptOnTop());

        // The customer, stored under the sale's id.
        const auto users = Boxes::getUsers()->records<AllUser>();
        QCOMPARE(users.size(), size_t(1));
        const AllUser &u = *users.at(0);
        // The new customer's uid is the form's upid, and the sale's client points to it.
        QCOMPARE(u.uid, upid);
        QCOMPARE(u.nom, u"Awa Diop"_s);
        QCOMPARE(u.avatar, u"default.png"_s);
        QCOMPARE(u.telephone, u"77 123 45 67"_s);
        QCOMPARE(u.email, AddeurC::placeholderEmail());
        QCOMPARE(u.role, u"1"_s);
        QCOMPARE(u.actif, u"1"_s);
        QCOMPARE(u.auteur, SignedInShop::uid()); // never the token in a box file

        const auto vente = Boxes::getVentes()->lastRecord<AllVente>();
        QCOMPARE(vente->client, upid);
        QCOMPARE(vente->tva, u"0"_s);
        // The table order receives the new sale's vid and remains the only table order.
        QCOMPARE(Boxes::getVentabs()->lastRecord<AllVentab>()->vid, upid);
        QCOMPARE(Boxes::getVentabs()->length(), 1);

        // Three changes, in this order, all under the form's upid.
        const auto updates = queued();
        // The customer, the sale and the table-order update are queued in that order, all under
        // the form's upid.
        QCOMPARE(updates.size(), size_t(3));
        QCOMPARE(updates.at(0)->table, u"user"_s);
        QCOMPARE(updates.at(1)->table, u"vente"_s);
        QCOMPARE(updates.at(2)->table, u"ventab"_s);
        for (const auto &update : updates) {
            QCOMPARE(update->upid, upid);
        }
        QCOMPARE(updates.at(0)->action, u"create"_s);
        QCOMPARE(updates.at(0)->keyp, upid); // the new customer's uid
        QCOMPARE(updates.at(0)->auteur, SignedInShop::token());
        // The queued customer is compared byte for byte, field order included: uid and provider
        // both carry the upid, and the name and phone travel as cin and cit.
        QCOMPARE(queuedMap(*updates.at(0)),
                 (u"{\"uid\":\"%1\",\"avatar\":\"default.png\",\"role\":\"1\",\"email\":\"%2\",\"provider\":\"%1\","
                  "\"cin\":\"Awa Diop\",\"cit\":\"77 123 45 67\",\"actif\":\"1\"}"_s)
                     .arg(upid, AddeurC::placeholderEmailShort())
                     .toUtf8());
        QCOMPARE(updates.at(1)->keyp, QString::number(vente->boxKey()));
        QCOMPARE(updates.at(1)->auteur, SignedInShop::token());
        QCOMPARE(updates.at(2)->action, u"update"_s);
        QCOMPARE(updates.at(2)->keyp, QString::number(ventab->boxKey()));
        // The table-order update is authored by the uid, unlike the customer and the sale, which
        // carry the token.
        QCOMPARE(updates.at(2)->auteur, SignedInShop::uid());
        // selecteds is embedded as a JSON string: the stored text is written through JsonText,
        // which quotes and escapes it.
        QCOMPARE(queuedMap(*updates.at(2)),
                 (u"{\"vid\":\"%1\",\"tabid\":\"1717900000000\",\"selecteds\":%2,\"vtid\":\"1717990000000\","
                  "\"date\":\"2024-06-10 09:00:00.000\",\"auteur\":\"%3\"}"_s)
                     .arg(upid, QString::fromUtf8(JsonText::write(Json(ventab->selecteds.toStdString()))),
                          SignedInShop::uid())
                     .toUtf8());
        QCOMPARE(labelText(receiptOnTop(), u"clientLabel"_s), u"Pour: Awa Diop"_s);
    }

    void newCustomerOnlineSendsThreeRequests()
    {
        // A local service that records each request. serveSignedInShop points the signed-in shop
        // at it and returns the shop id.
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);

        const QList<CartRow> items = cart();
        auto ventab = addTableOrder(items);
        AddeurCArgs args = creditArgs(items);
        args.ventab = ventab;
        AddeurC *form = openForm(args);
        const QString upid = form->upidText();
        typeNewCustomer(form, u"Awa Diop"_s, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        // Three real round trips to the local service, hence the longer timeout.
        QTRY_VERIFY_WITH_TIMEOUT(receiptOnTop(), 10000);

        const QList<StandinRequest> requests = service.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).operation, u"users"_s);
        QVERIFY(requests.at(0).hasQuery(u"create"_s));
        // Form fields are compared in order. data carries the same change record that would be
        // queued offline, with key 1.
        QCOMPARE(requests.at(0).fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"avatar"_s, u"email"_s, u"role"_s, u"uid"_s,
                              u"cin"_s, u"cit"_s, u"data"_s}));
        QCOMPARE(requests.at(0).field(u"email"_s), AddeurC::placeholderEmail());
        QCOMPARE(requests.at(0).field(u"uid"_s), upid);
        QCOMPARE(requests.at(0).field(u"cit"_s), u"77 123 45 67"_s);
        QCOMPARE(requests.at(0).field(u"data"_s),
                 (u"[{\"upid\":\"%1\",\"auteur\":\"%2\",\"table\":\"user\",\"action\":\"create\",\"data\":[{\"uid\":"
                  "\"%1\",\"avatar\":\"default.png\",\"role\":\"1\",\"email\":\"%3\",\"provider\":\"%1\",\"cin\":"
                  "\"Awa Diop\",\"cit\":\"77 123 45 67\",\"actif\":\"1\"}],\"key\":1}]"_s)
                     .arg(upid, SignedInShop::token(), AddeurC::placeholderEmailShort()));

        QCOMPARE(requests.at(1).operation, u"createVente"_s);
        QCOMPARE(requests.at(1).fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"vid"_s, u"montant"_s, u"typev"_s, u"client"_s,
                              u"recu"_s, u"motif"_s, u"mode"_s, u"tva"_s, u"cpar"_s, u"mtc"_s, u"vente"_s, u"data"_s}));
        // typev is the sale type "2". recu is "0" because nothing was received.
        QCOMPARE(requests.at(1).field(u"typev"_s), u"2"_s);
        QCOMPARE(requests.at(1).field(u"client"_s), upid);
        QCOMPARE(requests.at(1).field(u"recu"_s), u"0"_s);
        QCOMPARE(requests.at(1).field(u"cpar"_s), u"Crédit"_s);
        QVERIFY(requests.at(1).field(u"vente"_s).contains(u"\"vid\":\"%1\""_s.arg(upid)));

        QCOMPARE(requests.at(2).operation, u"ventabs"_s);
        // The table order is sent as an update with the new vid and its own vtid.
        QCOMPARE(requests.at(2).queryValue(u"update"_s), u"yes"_s);
        QCOMPARE(requests.at(2).fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"vid"_s, u"vtid"_s, u"data"_s}));
        QCOMPARE(requests.at(2).field(u"vid"_s), upid);
        QCOMPARE(requests.at(2).field(u"vtid"_s), u"1717990000000"_s);
        QVERIFY(requests.at(2).field(u"data"_s).startsWith(
            u"[{\"upid\":\"%1\",\"auteur\":\"%2\",\"table\":\"ventab\",\"action\":\"update\""_s.arg(
                upid, SignedInShop::uid())));
        for (const StandinRequest &r : requests) {
            QCOMPARE(r.status, 200);
        }

        // Each acknowledged under the form's id; nothing queued.
        const auto acks = Boxes::getIndates()->records<AllIndate>();
        QCOMPARE(acks.size(), size_t(3));
        for (const auto &ack : acks) {
            QCOMPARE(ack->inid, upid);
        }
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(service.changeLog(shopId).size(), 3);
    }

    void failedSendIsQueued()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        StandinFault fault;
        fault.status = 500;
        fault.body = "{}";
        // Only createVente fails, with status 500 and an empty JSON body.
        service.setFault(u"createVente"_s, fault);

        AddeurC *form = openForm(creditArgs(cart()));
        typeNewCustomer(form, u"Awa Diop"_s, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(receiptOnTop(), 10000);

        // No table order here, so only the customer and the sale are sent. The customer is
        // acknowledged, and the failed sale alone is queued under the form's upid.
        QCOMPARE(service.requests().size(), 2);
        QCOMPARE(Boxes::getIndates()->length(), 1); // the customer
        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(1));
        QCOMPARE(updates.at(0)->table, u"vente"_s);
        QCOMPARE(updates.at(0)->upid, form->upidText());
    }

    // The whole road on the shop screen: a raised price, then a credit sale
    // to a new customer, its receipt, and a fresh Home.
    void tillRaisesAPriceAndSellsOnCreditToANewCustomer()
    {
        shop->connectivity().setReachable(false);
        // VAT rate 18: the raised price of 2000 carries 360 of VAT, for a total of 2360.
        shop->prefs().setString(u"tva"_s, u"18"_s);
        const auto riz = addProduct(u"Riz"_s, u"1 500"_s, u"4"_s);
        nav->replaceWithHome();
        QPointer<QWidget> home = nav->currentPage();
        // The till lives inside the Home page and is found by object name.
        QWidget *till = home->findChild<QWidget *>(u"dashboardsWidget"_s);
        QVERIFY(till);

        // One product tile press adds one line. Its amount button then opens the price dialog for
        // that line.
        click(till, u"productTileButton"_s);
        QTRY_VERIFY(till->findChild<QPushButton *>(u"lineAmountButton"_s));
        click(till, u"lineAmountButton"_s);
        auto *prix = qobject_cast<PrixDialog *>(nav->topDialog());
        QVERIFY(prix);
        retype(child<QLineEdit>(prix, u"prixLineEdit"_s), u"2 000"_s);
        click(prix, u"modifieButton"_s);
        // "2 000" typed with a blank is shown on the line as "2.000".
        QTRY_COMPARE(child<QPushButton>(till, u"lineAmountButton"_s)->text(), u"2.000"_s);

        click(till, u"creditButton"_s);
        // The credit button opens a dialog that contains the credit form.
        QTRY_VERIFY(nav->topDialog() && nav->topDialog()->findChild<AddeurC *>());
        auto *form = nav->topDialog()->findChild<AddeurC *>();
        typeNewCustomer(form, u"Awa Diop"_s, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        QTRY_VERIFY(receiptOnTop());

        Achat *achat = receiptOnTop();
        const QList<QWidget *> lines = achat->findChildren<QWidget *>(u"lineWidget"_s);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(labelText(lines.at(0), u"prixLabel"_s), u"2.000"_s);
        QCOMPARE(labelText(achat, u"sousTotalLabel"_s), u"2.000f"_s);
        QCOMPARE(labelText(achat, u"tvaLabel"_s), u"360"_s);
        QCOMPARE(labelText(achat, u"totalLabel"_s), u"2.360f"_s);
        QCOMPARE(labelText(achat, u"resteNameLabel"_s), u"Doit"_s);
        QCOMPARE(labelText(achat, u"resteLabel"_s), u"2.360f"_s);
        QCOMPARE(labelText(achat, u"clientLabel"_s), u"Pour: Awa Diop"_s);
        // The sale line keeps the raised price as typed, blank included.
        QCOMPARE(Boxes::getItems()->lastRecord<AllItem>()->prix, u"2 000"_s);
        QCOMPARE(riz->prix, u"1 500"_s); // the catalogue keeps its price
        // Stock falls from 4 to 3 while the catalogue price stays unchanged.
        QCOMPARE(riz->quant, u"3"_s);

        // The receipt reached after a sale closes to a fresh Home, destroying the first one.
        click(achat, u"fermerButton"_s);
        QTRY_VERIFY(home.isNull());
        QVERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(nav->depth(), 1);
    }

    void secondPressRecordsNothingMore()
    {
        shop->connectivity().setReachable(false);
        addUser(u"c1"_s, u"awa"_s, u"1"_s);
        AddeurC *form = openForm(creditArgs(cart()));
        auto *clients = child<QComboBox>(form, u"clientsComboBox"_s);
        clients->setFocus();
        // One Down press selects the only customer listed.
        QTest::keyClick(clients, Qt::Key_Down);
        auto *ajouter = child<QPushButton>(form, u"ajouterButton"_s);
        QTest::mouseClick(ajouter, Qt::LeftButton);
        // The first press swaps the label for the busy indicator. The second press, while busy,
        // records nothing.
        QCOMPARE(ajouter->text(), QString()); // the busy indicator in its place
        QVERIFY(child<QWidget>(form, u"busyIndicator"_s)->isVisible());
        QTest::mouseClick(ajouter, Qt::LeftButton);
        QTRY_VERIFY(receiptOnTop());
        // A third press after the receipt opens records nothing more either: one sale, two lines,
        // one queued update and one connectivity check.
        QTest::mouseClick(ajouter, Qt::LeftButton);
        QCOMPARE(Boxes::getVentes()->length(), 1);
        QCOMPARE(Boxes::getItems()->length(), 2);
        QCOMPARE(queued().size(), size_t(1));
        QCOMPARE(shop->connectivity().checks(), 1);
    }
};

// Creates the application and runs every private slot as a test, with init and cleanup around each
// one. The moc include is needed because the class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestCredit)
#include "tst_credit.moc"
