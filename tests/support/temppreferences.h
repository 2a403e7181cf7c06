#pragma once

#include "platform/prefs/preferences.h"

#include <QString>

// The program's preferences in a test's data directory
// ("preferences.json"), with its secrets in memory, loaded and installed as
// the program's preferences for the fixture's lifetime.
class TempPreferences : public Preferences
{
public:
    explicit TempPreferences(const QString &directory);
    ~TempPreferences();
};
