#pragma once

#include <QByteArray>
#include <QtGlobal>

// A port on 127.0.0.1 that nothing listens on: a send that should not
// happen fails there.
quint16 closedLoopbackPort();

// "http://127.0.0.1:<closed port>/", for VUNO_SERVICE_URL.
QByteArray closedServiceUrl();
