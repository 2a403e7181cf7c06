/*
 * Drives the Printer screen as a user would, through mouse clicks and key presses, over a fresh
 * record store and a fixed clock. init() installs a fake transport for each printer type. Most
 * tests then put in their own fake, while the network tests put in a real NetworkTransport aimed
 * at a local QTcpServer or at a stalled listener. Sales, items and users are added as records so
 * that the screen looks them up itself. Printed bytes are checked against TestTicket's golden
 * files or read back through EscPosDecoder.
 */
#include "tst_printerscreen.h"

#include "escposdecoder.h"
#include "faketransport.h"
#include "stalledlistener.h"
#include "tst_ticket.h"

#include "common/clock.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "platform/printer/networktransport.h"
#include "platform/printer/printerconnector.h"
#include "platform/printer/saleticket.h"
#include "platform/printer/ticketbuilder.h"
#include "store/box.h"
#include "recordstore.h"
#include "tempdatadir.h"
#include "vente/printer.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Given in the order name, address, seller, phone, as ticketDataReadsTheSaleRecords reads them.
const QStringList shopInfo{u"Boutique Awa"_s, u"Rue 10, Dakar"_s, u"Moussa"_s, u"77 123 45 67"_s};

// Aborts the whole run if the add fails. It returns the record so that a test can still change its
// fields, as several tests do after adding.
template <typename T> std::shared_ptr<T> add(Box *box, std::shared_ptr<T> record)
{
    QString error;
    if (box->add(BoxValue(std::static_pointer_cast<BoxObject>(record)), &error) < 0) {
        qFatal("add failed: %s", qPrintable(error));
    }
    return record;
}

// The sale of the "cash without VAT" golden ticket, as records.
std::shared_ptr<AllVente> addCashSale()
{
    auto v = std::make_shared<AllVente>();
    v->vid = u"1718010000000"_s;
    v->date = u"2024-06-10 09:00:00.000"_s;
    v->montant = u"1500"_s;
    v->client = u""_s;
    v->type = u"1"_s;
    v->recu = u"2000"_s;
    v->auteur = u"u1"_s;
    v->mode = u"Cash"_s;
    v->tva = u"0"_s;
    v->cpar = u""_s;
    v->mtc = u""_s;
    v->motif = u""_s;
    // Its vid, amounts and mode match tst_ticket's cash sale, so that with its one item, printing
    // it yields the golden bytes.
    add(Boxes::getVentes(), v);
    return v;
}

void addItem(const QString &vid, const QString &nom, const QString &quant, const QString &prix)
{
    auto i = std::make_shared<AllItem>();
    // Items belong to a sale through vid, so an item with another vid stays off that sale's
    // ticket.
    i->id = vid;
    i->vid = vid;
    i->nom = nom;
    i->pid = u"0"_s;
    i->quant = quant;
    i->prix = prix;
    add(Boxes::getItems(), i);
}

void addUser(const QString &uid, const QString &nom, const QString &telephone)
{
    auto u = std::make_shared<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->avatar = u"default.png"_s;
    u->telephone = telephone;
    u->email = u"x@y.sn"_s;
    u->role = u"1"_s;
    u->auteur = u"t"_s;
    u->actif = u"1"_s;
    add(Boxes::getUsers(), u);
}

