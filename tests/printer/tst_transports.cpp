/*
 * Tests the network and USB printer transports and the connector that forwards the current kind's
 * signals, using real loopback sockets and real files. Network cases listen with QTcpServer on
 * 127.x addresses, after initTestCase has set the loopback-only variable for the whole run. A
 * connect's outcome comes later from the event loop, so ConnectResult catches it and QTRY macros
 * spin the loop until it or a signal shows up. USB cases build a throwaway sysfs tree with
 * FakeUsb, hand its class and dev roots to UsbTransport, and read back the regular files that
 * stand for device nodes.
 */
#include "tst_transports.h"

#include "faketransport.h"
#include "stalledlistener.h"

#include "platform/printer/networktransport.h"
#include "platform/printer/printerconnector.h"
#include "platform/printer/usbtransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Name and address are both the given text, the two ids are empty, and the type is Network; the
// field order matches the USB record compared in usbEnumeratesTheSysfsTree.
BluetoothPrinter networkPrinter(const QString &address)
{
    return BluetoothPrinter{address, address, QString(), QString(), false, PrinterType::Network};
}

// Runs a connect and gives its outcome once it came.
struct ConnectResult
{
    // An empty optional means no answer yet; the pointer is shared so the callback can still write
    // after the ConnectResult is gone.
    std::shared_ptr<std::optional<bool>> outcome = std::make_shared<std::optional<bool>>();
    std::function<void(bool)> callback()
    {
        // Captures a copy of the shared pointer rather than this, so the callback never writes
        // through a destroyed ConnectResult.
        auto o = outcome;
        return [o](bool ok) { *o = ok; };
    }
    bool done() const { return outcome->has_value(); }
    // Gives false both for a failed connect and for no answer yet, so tests check done() first.
    bool ok() const { return outcome->value_or(false); }
};

void writeFile(const QString &path, const QByteArray &content)
{
    // Parents are made first because the fake sysfs paths run several directories deep.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // qFatal stops the whole run; a QVERIFY here would only return from this helper and let the
    // test go on with a missing file.
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(content);
}

// A sysfs tree as the usblp driver lays it out: class/usbmisc/lpN/device is
// a link to the USB interface, whose parent directory is the USB device.
struct FakeUsb
{
    // The temporary directory and the whole fake tree are removed when the FakeUsb is destroyed.
    QTemporaryDir dir;
    QString sysfs() const { return dir.filePath(u"sys/class/usbmisc"_s); }
    QString dev() const { return dir.filePath(u"dev/usb"_s); }

    // For lp "lp0" and usbPath "pci0/usb1/1-1": the device is sys/devices/pci0/usb1/1-1, its
    // interface is .../1-1/1-1:1.0, sys/class/usbmisc/lp0/device links to that interface, and
    // dev/usb/lp0 is an empty file.
    void addPrinter(const QString &lp, const QString &usbPath, const QByteArray &vendor, const QByteArray &product,
                    const QByteArray &name)
    {
        const QString device = dir.filePath(u"sys/devices/"_s + usbPath);
        const QString iface = device + u'/' + QFileInfo(usbPath).fileName() + u":1.0";
        QDir().mkpath(iface);
        writeFile(device + u"/idVendor", vendor + '\n');
        writeFile(device + u"/idProduct", product + '\n');
        // Only a null name skips the product file; an empty but non-null name would still write a
        // file holding just a newline.
        if (!name.isNull()) {
            writeFile(device + u"/product", name + '\n');
        }
        QDir().mkpath(sysfs() + u'/' + lp);
        // The link targets the interface, so the ids are one directory up from where the link
        // points.
        QFile::link(iface, sysfs() + u'/' + lp + u"/device");
        writeFile(dev() + u'/' + lp, QByteArray()); // a regular file stands for the device
    }
};
} // namespace

// Runs once before the first test, so every NetworkTransport in this file is made with the
// variable set to 1.
void TestTransports::initTestCase()
{
    // The guard must hold whatever the runner sets.
    qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
}

void TestTransports::networkSendsTheBytesAndCloses()
{
    // Listening on port 0 lets the system choose a free port, which the transport is then told to
    // use.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetworkTransport transport;
    transport.setPort(server.serverPort());

    ConnectResult result;
    // The outcome must be asked for before any event loop runs; the check right after shows the
    // callback was not called synchronously.
    transport.connectPrinter(networkPrinter(u"127.0.0.1"_s), result.callback());
    QVERIFY(!result.done()); // never answered from inside the call
    QTRY_VERIFY(result.done());
    QVERIFY(result.ok());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    // The length is given because the literal holds NUL bytes, which would end a plain C string
    // early.
    QByteArray bytes("\x1B$\x00\x00ticket\n", 11);
    bytes += QByteArray(100000, 'x'); // more than one socket buffer
    QSignalSpy sent(&transport, &PrinterTransport::sendFinished);
    transport.send(bytes);

    QByteArray received;
    // Read as it comes; the transport closes the connection after the ticket.
    QTRY_VERIFY((received += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState));
    received += peer->readAll();
    QCOMPARE(received, bytes);
    // Exactly one sendFinished, carrying true, once all bytes went out.
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toBool(), true);
}

