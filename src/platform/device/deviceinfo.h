#pragma once

#include "platform/net/jsontext.h"

#include <QByteArray>
#include <QString>

// Facts about this computer for the service, kept as the preference `device`
// and sent with every change. The program runs on Linux: the map is the
// operating system's identification (os-release, with lsb-release as the
// second source) and an id of this machine, eleven keys in a fixed order;
// what the files do not say is null.
//
//     const QString text = DeviceInfo::toJsonText(); // {"name":"Debian GNU/Linux",...}
//
// The files are read under a root directory ("/" in the program) that tests
// point at a fixture tree with setRoot().
class DeviceInfo
{
public:
    DeviceInfo() = delete;

    // The map read under `root` ("/" when empty).
    static Json read(const QString &root);
    // The map read under the configured root.
    static Json read() { return read(root()); }
    // Its compact JSON text, keys in order.
    static QString toJsonText() { return JsonText::writeString(read()); }

    // The machine's id as the service gets it: the raw /etc/machine-id must
    // not leave the computer, so it keys an HMAC-SHA256 of this program's
    // own id; the first 16 bytes, lower-case hex. Stable for a machine.
    static QString applicationMachineId(const QByteArray &machineId);

    static QString root();
    // Tests only: an empty root goes back to "/".
    static void setRoot(const QString &root);
};
