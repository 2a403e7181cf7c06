#include "common/appfonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace {
QString g_iconFamily;
}

namespace AppFonts {

bool load()
{
    static bool loaded = false;
    static bool ok = false;
    if (loaded) {
        return ok;
    }
    loaded = true;
    const QDir dir(QStringLiteral(":/fonts"));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    ok = !files.isEmpty();
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            ok = false;
            continue;
        }
        if (file.startsWith(QStringLiteral("fa-solid"))) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                g_iconFamily = families.constFirst();
            }
        }
    }
    return ok;
}

QString poppins()
{
    return QStringLiteral("Poppins");
}

QString merriweather()
{
    return QStringLiteral("Merriweather");
}

QString icons()
{
    return g_iconFamily.isEmpty() ? QStringLiteral("Font Awesome 7 Free") : g_iconFamily;
}

} // namespace AppFonts
