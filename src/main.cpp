#include "common/appfonts.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vuno"));
    QApplication::setOrganizationName(QStringLiteral("Vuno"));
    AppFonts::load();
    QLabel window(QStringLiteral("Vuno"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(1224, 800);
    window.setMinimumSize(1224, 800);
    window.show();
    return QApplication::exec();
}
