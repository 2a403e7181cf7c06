#include "tst_printerscreen.h"
#include "tst_ticket.h"
#include "tst_transports.h"

#include <QApplication>
#include <QTest>

// One executable for the printer area: the ticket bytes, the transports and
// the screen. To run the functions of one object only, name it in
// VUNO_TEST_CLASS (for example VUNO_TEST_CLASS=TestTicket test_printer goldenTickets).
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray only = qgetenv("VUNO_TEST_CLASS");
    int status = 0;
    auto run = [&](QObject &test) {
        if (only.isEmpty() || only == test.metaObject()->className()) {
            status |= QTest::qExec(&test, argc, argv);
        }
    };
    TestTicket ticket;
    run(ticket);
    TestTransports transports;
    run(transports);
    TestPrinterScreen screen;
    run(screen);
    return status;
}
