#pragma once

#include <QMetaType>
#include <QString>

enum class PrinterType { Bluetooth, Usb, Network };

// What the connector tells about a Bluetooth printer's link.
enum class PrinterStatus { None, Connecting, Connected };

// A printer found by discovery, whatever its kind. Empty texts stand for
// values that do not apply (vendor and product ids outside USB).
struct BluetoothPrinter
{
    QString name;
    QString address;
    QString vendorId;
    QString productId;
    bool lowEnergy = false;
    PrinterType type = PrinterType::Bluetooth;

    bool operator==(const BluetoothPrinter &) const = default;
};

Q_DECLARE_METATYPE(BluetoothPrinter)
Q_DECLARE_METATYPE(PrinterType)
Q_DECLARE_METATYPE(PrinterStatus)
