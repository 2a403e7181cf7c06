#pragma once

#include <QString>

class Utility
{
public:
    // Writes the shop's logo (base64 text) to the preference `logo`; false
    // when it could not be kept on disk.
    static bool saveImage(const QString &value);
};
