#pragma once

#include <QPixmap>
#include <QPushButton>

namespace imbrix {

enum class Glyph { BluePlus, GreenTick, RedTick, Globe, CancelCross, Sliders };

// The 16 x 16 picture of a glyph in its own colours, or grey for the disabled state.
QPixmap DrawGlyph(Glyph glyph, bool disabled);

// A push button with a glyph left of its caption and a hand cursor; a grey glyph when disabled.
class GlyphButton : public QPushButton {
 public:
  GlyphButton(Glyph glyph, const QString& caption, QWidget* parent = nullptr);
  // Room to add between the glyph and the caption, beyond what the style leaves.
  void SetExtraSpacing(int pixels);

 protected:
  // Return and Enter press a focused button too, as on Windows.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Glyph glyph_;
};

}  // namespace imbrix
