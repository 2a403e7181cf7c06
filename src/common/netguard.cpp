/*
 * Decides whether a connection target may be used, reading the environment anew on each call.
 */
#include "common/netguard.h"

#include <QtGlobal>

namespace NetGuard {

bool loopbackOnly()
{
    return qEnvironmentVariableIsSet("VUNO_NET_LOOPBACK_ONLY");
}

bool allowed(const QHostAddress &address)
{
    return !loopbackOnly() || address.isLoopback();
}

bool allowedHost(const QString &host)
{
    if (!loopbackOnly()) {
        return true;
    }
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    // A host name other than localhost does not parse as an address and is refused.
    return address.setAddress(host) && address.isLoopback();
}

} // namespace NetGuard