void TestTransports::networkSendWithoutConnectionWritesNothing()
{
    // No connectPrinter call: send must still answer through sendFinished, with false, and QTRY
    // allows that answer to come later.
    NetworkTransport transport;
    QSignalSpy sent(&transport, &PrinterTransport::sendFinished);
    transport.send("ticket");
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toBool(), false);
}

void TestTransports::networkConnectIsRefused()
{
    // Binding and then destroying the server gives a port where nothing listens, so the connect is
    // refused quickly rather than timing out.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    NetworkTransport transport;
    transport.setPort(closedPort);
    ConnectResult result;
    transport.connectPrinter(networkPrinter(u"127.0.0.1"_s), result.callback());
    QTRY_VERIFY(result.done());
    QVERIFY(!result.ok());
}

// Any 127.x address passes; private and public addresses, a host name and an empty text do not.
void TestTransports::guardKeepsToLoopback_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("loopback") << u"127.0.0.1"_s << true;
    QTest::newRow("other loopback") << u"127.0.0.9"_s << true;
    QTest::newRow("private") << u"192.168.1.20"_s << false;
    QTest::newRow("public") << u"8.8.8.8"_s << false;
    QTest::newRow("a name is never resolved") << u"localhost"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestTransports::guardKeepsToLoopback()
{
    // Checked on the functions the transport asks before opening any
    // socket, so that a broken guard never sends a packet from a test.
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    // printerAddress returns a value only for an address the guard lets through.
    QCOMPARE(NetworkTransport::printerAddress(address).has_value(), allowed);
    const QList<QHostAddress> targets = NetworkTransport::probeTargets(
        {QHostAddress(address), QHostAddress(u"127.0.0.1"_s), QHostAddress(address)});
    QCOMPARE(targets.size(), allowed && address != u"127.0.0.1" ? 2 : 1);
    QCOMPARE(targets.contains(QHostAddress(address)), allowed);
}

void TestTransports::networkConnectTimesOut()
{
    StalledListener stalled;
    NetworkTransport transport;
    transport.setPort(stalled.port());
    // With a 300 ms limit, the outcome must come between about 250 ms and the 4000 ms wait.
    transport.setConnectTimeout(300);
    ConnectResult result;
    QElapsedTimer clock;
    clock.start();
    transport.connectPrinter(networkPrinter(u"127.0.0.1"_s), result.callback());
    QTRY_VERIFY_WITH_TIMEOUT(result.done(), 4000);
    QVERIFY(!result.ok());
    // An earlier failure means the connect ended some other way than by the time-out.
    QVERIFY2(clock.elapsed() >= 250, "failed before the time-out: the connection was refused, not stalled");
}

void TestTransports::discoveryFindsExactlyTheListeningHosts()
{
    // Every 127.x address reaches this computer: servers on two of them,
    // the same port, stand for two printers on a subnet.
    QTcpServer first;
    QVERIFY(first.listen(QHostAddress(u"127.0.0.2"_s)));
    QTcpServer second;
    QVERIFY(second.listen(QHostAddress(u"127.0.0.5"_s), first.serverPort()));

    NetworkTransport transport;
    transport.setPort(first.serverPort());
    // Eight candidates with three probes at a time, so later probes must start as earlier ones
    // end.
    transport.setParallelProbes(3); // fewer than the candidates: probes go in waves
    transport.setCandidateSource([] {
        QList<QHostAddress> hosts;
        for (int i = 1; i <= 8; ++i) {
            hosts.append(QHostAddress(u"127.0.0."_s + QString::number(i)));
        }
        return hosts;
    });
    QSignalSpy found(&transport, &PrinterTransport::found);
    QSignalSpy finished(&transport, &PrinterTransport::discoveryFinished);
    transport.startDiscovery(false);
    QTRY_COMPARE(finished.size(), 1);

    QStringList addresses;
    for (const QList<QVariant> &args : found) {
        const auto printer = args.at(0).value<BluetoothPrinter>();
        QCOMPARE(printer.type, PrinterType::Network);
        // A network find is named by its address.
        QCOMPARE(printer.name, printer.address);
        addresses.append(printer.address);
    }
    addresses.sort();
    QCOMPARE(addresses, (QStringList{u"127.0.0.2"_s, u"127.0.0.5"_s}));

    // The probes wrote nothing to the printers.
    for (QTcpServer *server : {&first, &second}) {
        // Each listening host received exactly one probe connection; it must close without having
        // written a byte.
        QTRY_VERIFY(server->hasPendingConnections());
        std::unique_ptr<QTcpSocket> peer(server->nextPendingConnection());
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(peer->readAll(), QByteArray());
    }
}

