#pragma once

#include "platform/prefs/preferences.h"

#include <QString>

class Utility
{
public:
    // Writes the shop's logo (base64 text) to the preference `logo`, with
    // `with` in the same replacement of the file; false (with the disk's
    // error) when it could not be kept on disk, and then none of them is.
    static bool saveImage(const QString &value, const Preferences::Entries &with = {}, QString *error = nullptr);
};
