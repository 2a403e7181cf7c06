/*
 * Reaches raw TCP receipt printers. Discovery takes the candidate list from localSubnetHosts,
 * unless a test replaces it, and filters it through probeTargets. It then keeps up to
 * m_parallelProbes connection attempts running; each attempt ends once in endProbe, which starts
 * the next. Every start or stop raises m_generation, and probe callbacks and queued reports check
 * it, so nothing from an earlier scan reaches listeners. Printing is a separate path:
 * connectPrinter opens m_socket and answers through endConnect, then send hands that socket to
 * m_sending, closes it and reports through endSend.
 */
#include "platform/printer/networktransport.h"

#include "common/netguard.h"

#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {
QTcpSocket *newSocket(QObject *parent)
{
    auto *socket = new QTcpSocket(parent);
    // Printers are reached directly, never through a configured proxy.
    socket->setProxy(QNetworkProxy::NoProxy);
    return socket;
}

void later(QObject *context, std::function<void()> call)
{
    // The call is deferred to the event loop with `context` as receiver, so it is dropped if the
    // transport is destroyed first. It keeps callbacks out of the calling function.
    QTimer::singleShot(0, context, std::move(call));
}
} // namespace

NetworkTransport::NetworkTransport(QObject *parent)
    : PrinterTransport(parent)
    , m_candidates(&NetworkTransport::localSubnetHosts)
{
}

NetworkTransport::~NetworkTransport()
{
    stopDiscovery();
}

QList<QHostAddress> NetworkTransport::localSubnetHosts()
{
    QList<QHostAddress> hosts;
    // The IPv4 addresses of every interface, running or not, are gathered first, so a subnet
    // scanned through one interface also skips addresses held by another.
    QSet<quint32> own;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                own.insert(entry.ip().toIPv4Address());
            }
        }
    }
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            if (flags.testFlag(QNetworkInterface::IsLoopBack) || entry.ip().isLoopback()) {
                // Every 127.x address reaches this computer: one is enough.
                hosts.append(entry.ip());
                continue;
            }
            // Prefixes shorter than 24 are narrowed to 24, giving at most 254 hosts per subnet. An
            // unknown prefix, reported as a negative value, also becomes 24.
            const int prefix = qBound(24, entry.prefixLength(), 32);
            const quint32 ip = entry.ip().toIPv4Address();
            // A /32 is handled apart because shifting 1u by 32 bits is undefined.
            const quint32 mask = prefix == 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
            const quint32 network = ip & mask;
            const quint32 broadcast = network | ~mask;
            // The network and broadcast addresses are left out, so a /24 yields hosts .1 to .254.
            // At /31 and /32 the loop adds nothing.
            for (quint32 host = network + 1; host < broadcast; ++host) {
                if (!own.contains(host)) {
                    hosts.append(QHostAddress(host));
                }
            }
        }
    }
    return hosts;
}

QList<QHostAddress> NetworkTransport::probeTargets(const QList<QHostAddress> &candidates)
{
    QList<QHostAddress> targets;
    QSet<QHostAddress> seen;
    for (const QHostAddress &host : candidates) {
        // The first occurrence of each address is kept, in the candidates' order.
        if (!host.isNull() && NetGuard::allowed(host) && !seen.contains(host)) {
            seen.insert(host);
            targets.append(host);
        }
    }
    return targets;
}

std::optional<QHostAddress> NetworkTransport::printerAddress(const QString &text)
{
    // A literal address only: no name is ever resolved.
    QHostAddress address;
    // setAddress only parses a literal, so a host name fails here instead of being looked up.
    if (!address.setAddress(text) || !NetGuard::allowed(address)) {
        return std::nullopt;
    }
    return address;
}

void NetworkTransport::startDiscovery(bool lowEnergy)
{
    Q_UNUSED(lowEnergy)
    stopDiscovery();
    // stopDiscovery has already raised the generation, so the earlier scan's probes and reports
    // are ignored. Without a candidate source the list is empty, and launchProbes reports the scan
    // finished at once.
    m_queue = probeTargets(m_candidates ? m_candidates() : QList<QHostAddress>());
    m_scanning = true;
    launchProbes(m_generation);
}

void NetworkTransport::stopDiscovery()
{
    ++m_generation;
    m_scanning = false;
    m_queue.clear();
    const QList<QTcpSocket *> probes = std::exchange(m_probes, {});
    for (QTcpSocket *probe : probes) {
        // Handlers are removed before abort so that no endProbe runs for these probes. deleteLater
        // is used because this may run inside one of their own signals.
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
    }
}

