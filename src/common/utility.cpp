#include "common/utility.h"

#include "platform/prefs/preferences.h"

bool Utility::saveImage(const QString &value)
{
    return Preferences::instance().setString(QStringLiteral("logo"), value);
}