void TestTransports::newScanDropsLateResults()
{
    // Only one host listens; the candidate list is changed between scans through the captured
    // reference.
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress(u"127.0.0.2"_s)));
    NetworkTransport transport;
    transport.setPort(printer.serverPort());
    QList<QHostAddress> candidates{QHostAddress(u"127.0.0.2"_s)};
    transport.setCandidateSource([&candidates] { return candidates; });
    QSignalSpy found(&transport, &PrinterTransport::found);
    QSignalSpy finished(&transport, &PrinterTransport::discoveryFinished);

    // First scan: its probe reaches the printer (the kernel completes the
    // handshake without our event loop), but the answer is not read yet.
    transport.startDiscovery(false);
    // poll blocks outside the Qt event loop until the listening socket is readable, meaning a
    // connection is queued, while the transport has not yet seen its probe answered.
    pollfd listening{int(printer.socketDescriptor()), POLLIN, 0};
    QCOMPARE(::poll(&listening, 1, 2000), 1);

    // A second scan over a host where nothing listens.
    candidates = {QHostAddress(u"127.0.0.3"_s)};
    // Starting a new scan while the first one's probe is still unread.
    transport.startDiscovery(false);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(found.size(), 0); // reports leave in order: a stray one would be in already

    // The same first scan left alone does report the printer.
    candidates = {QHostAddress(u"127.0.0.2"_s)};
    transport.startDiscovery(false);
    // A scan that runs to its end does find the host, so the earlier zero comes from dropping the
    // first scan's result.
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(found.size(), 1);
}

// Every host must be IPv4; loopback ones are counted apart from the /24 networks they belong to.
void TestTransports::localSubnetsAreAtMostSlash24()
{
    const QList<QHostAddress> hosts = NetworkTransport::localSubnetHosts();
    QSet<quint32> networks;
    for (const QHostAddress &host : hosts) {
        QCOMPARE(host.protocol(), QAbstractSocket::IPv4Protocol);
        if (!host.isLoopback()) {
            networks.insert(host.toIPv4Address() & 0xFFFFFF00u);
        }
    }
    // Each /24 holds at most 254 host addresses (.1 to .254), with up to 8 more for loopback: one
    // network on a LAN gives at most 262 hosts.
    QVERIFY(hosts.size() <= networks.size() * 254 + 8);
}

void TestTransports::usbEnumeratesTheSysfsTree()
{
    FakeUsb usb;
    usb.addPrinter(u"lp0"_s, u"pci0/usb1/1-1"_s, "0416", "5011", "POS80 Printer");
    // lp1 has no product file, so its name must come from the node name.
    usb.addPrinter(u"lp1"_s, u"pci0/usb1/1-2"_s, "04b8", "0202", QByteArray()); // no product name
    QDir().mkpath(usb.sysfs() + u"/hiddev0");                                    // not a printer
    // The transport reads the fake tree through the two roots passed here.
    UsbTransport transport(nullptr, usb.sysfs(), usb.dev());

    // The hiddev0 entry has no device link and is left out; lp0 comes before lp1.
    const QList<BluetoothPrinter> printers = transport.enumerate();
    QCOMPARE(printers.size(), 2);
    QCOMPARE(printers.at(0), (BluetoothPrinter{u"POS80 Printer"_s, usb.dev() + u"/lp0", u"0416"_s, u"5011"_s, false,
                                               PrinterType::Usb}));
    // With no product name the node name stands in, while the ids still come from sysfs.
    QCOMPARE(printers.at(1).name, u"lp1"_s);
    QCOMPARE(printers.at(1).vendorId, u"04b8"_s);
    QCOMPARE(printers.at(1).productId, u"0202"_s);

    QSignalSpy found(&transport, &PrinterTransport::found);
    QSignalSpy finished(&transport, &PrinterTransport::discoveryFinished);
    // Discovery reports the same two printers through found and ends with one discoveryFinished.
    transport.startDiscovery(false);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(found.size(), 2);
}

