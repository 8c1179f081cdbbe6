/*
 * Paints small glyphs with QPainter and gives them to push buttons as icons with normal and
 * disabled pictures. DrawGlyph draws one 16 x 16 picture. SetExtraSpacing pads it on the right
 * with transparent pixels and sets the result as the icon, so the padding shows as space before
 * the caption.
 */
#include "widgets/GlyphButton.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace imbrix {

QPixmap DrawGlyph(Glyph glyph, bool disabled) {
  QPixmap pixmap(16, 16);
  // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Every colour passes through ink, so the disabled picture has the same shapes in mid grey.
  const auto ink = [disabled](QColor color) { return disabled ? QColor(128, 128, 128) : color; };
  switch (glyph) {
    case Glyph::BluePlus:
      // Two 4-pixel bars cross in the middle: columns 6 to 9 and rows 6 to 9.
      p.fillRect(6, 2, 4, 12, ink(QColor(0, 0, 255)));
      p.fillRect(2, 6, 12, 4, ink(QColor(0, 0, 255)));
      break;
    case Glyph::GreenTick:
    case Glyph::RedTick: {
      QPainterPath tick;
      tick.moveTo(2, 8);
      tick.lineTo(6, 13);
      tick.lineTo(14, 3);
      // The two ticks share one path and differ only in colour.
      p.setPen(QPen(ink(glyph == Glyph::GreenTick ? QColor(0, 150, 0) : QColor(200, 0, 0)), 3,
                    Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(tick);
      break;
    }
    case Glyph::Globe:
      p.setPen(QPen(ink(QColor(0, 90, 200)), 1.2));
      p.setBrush(ink(QColor(150, 200, 255)));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(5, 1.5, 6, 13));
      p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
      break;
    case Glyph::Sliders:  // three settings sliders
      // Each pair is a slider's row y and knob position: a 2-pixel track over rows y-1 and y, and
      // a 4 x 6 knob from column knob-1.
      for (const auto& [y, knob] : {std::pair{3, 10}, std::pair{8, 4}, std::pair{13, 8}}) {
        p.fillRect(2, y - 1, 12, 2, ink(QColor(80, 80, 80)));
        p.fillRect(knob - 1, y - 3, 4, 6, ink(QColor(0, 90, 200)));
      }
      break;
    case Glyph::CancelCross:
      p.setPen(QPen(ink(QColor(200, 0, 0)), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(4, 4, 12, 12);
      p.drawLine(12, 4, 4, 12);
      break;
  }
  return pixmap;
}

GlyphButton::GlyphButton(Glyph glyph, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), glyph_(glyph) {
  // The icon is built here with no padding, so a button has its glyph even if SetExtraSpacing is
  // never called.
  SetExtraSpacing(0);
  setCursor(Qt::PointingHandCursor);
}

void GlyphButton::SetExtraSpacing(int pixels) {
  // The glyph at the left of a wider, otherwise transparent picture.
  const auto padded = [this, pixels](bool disabled) {
    QPixmap pixmap(16 + pixels, 16);
    pixmap.fill(Qt::transparent);
    // This painter is a temporary, so it ends with the statement, before the pixmap is returned.
    QPainter(&pixmap).drawPixmap(0, 0, DrawGlyph(glyph_, disabled));
    return pixmap;
  };
  QIcon icon;
  icon.addPixmap(padded(false), QIcon::Normal);
  icon.addPixmap(padded(true), QIcon::Disabled);
  setIcon(icon);
  // The icon size takes the padded width, so the transparent part is laid out as space.
  setIconSize(QSize(16 + pixels, 16));
}

void GlyphButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == 0) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace imbrix
