#pragma once

#include "platform/net/connectivity.h"

#include <QString>

// Reachable = a TCP connection to the service endpoint's host and port opens
// within the limit. Nothing is sent, and no other host is contacted.
class TcpConnectivity : public Connectivity
{
public:
    static constexpr int defaultLimitMs = 3000;

    TcpConnectivity() = default;
    // A fixed host and port instead of the service endpoint's (tests).
    TcpConnectivity(const QString &host, quint16 port);

    void setLimit(int ms) { m_limitMs = ms; }
    void check(QObject *context, Handler handler) override;

private:
    QString m_host;
    quint16 m_port = 0;
    int m_limitMs = defaultLimitMs;
};
