/*
 * Draws a progress bar by hand. FillWidth turns the position and range into the right edge of the
 * filled part. paintEvent paints the filled part and the rest, each in its own colours over the
 * same centred text, and then a one-pixel frame. Each setter that changes what the bar shows calls
 * Changed, which either repaints at once or schedules a paint.
 */
#include "controls/ZetProgressBar.h"

#include <QPainter>
#include <cmath>

namespace imbrix {

std::int32_t FillWidth(std::int32_t width, std::int32_t position, std::int32_t minimum,
                       std::int32_t maximum) {
  if (maximum <= minimum) return position > minimum ? width - 2 : 0;
  // The product wraps like the 32-bit integer it is; pixel widths and percentages never do.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(width - 2) *
                                                 static_cast<std::uint32_t>(position - minimum));
  const long double quotient =
      static_cast<long double>(product) / static_cast<long double>(maximum - minimum);
  // Examples: width 102, range 0..100 and position 50 give 100 * 50 / 100 = 50. Width 7, range
  // 0..2 and position 1 give 2.5, which rounds to 2.
  return static_cast<std::int32_t>(std::nearbyint(quotient));
}

TZetProgressBar::TZetProgressBar(QWidget* owner) : QWidget(owner) {
  resize(100, 15);
  // The widget claims every pixel, so Qt does not clear it first. The frame and the interior parts
  // together must cover the whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TZetProgressBar::Changed() {
  if (refreshOnChange_)
    repaint();
  else
    update();
}

void TZetProgressBar::ApplyPercentRule() {
  // Only sets the suffix. A range other than 0..100 keeps whatever suffix is already there.
  if (maximum_ == 100 && minimum_ == 0) addText_ = "%";
}

void TZetProgressBar::SetPosition(std::int32_t value) {
  position_ = value;
  Changed();
}

void TZetProgressBar::SetMaximum(std::int32_t value) {
  maximum_ = value;
  ApplyPercentRule();
  Changed();
}

void TZetProgressBar::SetMinimum(std::int32_t value) {
  minimum_ = value;
  ApplyPercentRule();
  Changed();
}

void TZetProgressBar::SetColorBase(TColor value) {
  colorBase_ = value;
  Changed();
}

void TZetProgressBar::SetAddText(const QString& value) {
  addText_ = value;
  Changed();
}

void TZetProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const int fill = FillWidth(w, position_, minimum_, maximum_);
  painter.setFont(font_.Face);
  const QString text = QString::number(position_) + addText_;
  const QFontMetrics metrics(font_.Face);
  const QRect textBox((w - metrics.horizontalAdvance(text)) / 2, (h - metrics.height()) / 2,
                      metrics.horizontalAdvance(text), metrics.height());

  const auto part = [&](const QRect& area, const QColor& background, const QColor& ink) {
    // The full text is drawn in both parts, each clipped to its own area, so the text's colour
    // changes at the fill's edge. TextDontClip leaves the cutting to the clip rectangle.
    painter.setClipRect(area);
    painter.fillRect(area, background);
    painter.setPen(ink);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    painter.setClipping(false);
  };
  if (position_ > minimum_)
    part(QRect(QPoint(1, 1), QPoint(fill, h - 2)), colorPos_.Resolve(*this),
         colorFontPos_.Resolve(*this));
  if (position_ < maximum_)
    part(QRect(QPoint(fill + 1, 1), QPoint(w - 2, h - 2)), colorBase_.Resolve(*this),
         font_.Color.Resolve(*this));
  // An empty or reversed range, where neither part applies: empty up to the minimum, full
  // above it, never an unpainted interior.
  if (position_ <= minimum_ && position_ >= maximum_) {
    if (fill > 0)
      part(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)), colorPos_.Resolve(*this),
           colorFontPos_.Resolve(*this));
    else
      part(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)), colorBase_.Resolve(*this),
           font_.Color.Resolve(*this));
  }

  // The sunken frame, drawn last.
  painter.fillRect(0, 0, w, 1, clGray.Value);
  painter.fillRect(0, 0, 1, h - 1, clGray.Value);
  painter.fillRect(0, h - 1, w, 1, clWhite.Value);
  painter.fillRect(w - 1, 1, 1, h - 1, clWhite.Value);
}

}  // namespace imbrix
