/*
 * Declares the transport test class: Qt Test runs initTestCase once before every other private
 * slot, then the network, USB and connector tests in turn, each _data slot supplying the rows of
 * its namesake.
 */
#pragma once

#include <QObject>

class TestTransports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void networkSendsTheBytesAndCloses();
    void networkSendWithoutConnectionWritesNothing();
    void networkConnectIsRefused();
    void guardKeepsToLoopback_data();
    void guardKeepsToLoopback();
    void networkConnectTimesOut();
    void discoveryFindsExactlyTheListeningHosts();
    void newScanDropsLateResults();
    void localSubnetsAreAtMostSlash24();

    void usbEnumeratesTheSysfsTree();
    void usbWritesToTheEnumeratedDevice();
    void usbRefusesDevicesNotEnumerated_data();
    void usbRefusesDevicesNotEnumerated();

    void connectorForwardsOnlyTheCurrentKind();
};
