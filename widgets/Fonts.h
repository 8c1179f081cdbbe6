#pragma once

#include <QFont>

namespace imbrix {

// "MS Sans Serif" at a character height of 11 pixels; where it is missing, the sans-serif face
// and size that fit every caption into its designed box.
QFont MsSansSerif();

// "Arial" where it exists, else its metric twin or a sans-serif face, at a pixel height.
QFont ArialFont(int pixelHeight, bool bold, bool italic);

}  // namespace imbrix
