/*
 * Keeps the program's single connectivity check (an installed one, or a TCP check made on first
 * use) and a blocking wait built on check().
 */
#include "platform/net/connectivity.h"

#include "platform/net/tcpconnectivity.h"

#include <QEventLoop>

namespace {
Connectivity *s_installed = nullptr;
}

bool Connectivity::checkAndWait()
{
    QEventLoop loop;
    bool done = false;
    bool reachable = false;
    check(&loop, [&](bool answer) {
        reachable = answer;
        done = true;
        loop.quit();
    });
    // `done` covers a handler that answered before exec(), whose quit() would not end a loop not
    // yet running.
    if (!done) {
        loop.exec();
    }
    return reachable;
}

Connectivity &Connectivity::instance()
{
    if (s_installed) {
        return *s_installed;
    }
    static TcpConnectivity tcp;
    return tcp;
}

void Connectivity::setInstance(Connectivity *connectivity)
{
    s_installed = connectivity;
}
