#pragma once

#include <QObject>

#include <functional>

// "Can the service be reached?" One seam for the whole program: the real
// check opens a TCP connection to the service endpoint; tests install a fake.
class Connectivity
{
public:
    using Handler = std::function<void(bool reachable)>;

    virtual ~Connectivity() = default;

    // Answers once, later on the event loop, unless `context` died first.
    virtual void check(QObject *context, Handler handler) = 0;
    // Runs a local event loop until the answer is in (start-up, tools).
    bool checkAndWait();

    // The installed check, or the program's TCP check when none is installed.
    static Connectivity &instance();
    // Does not take ownership; nullptr goes back to the TCP check.
    static void setInstance(Connectivity *connectivity);
};