QByteArray golden(const QString &name)
{
    QFile file(TestTicket::goldenPath(name));
    // An unreadable file gives empty bytes, which callers check before comparing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T> T *child(QWidget *screen, const char *name)
{
    T *widget = screen->findChild<T *>(QString::fromLatin1(name));
    if (!widget) {
        // A missing widget ends the process rather than the test, since callers use the pointer at
        // once.
        qFatal("no %s", name);
    }
    return widget;
}

QList<QWidget *> entries(QWidget *screen)
{
    // Each found printer shows as one widget with this object name.
    return screen->findChildren<QWidget *>(u"printerItemWidget"_s);
}

QPushButton *entryButton(QWidget *screen, int index, const char *name)
{
    return entries(screen).at(index)->findChild<QPushButton *>(QString::fromLatin1(name));
}

bool marked(QWidget *screen, int index)
{
    return entries(screen).at(index)->findChild<QLabel *>(u"checkLabel"_s)->property("marked").toBool();
}

// A network transport that probes 127.0.0.1 only, on `port`.
NetworkTransport *loopbackNetwork(quint16 port)
{
    auto *network = new NetworkTransport;
    network->setPort(port);
    // Only the loopback address is probed, so discovery finds the local server and nothing else on
    // the network.
    network->setCandidateSource([] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; });
    // It is registered the same way as the fakes of init(), so it takes the network slot from the
    // fake placed there.
    PrinterConnector::instance()->setTransport(network);
    return network;
}

void chooseType(QWidget *screen, const QString &label)
{
    auto *combo = child<QComboBox>(screen, "typeComboBox");
    // The combo takes focus first so that the key presses go to it.
    combo->setFocus();
    const int target = combo->findText(label);
    QVERIFY(target >= 0);
    // One arrow key moves one step, so the change arrives through the combo's own key handling.
    while (combo->currentIndex() != target) {
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
}
} // namespace

TestPrinterScreen::TestPrinterScreen() = default;
TestPrinterScreen::~TestPrinterScreen() = default;

void TestPrinterScreen::init()
{
    qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
    // Each test gets an empty data directory and store, so records from one test never reach the
    // next.
    m_dir = std::make_unique<TempDataDir>();
    m_store = std::make_unique<RecordStore>(m_dir->path());
    // A fixed clock makes the printed time match the golden tickets.
    Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 5)).toMSecsSinceEpoch());
    // Every type has a transport even in tests that replace only one of them.
    for (PrinterType type : {PrinterType::Bluetooth, PrinterType::Usb, PrinterType::Network}) {
        PrinterConnector::instance()->setTransport(new FakeTransport(type));
    }
}

void TestPrinterScreen::cleanup()
{
    // The store is released before the directory it was opened on.
    m_store.reset();
    m_dir.reset();
    Clock::reset();
}

void TestPrinterScreen::ticketDataReadsTheSaleRecords()
{
    auto sale = addCashSale();
    // These fields change after adding, and ticketDataFor is given this object with the changes
    // included.
    sale->type = u"2"_s;
    sale->client = u"c7"_s;
    addUser(u"c1"_s, u"Other"_s, u"700000000"_s);
    addUser(u"c7"_s, u"Awa Ndiaye"_s, u"771234567"_s);
    // A second user with the same uid must not override the first.
    addUser(u"c7"_s, u"Later copy"_s, u"779999999"_s);
    addItem(u"1718010000000"_s, u"Riz"_s, u"01"_s, u"1 500"_s);
    // An item from another sale, which must not show.
    addItem(u"999"_s, u"Another sale"_s, u"01"_s, u"10"_s);
    addItem(u"1718010000000"_s, u"Sucre"_s, u"02"_s, u"500"_s);

    // Built from the sale and the shop info alone, while items and the customer are looked up in
    // the store through the sale's vid and client.
    const TicketData d = ticketDataFor(*sale, shopInfo);
    QCOMPARE(d.shopName, u"Boutique Awa"_s);
    QCOMPARE(d.shopAddress, u"Rue 10, Dakar"_s);
    QCOMPARE(d.seller, u"Moussa"_s);
    QCOMPARE(d.shopPhone, u"77 123 45 67"_s);
    QCOMPARE(d.lines.size(), 2);
    QCOMPARE(d.lines.at(0).nom, u"Riz"_s);
    QCOMPARE(d.lines.at(0).prix, u"1 500"_s);
    QCOMPARE(d.lines.at(1).quant, u"02"_s);
    QCOMPARE(d.customerName, u"Awa Ndiaye"_s); // the first record of that uid
    QCOMPARE(d.customerPhone, u"771234567"_s);
    QCOMPARE(d.printedAt, Clock::now());

    // An absent shop preference and an unknown customer print blank.
    sale->client = u"nobody"_s;
    // Only the shop name is given, so the missing phone must read blank.
    const TicketData blank = ticketDataFor(*sale, {u"Boutique Awa"_s});
    QCOMPARE(blank.shopPhone, QString());
    QCOMPARE(blank.customerName, QString());
}

