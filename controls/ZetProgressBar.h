#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "widgets/Colors.h"
#include "widgets/Fonts.h"

namespace imbrix {

// The control's own font: face, size and style with a colour; changes show at the next paint.
struct TFont {
  QFont Face;
  TColor Color = clBlack;
};

// The fill width of the bar: (W - 2) * (position - minimum) / (maximum - minimum), rounded to
// nearest with ties to even. A range that is empty or reversed shows an empty bar up to its
// minimum and a full one above it, so nothing divides by zero.
std::int32_t FillWidth(std::int32_t width, std::int32_t position, std::int32_t minimum,
                       std::int32_t maximum);

// A horizontal percentage bar that draws itself: a filled part from the left, a centred text
// of the value and a suffix whose colour changes exactly where the fill ends, and a sunken
// one-pixel frame.
class TZetProgressBar : public QWidget {
 public:
  explicit TZetProgressBar(QWidget* owner = nullptr);

  std::int32_t Position() const { return position_; }
  std::int32_t Maximum() const { return maximum_; }
  std::int32_t Minimum() const { return minimum_; }
  TColor ColorBase() const { return colorBase_; }
  TColor ColorPos() const { return colorPos_; }
  QString AddText() const { return addText_; }
  TFont& Font() { return font_; }
  TColor ColorFontPos() const { return colorFontPos_; }
  bool RefreshOnChange() const { return refreshOnChange_; }

  // Writers that repaint (at once when RefreshOnChange is set).
  void SetPosition(std::int32_t value);
  void SetMaximum(std::int32_t value);
  void SetMinimum(std::int32_t value);
  void SetColorBase(TColor value);
  void SetAddText(const QString& value);
  // Writers that only store; the next paint shows them.
  void SetColorPos(TColor value) { colorPos_ = value; }
  void SetColorFontPos(TColor value) { colorFontPos_ = value; }
  void SetRefreshOnChange(bool value) { refreshOnChange_ = value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed();
  void ApplyPercentRule();

  std::int32_t position_ = 0;
  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 100;
  TColor colorBase_ = clBtnFace;
  TColor colorPos_ = clBlue;
  TColor colorFontPos_ = clWhite;
  QString addText_ = "%";
  TFont font_{MsSansSerif(), clBlack};
  bool refreshOnChange_ = true;
};

}  // namespace imbrix
