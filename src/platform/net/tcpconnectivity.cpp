/*
 * Tests whether the service endpoint is reachable by opening a TCP connection with no proxy. The
 * answer is true only when the connected peer's address passes NetGuard::allowed. An empty host, a
 * zero port or a host refused by NetGuard::allowedHost answers false without trying. The socket,
 * its timer and a shared flag make the handler run at most once.
 */
#include "platform/net/tcpconnectivity.h"

#include "common/netguard.h"
#include "platform/net/serviceendpoint.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

TcpConnectivity::TcpConnectivity(const QString &host, quint16 port)
    : m_host(host)
    , m_port(port)
{
}

void TcpConnectivity::check(QObject *context, Handler handler)
{
    const QString host = m_host.isEmpty() ? ServiceEndpoint::host() : m_host;
    const quint16 port = m_host.isEmpty() ? ServiceEndpoint::port() : m_port;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);

    auto *socket = new QTcpSocket;
    // The question is about the endpoint itself, not about a proxy in between.
    socket->setProxy(QNetworkProxy::NoProxy);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);

    // Shared by the connected, error and timeout lambdas, so whichever fires first answers and any
    // later signal returns at once.
    auto answered = std::make_shared<bool>(false);
    auto finish = [socket, answered, hasContext, guard, handler](bool reachable) {
        if (*answered) {
            return;
        }
        *answered = true;
        socket->abort();
        socket->deleteLater();
        if (hasContext && !guard) {
            return;
        }
        handler(reachable);
    };

    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, finish] {
        finish(NetGuard::allowed(socket->peerAddress()));
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [finish] { finish(false); });
    QObject::connect(timer, &QTimer::timeout, socket, [finish] { finish(false); });

    if (host.isEmpty() || port == 0 || !NetGuard::allowedHost(host)) {
        // Deferred so that the caller gets the answer after check() returns, the same as on the
        // network paths.
        QTimer::singleShot(0, socket, [finish] { finish(false); });
        return;
    }
    timer->start(m_limitMs);
    socket->connectToHost(host, port);
}
