/*
 * Asks the system for a free loopback port by listening on port 0, then closes the listener and
 * returns that port.
 */
#include "closedport.h"

#include <QHostAddress>
#include <QTcpServer>

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray closedServiceUrl()
{
    return "http://127.0.0.1:" + QByteArray::number(closedLoopbackPort()) + '/';
}
