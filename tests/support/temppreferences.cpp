/*
 * Preferences on preferences.json in the given directory, with an in-memory credential store,
 * loaded before being installed and uninstalled on destruction.
 */
#include "temppreferences.h"

#include "platform/prefs/memorycredentialstore.h"

#include <QDir>

TempPreferences::TempPreferences(const QString &directory)
    : Preferences(QDir(directory).filePath(QStringLiteral("preferences.json")),
                  std::make_shared<MemoryCredentialStore>())
{
    load();
    Preferences::setInstance(this);
}

TempPreferences::~TempPreferences()
{
    Preferences::setInstance(nullptr);
}
