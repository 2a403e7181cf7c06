/*
 * Creates the application and runs Startup; a non-zero status from run ends the program before the
 * event loop starts.
 */
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vuno"));
    QApplication::setOrganizationName(QStringLiteral("Vuno"));
    Startup startup;
    if (const int status = startup.run(); status != 0) {
        return status;
    }
    return QApplication::exec();
}
