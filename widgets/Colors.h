#pragma once

#include <QColor>
#include <QWidget>

namespace imbrix {

// A colour as the toolkit knows it: a fixed RGB value or the system's button face colour.
struct TColor {
  static TColor Rgb(int r, int g, int b) { return {false, QColor(r, g, b)}; }
  static TColor BtnFace() { return {true, QColor()}; }
  QColor Resolve(const QWidget& widget) const {
    return IsBtnFace ? widget.palette().color(QPalette::Button) : Value;
  }
  bool IsBtnFace;
  QColor Value;
};

inline const TColor clBlack = TColor::Rgb(0, 0, 0);
inline const TColor clWhite = TColor::Rgb(255, 255, 255);
inline const TColor clBlue = TColor::Rgb(0, 0, 255);
inline const TColor clGray = TColor::Rgb(128, 128, 128);
inline const TColor clSilver = TColor::Rgb(192, 192, 192);
inline const TColor clBtnFace = TColor::BtnFace();

}  // namespace imbrix
