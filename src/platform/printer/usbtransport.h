#pragma once

#include "platform/printer/printertransport.h"

#include <QList>
#include <QString>

class QSocketNotifier;

// USB printers through the kernel's usblp driver: the character devices
// /dev/usb/lp*, found in sysfs with their vendor, product and name. A device
// path is only ever built from that enumeration, never taken from outside.
class UsbTransport : public PrinterTransport
{
    Q_OBJECT

public:
    // The roots are seams for tests (a fake sysfs tree, a regular file as
    // the device).
    explicit UsbTransport(QObject *parent = nullptr,
                          QString sysfsRoot = QStringLiteral("/sys/class/usbmisc"),
                          QString deviceRoot = QStringLiteral("/dev/usb"));
    ~UsbTransport() override;

    PrinterType type() const override { return PrinterType::Usb; }

    // The printers present now; `address` is the device path.
    QList<BluetoothPrinter> enumerate() const;

    void startDiscovery(bool lowEnergy) override;
    void stopDiscovery() override;
    void connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done) override;
    void send(const QByteArray &bytes) override;
    void disconnectPrinter() override;

private:
    struct Job
    {
        int fd = -1;
        QByteArray bytes;
        qsizetype written = 0;
        QSocketNotifier *notifier = nullptr;
    };
    void pump(Job *job);
    void endJob(Job *job, bool ok);

    QString m_sysfsRoot;
    QString m_deviceRoot;
    quint64 m_generation = 0;
    int m_fd = -1;
    QList<Job *> m_jobs;
};
