#pragma once

#include <QHostAddress>
#include <QString>

// When the environment variable VUNO_NET_LOOPBACK_ONLY is set (every test run
// sets it), the program refuses to talk to any address outside 127.0.0.0/8
// and ::1. Every outgoing connection asks here first.
namespace NetGuard {
bool loopbackOnly();
bool allowed(const QHostAddress &address);
// Host given as text: only literal loopback addresses and "localhost" pass
// while loopbackOnly() holds; without it every host passes.
bool allowedHost(const QString &host);
} // namespace NetGuard