void TestPrinterScreen::opensOnBluetoothAndListsWhatIsFound()
{
    // Replaces the Bluetooth fake of init(), so the counts start at zero for this screen.
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    PrinterConnector::instance()->setTransport(bluetooth);
    Printer screen(addCashSale(), shopInfo);

    auto *combo = child<QComboBox>(&screen, "typeComboBox");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), u"bluetooth"_s);
    QCOMPARE(combo->itemText(1), u"usb"_s);
    QCOMPARE(combo->itemText(2), u"Wifi"_s);
    QCOMPARE(combo->currentText(), u"bluetooth"_s);
    // Opening the screen starts exactly one scan, a classic one rather than low-energy.
    QCOMPARE(bluetooth->discoveries, 1);
    QCOMPARE(bluetooth->lastLowEnergy, false);
    QVERIFY(!child<QPushButton>(&screen, "connectButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&screen, "disconnectButton")->isEnabled());
    QVERIFY(child<QLabel>(&screen, "messageLabel")->isHidden());

    // Emitting found() plays the part of the transport reporting a device.
    emit bluetooth->found(BluetoothPrinter{u"MTP-II"_s, u"00:11:22:33:44:55"_s, {}, {}, false, PrinterType::Bluetooth});
    QCOMPARE(entries(&screen).size(), 1);
    // An entry's select button shows the name and the address on two lines.
    QCOMPARE(entryButton(&screen, 0, "selectPrinterButton")->text(), u"MTP-II\n00:11:22:33:44:55"_s);
    QCOMPARE(entryButton(&screen, 0, "printTicketButton")->text(), u"Imprimer votre  ticket"_s);
    QVERIFY(!entryButton(&screen, 0, "printTicketButton")->isEnabled());
    QVERIFY(!marked(&screen, 0));
    // Nothing selected: printing is not possible.
    QTest::mouseClick(entryButton(&screen, 0, "printTicketButton"), Qt::LeftButton);
    QVERIFY(bluetooth->connects.isEmpty());
}

void TestPrinterScreen::selectingMarksThePrinterAndEnablesItsPrintButton()
{
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    PrinterConnector::instance()->setTransport(bluetooth);
    Printer screen(addCashSale(), shopInfo);
    emit bluetooth->found(BluetoothPrinter{u"A"_s, u"00:00:00:00:00:01"_s, {}, {}, false, PrinterType::Bluetooth});
    emit bluetooth->found(BluetoothPrinter{u"B"_s, u"00:00:00:00:00:02"_s, {}, {}, false, PrinterType::Bluetooth});

    QTest::mouseClick(entryButton(&screen, 1, "selectPrinterButton"), Qt::LeftButton);
    QVERIFY(!marked(&screen, 0));
    QVERIFY(marked(&screen, 1));
    QVERIFY(!entryButton(&screen, 0, "printTicketButton")->isEnabled());
    QVERIFY(entryButton(&screen, 1, "printTicketButton")->isEnabled());
    QVERIFY(child<QPushButton>(&screen, "connectButton")->isEnabled());
    // Selecting alone opens no link, so nothing is let go yet.
    QCOMPARE(bluetooth->disconnects, 0);

    // Another printer: the link of the one before is let go.
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);
    // Choosing another printer disconnects once, even though no link was ever made.
    QCOMPARE(bluetooth->disconnects, 1);
    QVERIFY(marked(&screen, 0));
    QVERIFY(!marked(&screen, 1));
}

