// vuno-service: the stand-in web service for the demo and for manual tests.
// Not part of the shipped application.
#include "standinservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printLine(const QString &line)
{
    // Writes in the local 8-bit encoding and flushes after every line, so a process reading this
    // output through a pipe sees each line as soon as it is printed.
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vuno-service"_s);

    QCommandLineParser cli;
    cli.setApplicationDescription(u"Local stand-in of the Vuno web service (listens on 127.0.0.1 only)."_s);
    cli.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"Port on 127.0.0.1; 0 picks a free one."_s, u"N"_s);
    const QCommandLineOption dataOption(u"data"_s, u"SQLite file that keeps the state across restarts."_s, u"FILE"_s);
    cli.addOption(portOption);
    cli.addOption(dataOption);
    cli.process(app);

    // Missing or malformed arguments end with exit status 2; failing to open the data file or to
    // listen ends with status 1.
    if (!cli.isSet(portOption)) {
        std::fputs("vuno-service: --port N is required\n", stderr);
        return 2;
    }
    bool ok = false;
    // toUInt rejects signs and non-digits, and the bound keeps the later quint16 cast from
    // wrapping: 70000 is refused instead of becoming 4464.
    const uint port = cli.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fputs("vuno-service: --port takes a number from 0 to 65535\n", stderr);
        return 2;
    }

    StandinService service;
    // Without --data, openData is never called and the service starts with no stored state.
    if (cli.isSet(dataOption)) {
        QString error;
        if (!service.openData(cli.value(dataOption), &error)) {
            std::fprintf(stderr, "vuno-service: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    // There is no SMS: the one-time code is shown here. Tokens never are.
    QObject::connect(&service, &StandinService::otpIssued, &service, [](const QString &telephone, const QString &otp) {
        printLine(u"code for %1: %2"_s.arg(telephone, otp));
    });
    QObject::connect(&service, &StandinService::requestHandled, &service, [](const StandinRequest &r) {
        // A status of 0 is printed as "closed"; any other status is printed as its number, as in
        // "POST ?e=updates -> 200".
        printLine(u"%1 ?e=%2 -> %3"_s.arg(r.method, r.operation, r.status ? QString::number(r.status) : u"closed"_s));
    });
    QObject::connect(&service, &StandinService::acceptPaused, &service, [](const QString &error) {
        std::fprintf(stderr, "vuno-service: cannot accept connections (%s); pausing, then trying again\n",
                     error.toLocal8Bit().constData());
    });
    if (!service.start(quint16(port))) {
        std::fprintf(stderr, "vuno-service: cannot listen on 127.0.0.1:%u: %s\n", port,
                     service.errorString().toLocal8Bit().constData());
        return 1;
    }
    // Printed only after start succeeds, so with --port 0 it reports the port actually bound.
    printLine(u"listening on 127.0.0.1:%1"_s.arg(service.port()));
    return app.exec();
}