void TestTransports::usbWritesToTheEnumeratedDevice()
{
    FakeUsb usb;
    usb.addPrinter(u"lp0"_s, u"pci0/usb1/1-1"_s, "0416", "5011", "POS80 Printer");
    UsbTransport transport(nullptr, usb.sysfs(), usb.dev());
    // value(0) gives a default-constructed record if nothing was enumerated, and that connect
    // would fail.
    const BluetoothPrinter printer = transport.enumerate().value(0);

    ConnectResult result;
    transport.connectPrinter(printer, result.callback());
    QTRY_VERIFY(result.done());
    QVERIFY(result.ok());
    QSignalSpy sent(&transport, &PrinterTransport::sendFinished);
    // 14 bytes given explicitly because of the NULs, then 70000 more so the write spans several
    // chunks.
    const QByteArray bytes = QByteArray("\x1B$\x00\x00ticket\n\x1D" "V0", 14) + QByteArray(70000, 'y');
    transport.send(bytes);
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toBool(), true);
    // The device node is a regular file, so reading it back shows exactly what was written.
    QFile device(usb.dev() + u"/lp0");
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(device.readAll(), bytes);

    // The device was handed to that ticket: a second send needs a new connection.
    transport.send("again");
    QTRY_COMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).at(0).toBool(), false);
}

// Each row changes the enumerated lp0 record: a path outside the dev directory, a path that climbs
// out of it through "..", a vendor that does not match the node, and a node lp7 that exists in dev
// but has no sysfs entry.
void TestTransports::usbRefusesDevicesNotEnumerated_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("vendorId");
    QTest::newRow("path outside the enumeration") << u"OUTSIDE"_s << u"0416"_s;
    QTest::newRow("path climbing out") << u"/lp0/../../victim"_s << u"0416"_s;
    QTest::newRow("other vendor on the same node") << u"/lp0"_s << u"9999"_s;
    QTest::newRow("unplugged") << u"/lp7"_s << u"0416"_s;
}

void TestTransports::usbRefusesDevicesNotEnumerated()
{
    QFETCH(QString, address);
    QFETCH(QString, vendorId);
    FakeUsb usb;
    usb.addPrinter(u"lp0"_s, u"pci0/usb1/1-1"_s, "0416", "5011", "POS80 Printer");
    const QString victim = usb.dir.filePath(u"victim"_s);
    writeFile(victim, "keep");
    writeFile(usb.dev() + u"/lp7", QByteArray()); // a node without its sysfs entry
    UsbTransport transport(nullptr, usb.sysfs(), usb.dev());

    BluetoothPrinter printer = transport.enumerate().value(0);
    // The OUTSIDE marker takes the victim's absolute path; every other address is appended to the
    // dev directory.
    printer.address = address == u"OUTSIDE" ? victim : usb.dev() + address;
    printer.vendorId = vendorId;
    ConnectResult result;
    transport.connectPrinter(printer, result.callback());
    QTRY_VERIFY(result.done());
    // The connect is refused, and a send after a refused connect reports false.
    QVERIFY(!result.ok());
    QSignalSpy sent(&transport, &PrinterTransport::sendFinished);
    transport.send("ticket");
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toBool(), false);
    // None of the files reachable by the rows, the victim included, may hold the ticket text
    // afterwards.
    for (const QString &path : QStringList{victim, usb.dev() + u"/lp0", usb.dev() + u"/lp7"}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("ticket"), qPrintable(path));
    }
}

void TestTransports::connectorForwardsOnlyTheCurrentKind()
{
    // The connector is a single shared instance; each setTransport call registers one transport
    // for its type.
    PrinterConnector *connector = PrinterConnector::instance();
    auto *bluetooth = new FakeTransport(PrinterType::Bluetooth);
    auto *usb = new FakeTransport(PrinterType::Usb);
    connector->setTransport(bluetooth);
    connector->setTransport(usb);
    QSignalSpy found(connector, &PrinterConnector::found);

    connector->startDiscovery(PrinterType::Bluetooth, false);
    QCOMPARE(bluetooth->discoveries, 1);
    connector->startDiscovery(PrinterType::Usb, false);
    // Switching discovery to USB stops the running Bluetooth scan once.
    QCOMPARE(bluetooth->stops, 1); // the Bluetooth scan ended
    // A find from the Bluetooth transport after its scan ended must not reach the connector's
    // found signal.
    emit bluetooth->found(BluetoothPrinter{u"late"_s, u"00:11"_s, {}, {}, false, PrinterType::Bluetooth});
    emit usb->found(BluetoothPrinter{u"usb"_s, u"/dev/usb/lp0"_s, u"1"_s, u"2"_s, false, PrinterType::Usb});
    // Only the USB find was forwarded.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).value<BluetoothPrinter>().name, u"usb"_s);
}
