#pragma once

#include <QFont>

namespace imbrix {

// "MS Sans Serif" at a character height of 11 pixels, or a sans-serif face of that height where
// it is missing.
QFont SansSerif11();

// "Arial" where it exists, else its metric twin or a sans-serif face, at a pixel height.
QFont ArialFont(int pixelHeight, bool bold, bool italic);

}  // namespace imbrix
