#include "common/appfonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace {
QString g_iconFamily;
QString g_merriweatherFamily;
} // namespace

namespace AppFonts {

namespace {

bool loadOnce()
{
    const QDir dir(QStringLiteral(":/fonts"));
    const QStringList files
        = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    bool ok = !files.isEmpty();
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            ok = false;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            continue;
        }
        if (file.startsWith(QStringLiteral("fa-solid"))) {
            g_iconFamily = families.constFirst();
        } else if (file.startsWith(QStringLiteral("merriweather"))) {
            g_merriweatherFamily = families.constFirst();
        }
    }
    // The Merriweather files keep their own family name; code asks for
    // "Merriweather" and Qt resolves it to the embedded family.
    if (!g_merriweatherFamily.isEmpty() && g_merriweatherFamily != merriweather()) {
        QFont::insertSubstitution(merriweather(), g_merriweatherFamily);
    }
    return ok;
}

} // namespace

bool load()
{
    // Once, from whichever thread asks first; the start-up reads the fonts
    // on a thread of its own.
    static const bool ok = loadOnce();
    return ok;
}

QString merriweatherFamily()
{
    return g_merriweatherFamily;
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

QFont poppinsFont(int pixelSize, QFont::Weight weight)
{
    QFont font(poppins());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont merriweatherFont(int pixelSize, QFont::Weight weight)
{
    QFont font(merriweather());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace AppFonts
