#pragma once

#include "platform/printer/printertransport.h"

#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;
class QBluetoothSocket;

// Classic Bluetooth printers: discovery of nearby devices and an RFCOMM
// serial-port connection. The link stays open after a ticket; its state is
// reported through statusChanged().
class BluetoothTransport : public PrinterTransport
{
    Q_OBJECT

public:
    explicit BluetoothTransport(QObject *parent = nullptr);
    ~BluetoothTransport() override;

    PrinterType type() const override { return PrinterType::Bluetooth; }

    void startDiscovery(bool lowEnergy) override;
    void stopDiscovery() override;
    void connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done) override;
    void send(const QByteArray &bytes) override;
    void disconnectPrinter() override;

private:
    void deviceFound(const QBluetoothDeviceInfo &info);
    void endConnect(bool ok);
    void setStatus(PrinterStatus status);

    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    bool m_lowEnergy = false;
    QPointer<QBluetoothSocket> m_socket;
    std::function<void(bool)> m_connectDone;
    PrinterStatus m_status = PrinterStatus::None;
};
