/*
 * Replaces QLabel's own painting with a shadow pass and a text pass.
 */
#include "widgets/ShadowLabel.h"

#include <QPainter>

namespace imbrix {

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ShadowLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (background_.isValid()) painter.fillRect(rect(), background_);
  painter.setFont(font());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
  painter.setPen(shadowColor_);
  // The shadow is drawn first, so the text lands on top. With size 1 the shadow sits one pixel
  // left and one down.
  painter.drawText(rect().translated(-shadowSize_, shadowSize_), flags, text());
  painter.setPen(textColor_);
  painter.drawText(rect(), flags, text());
}

}  // namespace imbrix
