#pragma once

#include <QFont>
#include <QString>

// Loads the fonts embedded under :/fonts (Poppins, Merriweather, Font Awesome
// solid). The program never falls back on the system's fonts for these.
namespace AppFonts {
// Returns false when one of the embedded files could not be loaded.
bool load();
QString poppins();            // "Poppins"
QString merriweather();       // "Merriweather" (a substitution for the embedded family)
QString merriweatherFamily(); // the embedded family's own name, once loaded
QString icons();              // the Font Awesome solid family name

// Poppins for texts, Merriweather for amounts, at a pixel size.
QFont poppinsFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont merriweatherFont(int pixelSize, QFont::Weight weight = QFont::Bold);
} // namespace AppFonts
