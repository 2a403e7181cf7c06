#pragma once

#include "platform/printer/bluetoothprinter.h"

#include <QByteArray>
#include <QObject>

#include <functional>

// One way of reaching receipt printers (network, USB, Bluetooth). Tests
// replace a transport with a fake through PrinterConnector::setTransport().
class PrinterTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PrinterTransport() override = default;

    virtual PrinterType type() const = 0;

    // Reports printers through found() and ends with discoveryFinished().
    // Starting a discovery ends the one before: its late results are dropped.
    virtual void startDiscovery(bool lowEnergy) = 0;
    virtual void stopDiscovery() = 0;

    // Calls `done` exactly once, never from inside this call.
    virtual void connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done) = 0;
    // Writes the bytes to the connected printer; answers sendFinished().
    // Without a connection nothing is written and sendFinished(false) follows.
    virtual void send(const QByteArray &bytes) = 0;
    virtual void disconnectPrinter() = 0;

signals:
    void found(const BluetoothPrinter &printer);
    void discoveryFinished();
    void sendFinished(bool ok);
    void statusChanged(PrinterStatus status);
};
