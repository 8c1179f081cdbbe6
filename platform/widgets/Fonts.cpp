#include "platform/widgets/Fonts.h"

#include <QFontDatabase>
#include <QString>
#include <initializer_list>

namespace imbrix {
namespace {

// The first family of the list that this system has; the last one otherwise.
QFont FirstFamily(std::initializer_list<const char*> families, int pixelHeight) {
  QString family;
  for (const char* candidate : families) {
    family = candidate;
    if (QFontDatabase::hasFamily(family)) break;
  }
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace

QFont SansSerif11() {
  // Liberation Sans has Arial's metrics, the closest to the designed captions' widths.
  return FirstFamily({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}, 11);
}

QFont ArialFont(int pixelHeight, bool bold, bool italic) {
  QFont font = FirstFamily({"Arial", "Liberation Sans", "DejaVu Sans"}, pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace imbrix