void NetworkTransport::launchProbes(quint64 generation)
{
    if (generation != m_generation || !m_scanning) {
        return;
    }
    while (m_probes.size() < m_parallelProbes && !m_queue.isEmpty()) {
        const QHostAddress host = m_queue.takeFirst();
        QTcpSocket *probe = newSocket(this);
        m_probes.append(probe);
        // Parented to the probe, so the timer is deleted along with it.
        auto *timer = new QTimer(probe);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, probe, host] { endProbe(probe, host, false); });
        connect(probe, &QTcpSocket::connected, this, [this, probe, host] { endProbe(probe, host, true); });
        connect(probe, &QTcpSocket::errorOccurred, this, [this, probe, host] { endProbe(probe, host, false); });
        timer->start(m_probeTimeoutMs);
        probe->connectToHost(host, m_port);
        if (generation != m_generation) {
            return; // a handler started a new scan meanwhile
        }
    }
    // With nothing queued and nothing running, discoveryFinished is queued. Clearing m_scanning
    // makes this happen only once per scan.
    if (m_probes.isEmpty() && m_queue.isEmpty() && m_scanning) {
        m_scanning = false;
        report(generation, [this] { emit discoveryFinished(); });
    }
}

void NetworkTransport::endProbe(QTcpSocket *probe, const QHostAddress &host, bool open)
{
    // One probe can signal more than once, for example an error and then its timeout; only the
    // first end counts.
    if (!m_probes.removeOne(probe)) {
        return; // already ended, or dropped by a new scan
    }
    probe->disconnect(this);
    probe->abort();
    probe->deleteLater();
    // Captured before launchProbes, so this probe's report stays tied to the scan it belonged to.
    const quint64 generation = m_generation;
    if (open) {
        const QString text = host.toString();
        report(generation, [this, text] {
            emit found(BluetoothPrinter{text, text, QString(), QString(), false, PrinterType::Network});
        });
    }
    launchProbes(generation);
}

void NetworkTransport::report(quint64 generation, std::function<void()> emitter)
{
    // Reports leave from the event loop, in order, and only while their scan
    // is the current one: a new scan silences everything of the one before.
    QMetaObject::invokeMethod(
        this,
        [this, generation, emitter = std::move(emitter)] {
            if (generation == m_generation) {
                emitter();
            }
        },
        Qt::QueuedConnection);
}

void NetworkTransport::connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done)
{
    // Any earlier connection ends first, and its pending `done` is answered with false.
    disconnectPrinter();
    const std::optional<QHostAddress> address = printerAddress(printer.address);
    if (!address) {
        later(this, [done = std::move(done)] { done(false); });
        return;
    }
    QTcpSocket *socket = newSocket(this);
    m_socket = socket;
    m_connectDone = std::move(done);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket] { endConnect(socket, false); });
    connect(socket, &QTcpSocket::connected, this, [this, socket, timer] {
        // Stopping the timer on connect keeps an open connection from being cut when the timeout
        // would have run out.
        timer->stop();
        endConnect(socket, true);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { endConnect(socket, false); });
    timer->start(m_connectTimeoutMs);
    socket->connectToHost(*address, m_port);
}

void NetworkTransport::endConnect(QTcpSocket *socket, bool ok)
{
    if (socket != m_socket) {
        return;
    }
    if (!ok) {
        // Failed to connect, or a connection that was open has dropped.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // std::exchange clears m_connectDone before the call, so `done` runs once only. A later drop
    // of a good connection just clears m_socket.
    if (auto done = std::exchange(m_connectDone, nullptr)) {
        done(ok);
    }
}

void NetworkTransport::send(const QByteArray &bytes)
{
    QTcpSocket *socket = m_socket;
    // A pending m_connectDone means the connection has not been answered yet, so the send fails.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || m_connectDone) {
        later(this, [this] { emit sendFinished(false); });
        return;
    }
    // The connection now belongs to this ticket: write, flush and close.
    // Closing waits until every byte has been written.
    m_socket = nullptr;
    // The connection handlers are removed, so later errors reach endSend and not endConnect.
    socket->disconnect(this);
    m_sending.append(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { endSend(socket, true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { endSend(socket, false); });
    socket->write(bytes);
    socket->flush();
    socket->disconnectFromHost();
}

void NetworkTransport::endSend(QTcpSocket *socket, bool ok)
{
    // The socket leaves the list at its first end, so an error followed by disconnected gives one
    // sendFinished.
    if (!m_sending.removeOne(socket)) {
        return;
    }
    socket->disconnect(this);
    socket->deleteLater();
    emit sendFinished(ok);
}

void NetworkTransport::disconnectPrinter()
{
    if (QTcpSocket *socket = m_socket) {
        // Ending through endConnect answers a pending connection's `done` with false.
        endConnect(socket, false);
    }
}
