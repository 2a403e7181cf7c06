#pragma once

#include "platform/printer/printertransport.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QTcpSocket;

// Raw TCP printers (port 9100). Discovery probes the hosts of this
// computer's own IPv4 subnets, at most a /24 each, a few dozen at a time:
// it only opens and closes connections, writes nothing and resolves no
// names. While NetGuard allows loopback only, other addresses are refused.
class NetworkTransport : public PrinterTransport
{
    Q_OBJECT

public:
    using CandidateSource = std::function<QList<QHostAddress>()>;

    static constexpr quint16 defaultPort = 9100;
    static constexpr int defaultConnectTimeoutMs = 5000;
    static constexpr int defaultProbeTimeoutMs = 1500;
    static constexpr int defaultParallelProbes = 32;

    explicit NetworkTransport(QObject *parent = nullptr);
    ~NetworkTransport() override;

    PrinterType type() const override { return PrinterType::Network; }

    void startDiscovery(bool lowEnergy) override;
    void stopDiscovery() override;
    void connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done) override;
    void send(const QByteArray &bytes) override;
    void disconnectPrinter() override;

    // Seams for tests; the defaults are the printer's.
    void setPort(quint16 port) { m_port = port; }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void setProbeTimeout(int ms) { m_probeTimeoutMs = ms; }
    void setParallelProbes(int count) { m_parallelProbes = qMax(1, count); }
    void setCandidateSource(CandidateSource source) { m_candidates = std::move(source); }

    // The hosts of every IPv4 subnet of this computer's running interfaces,
    // each subnet cut to the /24 around the computer's address, without the
    // computer's own addresses; the loopback interface gives its own address.
    static QList<QHostAddress> localSubnetHosts();
    // The candidates discovery may probe: the guard's, without repeats.
    static QList<QHostAddress> probeTargets(const QList<QHostAddress> &candidates);
    // The address a printer descriptor may be connected to: a literal
    // address that the guard allows, never a name to resolve.
    static std::optional<QHostAddress> printerAddress(const QString &text);

private:
    void launchProbes(quint64 generation);
    void endProbe(QTcpSocket *probe, const QHostAddress &host, bool open);
    void report(quint64 generation, std::function<void()> emitter);
    void endConnect(QTcpSocket *socket, bool ok);
    void endSend(QTcpSocket *socket, bool ok);

    quint16 m_port = defaultPort;
    int m_connectTimeoutMs = defaultConnectTimeoutMs;
    int m_probeTimeoutMs = defaultProbeTimeoutMs;
    int m_parallelProbes = defaultParallelProbes;
    CandidateSource m_candidates;

    quint64 m_generation = 0;
    bool m_scanning = false;
    QList<QHostAddress> m_queue;
    QList<QTcpSocket *> m_probes;

    QPointer<QTcpSocket> m_socket;
    std::function<void(bool)> m_connectDone;
    QList<QTcpSocket *> m_sending;
};
