#pragma once

#include <QByteArray>
#include <QString>

// The outcome of one request, read whole before anyone looks at it.
struct HttpResponse
{
    enum class Failure {
        None,     // an HTTP answer came (any status)
        Refused,  // not sent: the address is not allowed or not usable
        Transport, // no answer: connection refused or broken, name not found
        TimedOut, // no complete answer within the transfer time-out
    };

    int status = 0; // the HTTP status, 0 when no answer came
    QByteArray body;
    Failure failure = Failure::None;
    QString errorText; // for the console; never holds a form value

    bool answered() const { return failure == Failure::None && status > 0; }
    bool isOk() const { return answered() && status == 200; }
    // A 200 that the service itself gave: its body empty or JSON text. A 200
    // holding anything else (an operator's "top up your credit" page, a
    // portal's sign-in page) came from something between us and the
    // service, and says nothing of what the service did with the request.
    bool isServiceOk() const;
};