void TestPrinterScreen::choosingATypeClearsAndRescans()
{
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    auto *usb = new FakeTransport(PrinterType::Usb);
    // Both fakes are registered before the screen is built, so that switching type can reach the
    // USB one.
    PrinterConnector::instance()->setTransport(bluetooth);
    PrinterConnector::instance()->setTransport(usb);
    Printer screen(addCashSale(), shopInfo);
    emit bluetooth->found(BluetoothPrinter{u"A"_s, u"00:00:00:00:00:01"_s, {}, {}, false, PrinterType::Bluetooth});
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);

    chooseType(&screen, u"usb"_s);
    QCOMPARE(usb->discoveries, 1);
    QCOMPARE(bluetooth->stops, 1);
    QCOMPARE(entries(&screen).size(), 0);
    QVERIFY(!child<QPushButton>(&screen, "connectButton")->isEnabled()); // nothing selected any more

    // A result from the stopped scan that arrives late is ignored.
    emit bluetooth->found(BluetoothPrinter{u"late"_s, u"00:00:00:00:00:09"_s, {}, {}, false, PrinterType::Bluetooth});
    QCOMPARE(entries(&screen).size(), 0);
    emit usb->found(BluetoothPrinter{u"POS80"_s, u"/dev/usb/lp0"_s, u"0416"_s, u"5011"_s, false, PrinterType::Usb});
    QCOMPARE(entries(&screen).size(), 1);
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);
    QVERIFY(marked(&screen, 0));
    QVERIFY(entryButton(&screen, 0, "printTicketButton")->isEnabled());
}

void TestPrinterScreen::bluetoothConnectFollowsTheStatus()
{
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    // The test answers the connection itself, so it can check the buttons before and after the
    // link comes up.
    bluetooth->autoAnswer = false;
    PrinterConnector::instance()->setTransport(bluetooth);
    Printer screen(addCashSale(), shopInfo);
    emit bluetooth->found(BluetoothPrinter{u"A"_s, u"00:00:00:00:00:01"_s, {}, {}, false, PrinterType::Bluetooth});
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);

    auto *connectButton = child<QPushButton>(&screen, "connectButton");
    auto *disconnectButton = child<QPushButton>(&screen, "disconnectButton");
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QCOMPARE(bluetooth->connects.size(), 1);
    QCOMPARE(bluetooth->connects.at(0).address, u"00:00:00:00:00:01"_s);
    QVERIFY(!disconnectButton->isEnabled()); // not before the link says so
    // answer() sends both the Connected status and the callback result.
    bluetooth->answer(true);
    QVERIFY(!connectButton->isEnabled());
    QVERIFY(disconnectButton->isEnabled());

    QTest::mouseClick(disconnectButton, Qt::LeftButton);
    QCOMPARE(bluetooth->disconnects, 1);
    QVERIFY(connectButton->isEnabled());
    QVERIFY(!disconnectButton->isEnabled());

    // A link that cannot be made is reported.
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // answer(false) sends the None status and a failed result.
    bluetooth->answer(false);
    QVERIFY(!child<QLabel>(&screen, "messageLabel")->isHidden());
    QVERIFY(connectButton->isEnabled());
}

