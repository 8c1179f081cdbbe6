#include "widgets/Fonts.h"

#include <QFontDatabase>
#include <QString>
#include <initializer_list>

namespace imbrix {
namespace {

struct Face {
  const char* Family;
  int PixelHeight;
};

// The first face of the list that this system has; the last one otherwise.
QFont FirstFace(std::initializer_list<Face> faces) {
  Face chosen{};
  for (const Face& candidate : faces) {
    chosen = candidate;
    if (QFontDatabase::hasFamily(candidate.Family)) break;
  }
  QFont font(chosen.Family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(chosen.PixelHeight);
  return font;
}

}  // namespace

QFont MsSansSerif() {
  // Measured against every caption's designed box (the main window's tests do it with each
  // control's own style): Liberation Sans (Debian's fonts-liberation) fits them all at 10
  // pixels but not at 11, and so does DejaVu Sans Condensed (fonts-dejavu-extra).
  return FirstFace({{"MS Sans Serif", 11}, {"Liberation Sans", 10}, {"DejaVu Sans Condensed", 10}});
}

QFont ArialFont(int pixelHeight, bool bold, bool italic) {
  QFont font = FirstFace(
      {{"Arial", pixelHeight}, {"Liberation Sans", pixelHeight}, {"DejaVu Sans", pixelHeight}});
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace imbrix
