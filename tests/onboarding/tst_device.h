#pragma once

#include <QObject>

// The device facts read from a fixture tree of os-release, lsb-release and
// machine-id files.
class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void linuxMap_data();
    void linuxMap();
    void machineIdIsStableAndNotTheRawOne();
    void configuredRootIsRead();
};