void TestPrinterScreen::printsOverTheNetworkAndCloses()
{
    addItem(u"1718010000000"_s, u"Riz parfume 5kg"_s, u"01"_s, u"1 500"_s);
    // An item from another sale, kept off the golden ticket.
    addItem(u"1718099999999"_s, u"Not on this ticket"_s, u"01"_s, u"1"_s);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    loopbackNetwork(server.serverPort());

    Navigator navigator;
    // A screen underneath, so that popping the printer screen leaves a depth of 1.
    navigator.push(new QWidget);
    auto *screen = new Printer(addCashSale(), shopInfo);
    navigator.push(screen);
    // QPointer turns null once the screen is deleted, which QTRY_VERIFY waits for below.
    QPointer<Printer> alive(screen);
    QSignalSpy closed(screen, &Printer::closed);

    chooseType(screen, u"Wifi"_s);
    QTRY_COMPARE(entries(screen).size(), 1);
    // For a network printer, both lines show the IP address.
    QCOMPARE(entryButton(screen, 0, "selectPrinterButton")->text(), u"127.0.0.1\n127.0.0.1"_s);
    // The discovery's probe wrote nothing.
    QTRY_VERIFY(server.hasPendingConnections());
    // The discovery probe is the first connection and closes with nothing written, so the print's
    // connection comes second.
    std::unique_ptr<QTcpSocket> probe(server.nextPendingConnection());
    QTRY_COMPARE(probe->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(probe->readAll(), QByteArray());

    QTest::mouseClick(entryButton(screen, 0, "selectPrinterButton"), Qt::LeftButton);
    QTest::mouseClick(entryButton(screen, 0, "printTicketButton"), Qt::LeftButton);

    // Handed to a connected printer: the screen closes, and its route with it.
    QTRY_COMPARE(closed.size(), 1);
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(navigator.depth(), 1);

    // The ticket goes on to its end after the screen is gone.
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QByteArray received;
    // Reads on each retry until the peer hangs up, then reads once more for bytes that came with
    // the close.
    QTRY_VERIFY((received += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState));
    received += peer->readAll();
    const QByteArray expected = golden(u"cash_without_vat"_s); // ticket and network trailer
    QVERIFY(!expected.isEmpty());
    QCOMPARE(received, expected);
}

void TestPrinterScreen::unreachablePrinterKeepsTheScreenOpen_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::newRow("refused") << false;
    QTest::newRow("timed out") << true;
}

void TestPrinterScreen::unreachablePrinterKeepsTheScreenOpen()
{
    QFETCH(bool, stalled);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetworkTransport *network = loopbackNetwork(server.serverPort());
    // A short timeout keeps the stalled row well within QTRY_VERIFY's default wait.
    network->setConnectTimeout(300);
    Printer screen(addCashSale(), shopInfo);
    QSignalSpy closed(&screen, &Printer::closed);
    chooseType(&screen, u"Wifi"_s);
    QTRY_COMPARE(entries(&screen).size(), 1);
    // The entry exists only because discovery found the listening server, so it is selected before
    // that server goes away.
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);

    // The printer goes away after it was found: its port now refuses, or
    // takes no more handshakes.
    std::unique_ptr<StalledListener> stalledListener;
    server.close();
    if (stalled) {
        stalledListener = std::make_unique<StalledListener>();
        // The connect now aims at a listener whose queue is full, so it hangs until the 300 ms
        // timeout.
        network->setPort(stalledListener->port());
    }

    QTest::mouseClick(entryButton(&screen, 0, "printTicketButton"), Qt::LeftButton);
    auto *message = child<QLabel>(&screen, "messageLabel");
    // QTRY is needed because the failure comes from the socket after the click has returned.
    QTRY_VERIFY(!message->isHidden());
    QCOMPARE(message->text(), u"Impression impossible : imprimante injoignable"_s);
    QCOMPARE(closed.size(), 0);
    QVERIFY(entryButton(&screen, 0, "printTicketButton")->isEnabled()); // another try is possible
}

void TestPrinterScreen::printsOnBluetoothWithACutOnly()
{
    addItem(u"1718010000000"_s, u"Riz parfume 5kg"_s, u"01"_s, u"1 500"_s);
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    PrinterConnector::instance()->setTransport(bluetooth);
    Printer screen(addCashSale(), shopInfo);
    QSignalSpy closed(&screen, &Printer::closed);
    emit bluetooth->found(BluetoothPrinter{u"A"_s, u"00:00:00:00:00:01"_s, {}, {}, false, PrinterType::Bluetooth});
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);
    QTest::mouseClick(entryButton(&screen, 0, "printTicketButton"), Qt::LeftButton);
    // Closing waits for the connection and the send, which the fake settles on later event-loop
    // turns.
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(bluetooth->sent.size(), 1);
    // The golden file ends in the network trailer, and swapping it for the Bluetooth trailer gives
    // what this transport must receive.
    const QByteArray ticket = golden(u"cash_without_vat"_s).chopped(TicketBuilder::trailer(PrinterType::Network).size());
    QCOMPARE(bluetooth->sent.at(0), ticket + TicketBuilder::trailer(PrinterType::Bluetooth));
    QVERIFY(TicketBuilder::trailer(PrinterType::Bluetooth) != TicketBuilder::trailer(PrinterType::Network));
}

