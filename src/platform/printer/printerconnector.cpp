/*
 * Owns one transport per printer kind, created on first use by transport() and wired up in
 * adopt(). Discovery results are passed on only while m_scanning is set and only from the kind in
 * m_scanType. Every sendFinished becomes sent() with its kind. print() sends from inside the
 * transport's connect callback, which holds the bytes until then.
 */
#include "platform/printer/printerconnector.h"

#include "platform/printer/bluetoothtransport.h"
#include "platform/printer/networktransport.h"
#include "platform/printer/printertransport.h"
#include "platform/printer/usbtransport.h"

#include <QCoreApplication>

namespace {
int slot(PrinterType type)
{
    // The enum's integer value indexes m_transports, which has three entries.
    return static_cast<int>(type);
}
} // namespace

PrinterConnector::PrinterConnector(QObject *parent)
    : QObject(parent)
{
}

PrinterConnector *PrinterConnector::instance()
{
    // A QPointer, so a connector deleted along with the application object is created again
    // instead of being returned.
    static QPointer<PrinterConnector> connector;
    if (!connector) {
        connector = new PrinterConnector(QCoreApplication::instance());
    }
    return connector;
}

PrinterTransport *PrinterConnector::makeTransport(PrinterType type)
{
    switch (type) {
    case PrinterType::Network:
        return new NetworkTransport;
    case PrinterType::Usb:
        return new UsbTransport;
    case PrinterType::Bluetooth:
        // Bluetooth falls through to the return below, which also covers any value not listed.
        break;
    }
    return new BluetoothTransport;
}

PrinterTransport *PrinterConnector::transport(PrinterType type)
{
    if (!m_transports[slot(type)]) {
        adopt(makeTransport(type));
    }
    return m_transports[slot(type)];
}

void PrinterConnector::setTransport(PrinterTransport *transport)
{
    PrinterTransport *old = m_transports[slot(transport->type())];
    // Setting the transport already in place does nothing, which keeps it from being deleted.
    if (old == transport) {
        return;
    }
    m_transports[slot(transport->type())] = nullptr;
    delete old;
    adopt(transport);
}

void PrinterConnector::adopt(PrinterTransport *transport)
{
    const PrinterType type = transport->type();
    transport->setParent(this);
    m_transports[slot(type)] = transport;
    connect(transport, &PrinterTransport::found, this, [this, type](const BluetoothPrinter &printer) {
        // Results pass only for the kind being scanned.
        if (m_scanning && m_scanType == type) {
            emit found(printer);
        }
    });
    connect(transport, &PrinterTransport::discoveryFinished, this, [this, type] {
        if (m_scanning && m_scanType == type) {
            // Cleared here so that a scan's finish is announced once.
            m_scanning = false;
            emit discoveryFinished(type);
        }
    });
    connect(transport, &PrinterTransport::sendFinished, this, [this, type](bool ok) {
        if (!ok) {
            qWarning("A ticket could not be sent to the printer (kind %d).", static_cast<int>(type));
        }
        emit sent(type, ok);
    });
    if (type == PrinterType::Bluetooth) {
        connect(transport, &PrinterTransport::statusChanged, this, [this](PrinterStatus status) {
            m_bluetoothStatus = status;
            emit bluetoothStatusChanged(status);
        });
    }
}

void PrinterConnector::startDiscovery(PrinterType type, bool lowEnergy)
{
    stopDiscovery();
    // Both fields are set before the transport starts, so its first results already pass the
    // filters in adopt.
    m_scanning = true;
    m_scanType = type;
    transport(type)->startDiscovery(lowEnergy);
}

void PrinterConnector::stopDiscovery()
{
    // Without a scan nothing happens, and a transport that was never created is not made just to
    // be stopped.
    if (m_scanning) {
        m_scanning = false;
        if (PrinterTransport *current = m_transports[slot(m_scanType)]) {
            current->stopDiscovery();
        }
    }
}

void PrinterConnector::connectPrinter(const BluetoothPrinter &printer, QObject *context,
                                      std::function<void(bool)> done)
{
    transport(printer.type)->connectPrinter(printer, [context = QPointer<QObject>(context),
                                                      done = std::move(done)](bool ok) {
        // A null `context` gives a null QPointer, so `done` never runs.
        if (context && done) {
            done(ok);
        }
    });
}

void PrinterConnector::send(PrinterType type, const QByteArray &bytes)
{
    transport(type)->send(bytes);
}

void PrinterConnector::disconnectPrinter(PrinterType type)
{
    if (PrinterTransport *t = m_transports[slot(type)]) {
        t->disconnectPrinter();
    }
}

void PrinterConnector::print(const BluetoothPrinter &printer, const QByteArray &bytes, QObject *context,
                             std::function<void(bool)> handed)
{
    const PrinterType type = printer.type;
    transport(type)->connectPrinter(printer, [this, type, bytes, context = QPointer<QObject>(context),
                                              handed = std::move(handed)](bool ok) {
        // The bytes go to the transport as soon as the connection succeeds. `handed(true)` means
        // only that they reached a connected printer; the outcome of the writing arrives later
        // through sent().
        if (ok) {
            send(type, bytes);
        }
        if (context && handed) {
            handed(ok);
        }
    });
}
