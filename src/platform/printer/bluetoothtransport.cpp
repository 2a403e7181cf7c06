/*
 * Drives Bluetooth printer discovery through a Qt discovery agent and keeps at most one RFCOMM
 * serial-port socket to a printer. startDiscovery() reports each device through found() and ends
 * with a single discoveryFinished(). connectPrinter() stores one pending callback in
 * m_connectDone, which endConnect() answers exactly once. setStatus() emits statusChanged() only
 * when the status changes. When the radio is not allowed, discovery finishes empty and connections
 * fail, still through the event loop.
 */
#include "platform/printer/bluetoothtransport.h"

#include "common/netguard.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QTimer>

#include <utility>

namespace {
// Test runs reach no device of any kind: Bluetooth is only tested through a
// fake transport.
bool radioAllowed()
{
    return !NetGuard::loopbackOnly();
}
} // namespace

BluetoothTransport::BluetoothTransport(QObject *parent)
    : PrinterTransport(parent)
{
}

// Detaches from the child socket so that signals it raises while being destroyed later no longer
// run lambdas that capture this half-destroyed object.
BluetoothTransport::~BluetoothTransport()
{
    if (m_socket) {
        m_socket->disconnect(this);
    }
}

void BluetoothTransport::startDiscovery(bool lowEnergy)
{
    // Any earlier scan is stopped first, so at most one agent reports at a time.
    stopDiscovery();
    if (!radioAllowed()) {
        // Emitted after this call returns, as a real scan would finish, never from inside
        // startDiscovery().
        QTimer::singleShot(0, this, [this] { emit discoveryFinished(); });
        return;
    }
    m_lowEnergy = lowEnergy;
    // A fresh agent per scan: the old one's late reports die with it.
    m_agent = new QBluetoothDeviceDiscoveryAgent(this);
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BluetoothTransport::deviceFound);
    // Finishing, cancelling and failing all end the scan with the same discoveryFinished(), so a
    // listener waits on one signal only.
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &PrinterTransport::discoveryFinished);
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &PrinterTransport::discoveryFinished);
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, &PrinterTransport::discoveryFinished);
    m_agent->start(lowEnergy ? QBluetoothDeviceDiscoveryAgent::LowEnergyMethod
                             : QBluetoothDeviceDiscoveryAgent::ClassicMethod);
}

void BluetoothTransport::stopDiscovery()
{
    if (m_agent) {
        // Disconnected before stop(), so any canceled() the stop raises does not report the end of
        // a scan the caller ended itself.
        m_agent->disconnect(this);
        m_agent->stop();
        m_agent->deleteLater();
        m_agent = nullptr;
    }
}

void BluetoothTransport::deviceFound(const QBluetoothDeviceInfo &info)
{
    // Every device found is reported as a Bluetooth printer carrying the scan's low-energy flag
    // and empty USB ids.
    emit found(BluetoothPrinter{info.name(), info.address().toString(), QString(), QString(), m_lowEnergy,
                                PrinterType::Bluetooth});
}

void BluetoothTransport::connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done)
{
    const QBluetoothAddress address(printer.address);
    // Reuse needs a live socket to the same non-null address; an unparsable address gives a null
    // one and falls through to failure below.
    if (m_socket && m_socket->state() == QBluetoothSocket::SocketState::ConnectedState
        && m_socket->peerAddress() == address && !address.isNull()) {
        // The link is up already: a new one would only cost the cashier time.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
        return;
    }
    // Drops the old link first, which also fails any connect still pending.
    disconnectPrinter();
    if (!radioAllowed() || address.isNull()) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    auto *socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    m_socket = socket;
    m_connectDone = std::move(done);
    connect(socket, &QBluetoothSocket::connected, this, [this] {
        setStatus(PrinterStatus::Connected);
        endConnect(true);
    });
    connect(socket, &QBluetoothSocket::errorOccurred, this, [this, socket] {
        // Signals from a socket already replaced or dropped are ignored by comparing it with
        // m_socket.
        if (socket == m_socket) {
            endConnect(false);
            setStatus(PrinterStatus::None);
        }
    });
    connect(socket, &QBluetoothSocket::disconnected, this, [this, socket] {
        if (socket == m_socket) {
            endConnect(false);
            setStatus(PrinterStatus::None);
        }
    });
    // Status is Connecting during the attempt; connected() moves it to Connected, while an error
    // or disconnection moves it back to None.
    setStatus(PrinterStatus::Connecting);
    socket->connectToService(address, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
}

void BluetoothTransport::endConnect(bool ok)
{
    // The callback is cleared before it is called, so it runs at most once even if it reconnects
    // or a later signal arrives.
    if (auto done = std::exchange(m_connectDone, nullptr)) {
        done(ok);
    }
}

void BluetoothTransport::send(const QByteArray &bytes)
{
    QBluetoothSocket *socket = m_socket;
    if (!socket || socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
        QTimer::singleShot(0, this, [this] { emit sendFinished(false); });
        return;
    }
    // A child object per send owns its connections, so deleting it drops them; its "done" property
    // keeps sendFinished() to one emission even if an error follows the last bytesWritten.
    auto *pending = new QObject(socket);
    auto finish = [this, pending](bool ok) {
        if (!pending->property("done").toBool()) {
            pending->setProperty("done", true);
            pending->deleteLater();
            emit sendFinished(ok);
        }
    };
    connect(socket, &QBluetoothSocket::bytesWritten, pending, [socket, finish] {
        // Partial writes also raise bytesWritten, so success waits until nothing is left queued.
        if (socket->bytesToWrite() == 0) {
            finish(true);
        }
    });
    connect(socket, &QBluetoothSocket::errorOccurred, pending, [finish] { finish(false); });
    if (socket->write(bytes) < 0) {
        finish(false);
    }
}

void BluetoothTransport::disconnectPrinter()
{
    QBluetoothSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket) {
        return;
    }
    // Cut off from this object first, so the socket's own disconnected no longer reaches the
    // handlers above; the pending connect is failed here instead.
    socket->disconnect(this);
    endConnect(false);
    // Bytes of a ticket still on their way are written before the link closes.
    if (socket->state() == QBluetoothSocket::SocketState::UnconnectedState) {
        socket->deleteLater();
    } else {
        connect(socket, &QBluetoothSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromService();
    }
    setStatus(PrinterStatus::None);
}

void BluetoothTransport::setStatus(PrinterStatus status)
{
    // Repeated statuses, such as None after an error and then a disconnection, emit nothing.
    if (status != m_status) {
        m_status = status;
        emit statusChanged(status);
    }
}