void TestPrinterScreen::creditTicketCarriesTheCustomerAndTheStamp()
{
    auto sale = addCashSale();
    sale->type = u"2"_s;
    sale->client = u"c7"_s;
    sale->recu = u"0"_s;
    sale->mode = QString();
    // A credit sale: recu is 0, there is no mode, and the whole 1500 sits under cpar and mtc.
    sale->cpar = u"Cr\u00E9dit"_s;
    sale->mtc = u"1500"_s;
    addUser(u"c7"_s, u"Awa Ndiaye"_s, u"771234567"_s);
    addItem(u"1718010000000"_s, u"Riz"_s, u"01"_s, u"1 500"_s);
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    PrinterConnector::instance()->setTransport(bluetooth);
    Printer screen(sale, shopInfo);
    emit bluetooth->found(BluetoothPrinter{u"A"_s, u"00:00:00:00:00:01"_s, {}, {}, false, PrinterType::Bluetooth});
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);
    QTest::mouseClick(entryButton(&screen, 0, "printTicketButton"), Qt::LeftButton);
    // QTRY is needed because the send follows a connection that the fake answers on a later
    // event-loop turn.
    QTRY_COMPARE(bluetooth->sent.size(), 1);

    EscPosDecoder decoder;
    QVERIFY2(decoder.decode(bluetooth->sent.at(0)), qPrintable(decoder.error()));
    const QStringList words = decoder.words();
    const qsizetype customer = words.indexOf(u"Awa Ndiaye Tel: 771234567"_s);
    // The index must be greater than 0 because the shop lines come first. On failure, the message
    // lists every line read.
    QVERIFY2(customer > 0, qPrintable(words.join(u'\n')));
    QCOMPARE(words.at(customer + 1), u"A signer"_s);
    // The application's stamp picture follows.
    QVERIFY2(words.at(customer + 2).startsWith(u"[IMAGE "_s), qPrintable(words.at(customer + 2)));
    // Word lists collapse the blanks between cells, so each payment line reads as one string.
    QVERIFY(words.contains(u"Reglee par : 0CFA Cr\u00E9dit: 1500CFA"_s));
    QVERIFY(words.contains(u"Doit 1500CFA"_s));
}

void TestPrinterScreen::wayBackPrintsNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Retour") << false;
    QTest::newRow("Escape") << true;
}

void TestPrinterScreen::wayBackPrintsNothing()
{
    QFETCH(bool, escape);
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    PrinterConnector::instance()->setTransport(bluetooth);
    Printer screen(addCashSale(), shopInfo);
    QSignalSpy closed(&screen, &Printer::closed);
    emit bluetooth->found(BluetoothPrinter{u"A"_s, u"00:00:00:00:00:01"_s, {}, {}, false, PrinterType::Bluetooth});
    QTest::mouseClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::LeftButton);
    if (escape) {
        // An Escape pressed on a button inside the screen must still close the screen.
        QTest::keyClick(entryButton(&screen, 0, "selectPrinterButton"), Qt::Key_Escape);
    } else {
        QTest::mouseClick(child<QPushButton>(&screen, "backButton"), Qt::LeftButton);
    }
    // QCOMPARE rather than QTRY, because closing happens within the click or key press.
    QCOMPARE(closed.size(), 1);
    QVERIFY(bluetooth->connects.isEmpty());
    QVERIFY(bluetooth->sent.isEmpty());
}
