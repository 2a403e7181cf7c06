#pragma once

#include "platform/net/connectivity.h"

// A check that answers what it is told (tests) and counts the questions.
class FakeConnectivity : public Connectivity
{
public:
    explicit FakeConnectivity(bool reachable = true) : m_reachable(reachable) {}

    void setReachable(bool reachable) { m_reachable = reachable; }
    bool reachable() const { return m_reachable; }
    int checks() const { return m_checks; }

    void check(QObject *context, Handler handler) override;

private:
    bool m_reachable;
    int m_checks = 0;
};
