/*
 * Paints a panel in its own or the palette's colour inside a two-pixel frame: an outer bevel dark
 * at top-left, an inner one light there.
 */
#include "widgets/BevelPanel.h"

#include <QPainter>

namespace imbrix {

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  p.fillRect(rect(), color_.isValid() ? color_ : palette().color(QPalette::Window));
  const QColor shadow(128, 128, 128), light(255, 255, 255);
  const auto bevel = [&p](QRect r, const QColor& topLeft, const QColor& bottomRight) {
    p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
    p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
    // bottom() and right() are the last row and column inside r, so every edge stays within the
    // rectangle.
    p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
  };
  bevel(QRect(0, 0, w, h), shadow, light);          // outer, lowered
  bevel(QRect(1, 1, w - 2, h - 2), light, shadow);  // inner, raised
}

}  // namespace imbrix
