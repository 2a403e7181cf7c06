/*
 * Puts the logo first, appends the `with` entries and writes them all in one setStrings call.
 */
#include "common/utility.h"

#include "platform/prefs/preferences.h"

bool Utility::saveImage(const QString &value, const Preferences::Entries &with, QString *error)
{
    Preferences::Entries entries{{QStringLiteral("logo"), value}};
    entries.append(with);
    return Preferences::instance().setStrings(entries, error);
}
