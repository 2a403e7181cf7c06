// demo-shop DIR [--restaurant] [--second-shop NAME]: a signed-in demo shop for manual runs and
// screenshots (VUNO_DATA_DIR=DIR scripts/run.sh).

#include "demoshop.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

// Reads one data directory and the options, hands them to DemoShop::write, and reports the
// outcome, returning 2 for a usage error, 1 when the write fails and 0 otherwise.
int main(int argc, char *argv[])
{
    // Must exist before DemoShop::write, whose service calls run a local event loop.
    QCoreApplication app(argc, argv);
    // Set before the write, so that anything the stores derive from the application and
    // organisation names matches the program's.
    QCoreApplication::setApplicationName(u"Vuno"_s);
    QCoreApplication::setOrganizationName(u"Vuno"_s);

    QCommandLineParser cli;
    cli.setApplicationDescription(
        u"Writes a signed-in demo shop into DIR. When the service named by VUNO_SERVICE_URL answers, "
        "the owner is signed up and the shop created there."_s);
    cli.addHelpOption();
    cli.addPositionalArgument(u"DIR"_s, u"The data directory to fill (VUNO_DATA_DIR of the program)."_s);
    const QCommandLineOption restaurant(u"restaurant"_s, u"A restaurant (business type 5) with a menu and tables."_s);
    cli.addOption(restaurant);
    const QCommandLineOption secondShop(u"second-shop"_s,
                                        u"A second shop of the same owner on the service, to switch to."_s,
                                        u"NAME"_s);
    cli.addOption(secondShop);
    // Exits on its own for --help or an unknown option, before the directory count is checked.
    cli.process(app);
    // No directory, or more than one, is a usage error.
    if (cli.positionalArguments().size() != 1) {
        std::fputs("usage: demo-shop DIR [--restaurant] [--second-shop NAME]\n", stderr);
        return 2;
    }

    DemoShop::Options options;
    options.directory = cli.positionalArguments().constFirst();
    options.restaurant = cli.isSet(restaurant);
    // Empty when the option is absent, which write takes as no second shop.
    options.secondShop = cli.value(secondShop);
    const DemoShop::Result result = DemoShop::write(options);
    if (!result.ok) {
        std::fprintf(stderr, "demo-shop: %s\n", qPrintable(result.error));
        return 1;
    }
    if (result.online) {
        std::printf("Shop %s created on the service.\n", qPrintable(result.shopid));
    } else if (!result.serviceFile.isEmpty()) {
        std::printf("Shop %s written into %s, the stand-in service that scripts/run.sh starts for this folder.\n",
                    qPrintable(result.shopid), qPrintable(result.serviceFile));
    } else {
        std::printf("Service not used (%s): the shop works offline and queues its changes.\n",
                    qPrintable(result.serviceNote));
    }
    if (!result.secondShopid.isEmpty()) {
        std::printf("Second shop %s: switch to it from \"Mes Boutiques\".\n", qPrintable(result.secondShopid));
    }
    // The operator needs these to sign in again after a logout.
    std::printf("Local login: phone %s, password %s\n", qPrintable(result.phoneDigits), qPrintable(result.password));
    // Echoes the directory exactly as given, so a relative path only works from the same working
    // folder.
    std::printf("Run: VUNO_DATA_DIR=%s scripts/run.sh\n", qPrintable(options.directory));
    return 0;
}
