#pragma once

#include "platform/printer/bluetoothprinter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

class PrinterTransport;

// The application's one way to receipt printers. It lives as long as the
// application, so a ticket handed to it is sent to the end even when the
// screen that asked for it has closed.
class PrinterConnector : public QObject
{
    Q_OBJECT

public:
    // Created on first use, owned by the application object.
    static PrinterConnector *instance();

    // Replaces the transport of a kind (tests inject fakes); takes ownership.
    void setTransport(PrinterTransport *transport);
    PrinterTransport *transport(PrinterType type);

    // Starts a discovery for `type`; the one before, of any kind, ends and
    // its late results are dropped.
    void startDiscovery(PrinterType type, bool lowEnergy);
    void stopDiscovery();

    // `done` runs with the outcome unless `context` is gone by then.
    void connectPrinter(const BluetoothPrinter &printer, QObject *context, std::function<void(bool)> done);
    // Writes to the printer connected for `type`; answered by sent().
    void send(PrinterType type, const QByteArray &bytes);
    void disconnectPrinter(PrinterType type);

    // Connects to `printer` and, once connected, sends `bytes`. The sending
    // belongs to the connector; `handed` only tells the caller, if it is
    // still there, whether the ticket reached a connected printer.
    void print(const BluetoothPrinter &printer, const QByteArray &bytes, QObject *context,
               std::function<void(bool handed)> handed);

    PrinterStatus bluetoothStatus() const { return m_bluetoothStatus; }

signals:
    void found(const BluetoothPrinter &printer);
    void discoveryFinished(PrinterType type);
    void bluetoothStatusChanged(PrinterStatus status);
    void sent(PrinterType type, bool ok);

private:
    explicit PrinterConnector(QObject *parent);
    PrinterTransport *makeTransport(PrinterType type);
    void adopt(PrinterTransport *transport);

    PrinterTransport *m_transports[3] = {nullptr, nullptr, nullptr};
    bool m_scanning = false;
    PrinterType m_scanType = PrinterType::Bluetooth;
    PrinterStatus m_bluetoothStatus = PrinterStatus::None;
};
